// The header generator reads whatever a module holds: in every mode the header has its guard and
// ends its last line, only mode 0 rewrites the module, and every declared name is one line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/declsplit_addon/header_split.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string le = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string head = "#ifndef __MODULE_BI__" + le, tail = "#endif" + le;
    for (int mode : {HG_MODE_EXTRACT, HG_MODE_GENERATE_ONLY, HG_MODE_COPY_NAMES}) {
        THGRESULT r = FNHGGENERATE(text, "module.bi", mode);
        const std::string& h = r.HEADERTEXT;
        if (h.compare(0, head.size(), head) != 0) __builtin_trap();
        if (h.size() < tail.size() || h.compare(h.size() - tail.size(), tail.size(), tail) != 0) __builtin_trap();
        if (mode != HG_MODE_EXTRACT && !r.MODULETEXT.empty()) __builtin_trap();
        int32_t names = 0;
        for (size_t at = r.NAMES.find(le); at != std::string::npos; at = r.NAMES.find(le, at + le.size())) ++names;
        if (names != r.NAMECOUNT) __builtin_trap();
    }
    return 0;
}
