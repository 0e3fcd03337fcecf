// git's outputs are outside input to the git plug-in: any bytes must parse without a fault, and a
// quoted name never reads past its text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/common/plugin_common.cpp"
#include "plugins/revision_addon/git_core_run.cpp"
#include "plugins/revision_addon/git_core_text.cpp"
#include "plugins/revision_addon/git_files.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    TGITASYNCTASK t;
    SUBGITPARSESTATUS(text, &t);
    SUBGITPARSEBRANCHLIST(text, &t);
    SUBGITPARSELOG(text, 0, &t);
    SUBGITPARSECOMMITFILES(text, &t);
    FNPLGOSTOUTF8STR(text);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"') continue;
        size_t pos = i;
        std::string out;
        if (FNGITCUNQUOTE(text, pos, out) && (pos > text.size() || out.size() > pos - i)) __builtin_trap();
    }
    return 0;
}
