// The task scanner reads whatever a source file holds: every task stays on one of the text's lines
// and carries one of the configured kinds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/tasks_addon/todo_scan.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    int32_t lines = 1;
    for (char c : text) lines += c == '\n';
    TTODOSCAN scan;
    scan.MARKERS = FNTODOPARSEMARKERS("TODO, FIX, FIXME");
    SUBTODOSCANSOURCETEXT(scan, text, "f.bas", "/f.bas", -1);
    for (const TTODOITEM& it : scan.ITEMS) {
        if (it.LINE < 1 || it.LINE > lines) __builtin_trap();
        if (it.KIND != "TODO" && it.KIND != "FIX" && it.KIND != "FIXME") __builtin_trap();
        std::string shown = FNTODOVALIDUTF8(it.TEXT);
        if (!g_utf8_validate(shown.data(), (gssize)shown.size(), nullptr)) __builtin_trap();
    }
    return 0;
}
