// Smart editing reads whatever a source file holds: the line scanner must stay inside its line and
// its capacities, and Format Indentation may change only indentation, the same way when run again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/fb_smart_edit.h"
#include "shell/zunvar.h"

namespace {

// The input is split into lines, each line is scanned with one depth value carried through them
// all, and then the whole text is formatted and compared with the input line by line. The input's
// size alone picks spaces or tabs and the formatting mode, so an input replays the same way. A
// broken rule traps.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        size_t end = text.find('\n', pos);
        // "a\n" gives two lines, "a" and "", so the line counts compared later also cover a final
        // newline.
        out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) return out;
        pos = end + 1;
    }
}

// A lone CR after the indentation counts as empty, so the formatter may keep or drop it on blank
// lines.
std::string unindented(const std::string& line) {
    std::string rest = line.substr(FNSMARTEXTRACTLEADINGINDENT(line).size());
    return rest == "\r" ? "" : rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    G_TIDE.TABWIDTH = 4;
    G_TIDE.USESPACESFORTABS = size % 2 == 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> in = lines_of(text);
    int64_t depth = 0;
    TSMARTLINETOKSPAN spans[SMART_LINE_SPANS];
    for (const std::string& line : in) {
        // Starting at -1 makes a scanner that never sets the count trap below.
        intptr_t n = -1;
        SUBSMARTSCANLINETOKENSPANS(line, depth, spans, SMART_LINE_SPANS, n);
        if (n < 0 || n > SMART_LINE_SPANS || depth < 0) __builtin_trap();
        for (intptr_t i = 0; i < n; ++i) {
            const TSMARTLINETOKSPAN& s = spans[i];
            // ENDCOL is exclusive, and an empty span is refused.
            if (s.STARTCOL < 0 || s.ENDCOL <= s.STARTCOL || s.ENDCOL > (int64_t)line.size()) __builtin_trap();
            if (line.compare((size_t)s.STARTCOL, (size_t)(s.ENDCOL - s.STARTCOL), s.TEXT) != 0) __builtin_trap();
        }
        bool sel = false;
        std::string w1, w2, close;
        int64_t d = 0;
        FNSMARTDETECTBLOCKOPENER(FNSMARTSTRIPLINEWITHBLOCKCOMMENT(line, d), sel, w1, w2, close);
    }
    FNSMARTISINSIDEASMBLOCKTEXT(text.data(), (intptr_t)text.size(), (intptr_t)in.size());
    std::string once = FNSMARTFORMATINDENTATIONTEXT(text, (intptr_t)(size % 3));
    std::vector<std::string> out = lines_of(once);
    if (out.size() != in.size()) __builtin_trap();
    for (size_t i = 0; i < in.size(); ++i)
        if (unindented(out[i]) != unindented(in[i])) __builtin_trap();
    // Formatting text that is already formatted must change nothing.
    if (FNSMARTFORMATINDENTATIONTEXT(once, (intptr_t)(size % 3)) != once) __builtin_trap();
    return 0;
}
