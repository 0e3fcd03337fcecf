#include "plugins/declsplit_addon/header_split.h"

#include <cstring>

namespace {

std::string trim_set(const std::string& s, const char* chars) {
    size_t a = s.find_first_not_of(chars);
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(chars) - a + 1);
}
std::string trim_blanks(const std::string& s) { return trim_set(s, " \t"); }

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

bool equals_nocase(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

bool one_of(const std::string& w, std::initializer_list<const char*> words) {
    for (const char* x : words)
        if (w == x) return true;
    return false;
}

bool is_cut(char c) { return c == ' ' || c == '\t' || c == '(' || c == ':' || c == '='; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// "rem" in any letter case standing as a word at i.
bool rem_word_at(const std::string& s, size_t i) {
    if (i + 3 > s.size()) return false;
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; };
    return low(s[i]) == 'r' && low(s[i + 1]) == 'e' && low(s[i + 2]) == 'm' &&
           (i == 0 || FNHGISWORDBOUNDARY((unsigned char)s[i - 1])) &&
           (i + 3 == s.size() || FNHGISWORDBOUNDARY((unsigned char)s[i + 3]));
}

// Where the code of s ends: at an apostrophe or a "rem" word outside strings, else s.size(). The walk
// starts at from with the string state in_string and leaves that state at its end.
size_t comment_cut(const std::string& s, size_t from, bool& in_string) {
    for (size_t i = from; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            in_string = !in_string;
        } else if (!in_string && (c == '\'' || ((c == 'r' || c == 'R') && rem_word_at(s, i)))) {
            return i;
        }
    }
    return s.size();
}

size_t last_separator(const std::string& path) {
    size_t slash = path.rfind('/');
#ifdef _WIN32
    size_t back = path.rfind('\\');
    if (back != std::string::npos && (slash == std::string::npos || back > slash)) slash = back;
#endif
    return slash;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    lines.reserve(256);
    size_t start = 0, i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

const char* const kBodyWords[] = {"sub", "function", "property", "constructor", "destructor", "operator"};

bool is_body_word(const std::string& w) {
    for (const char* x : kBodyWords)
        if (w == x) return true;
    return false;
}

// What went into the header from one statement or block, with the module lines it came from.
struct TPIECE {
    size_t FIRST = 0, LAST = 0;
    std::string TEXT;
    bool PREPROCESSOR = false;  // a #define or #macro
};

// One run of the scan over the module's lines.
struct Scan {
    const std::vector<std::string>& lines;
    std::vector<char> removed;
    // Per line: it stands outside every conditional, Namespace and Extern block.
    std::vector<char> top;
    std::string le;
    int mode;
    std::vector<TPIECE> pieces;
    std::string decls, names;
    int32_t count = 0;
    int depth = 0;
    std::string block;  // "type", "union", "enum", "#endmacro" or empty
    int nested = 0;     // Type and Union blocks open inside the current type or union block
    bool in_proc = false;
    int conditional = 0;  // #if blocks open around the current line
    int enclosing = 0;    // Namespace and Extern blocks open around it
    THGHELD held;

    Scan(const std::vector<std::string>& l, const std::string& line_end, int m)
        : lines(l), removed(l.size(), 0), top(l.size(), 0), le(line_end), mode(m) {}

    void copy(size_t i) {
        pieces.back().TEXT += lines[i] + le;
        pieces.back().LAST = i;
        if (mode == HG_MODE_EXTRACT) removed[i] = 1;
    }
    void copy_range(size_t from, size_t to, bool preprocessor) {
        pieces.push_back({from, from, "", preprocessor});
        for (size_t k = from; k <= to; ++k) copy(k);
    }

    // The procedure a statement declares, empty when it declares none; sets drop_public.
    static std::string declared_name(const std::string& c, const std::string& w1, const std::string& w2,
                                     const std::string& w3, bool& drop_public) {
        drop_public = false;
        if (c.empty() || one_of(w1, {"declare", "private", "end"})) return "";
        auto sub_or_function = [](const std::string& w) { return w == "sub" || w == "function"; };
        auto modifier = [](const std::string& w) { return w == "static" || w == "virtual" || w == "abstract"; };
        int n = 0;
        if (sub_or_function(w1)) {
            n = 2;
        } else if (w1 == "public" && sub_or_function(w2)) {
            n = 3;
            drop_public = true;
        } else if (modifier(w1) && sub_or_function(w2)) {
            n = 3;
        } else if (w1 == "public" && modifier(w2) && sub_or_function(w3)) {
            n = 4;
            drop_public = true;
        }
        if (n == 0) return "";
        std::string name = FNHGGETTOKEN(c, n);
        return name.find('.') == std::string::npos ? name : "";
    }

    static bool opens_body(const std::string& w1, const std::string& w2) {
        if (is_body_word(w1)) return true;
        if ((w1 == "private" || w1 == "public") && is_body_word(w2)) return true;
        return (w1 == "static" || w1 == "virtual" || w1 == "abstract") &&
               one_of(w2, {"sub", "function", "property", "operator"});
    }

    // The statement starting at line i, joined over its continuation lines; last is its last line.
    // Joined in place, each line's code walked once: a data table of thousands of continued lines
    // stays linear.
    std::string gather(size_t i, size_t& last) {
        std::string s = trim_blanks(lines[i]);
        last = i;
        size_t walked = 0;
        bool in_string = false;
        while (last + 1 < lines.size()) {
            size_t end = comment_cut(s, walked, in_string);
            while (end > 0 && is_blank(s[end - 1])) --end;
            if (end == 0 || s[end - 1] != '_') break;
            if (end > 1 && !FNHGISWORDBOUNDARY((unsigned char)s[end - 2])) break;
            size_t keep = end - 1;
            while (keep > 0 && is_blank(s[keep - 1])) --keep;
            s.resize(keep);
            s += ' ';
            s += trim_blanks(lines[++last]);
            // The kept code ends before blanks or an "_" after a boundary: nothing in it can turn into a
            // comment by the join, and no quote lies between it and where the walk stopped.
            walked = keep;
        }
        return s;
    }

    // Conditional compilation and the blocks that give their contents another name or linkage:
    // what stands inside them cannot be lifted out without changing the program.
    void track_enclosing(const std::string& c, const std::string& w1, const std::string& w2) {
        if (one_of(w1, {"#if", "#ifdef", "#ifndef"})) ++conditional;
        if (w1 == "#endif" && conditional > 0) --conditional;
        if (in_proc) return;
        std::string t2 = FNHGGETTOKEN(c, 2);
        if (w1 == "namespace" || (w1 == "extern" && !t2.empty() && t2[0] == '"')) ++enclosing;
        if (w1 == "end" && (w2 == "namespace" || w2 == "extern") && enclosing > 0) --enclosing;
    }

    // A definition or declaration that stays where it is; counted for the log line.
    void hold() {
        if (conditional > 0)
            ++held.CONDITIONAL;
        else
            ++held.ENCLOSED;
    }

    void statement(size_t i, size_t& last) {
        std::string c = FNHGSTRIPINLINECOMMENT(gather(i, last));
        std::string w1 = lower(FNHGGETTOKEN(c, 1)), w2 = lower(FNHGGETTOKEN(c, 2)), w3 = lower(FNHGGETTOKEN(c, 3));
        bool outside = conditional == 0 && enclosing == 0;
        track_enclosing(c, w1, w2);
        if (outside && conditional == 0 && enclosing == 0)
            for (size_t k = i; k <= last; ++k) top[k] = 1;
        if (in_proc) {
            if (w1 == "end" && is_body_word(w2)) in_proc = false;
            return;
        }
        bool drop_public = false;
        std::string name = declared_name(c, w1, w2, w3, drop_public);
        if (!name.empty()) {
            in_proc = true;
            if (!outside) {
                hold();
                return;
            }
            std::string decl = c;
            if (drop_public) {
                size_t p = lower(c).find("public");
                decl = trim_blanks(c.substr(p + 6));
            }
            decls += "Declare " + decl + le;
            names += name + le;
            ++count;
            return;
        }
        if (opens_body(w1, w2)) {
            in_proc = true;
            return;
        }
        bool alias = w1 == "type" && w3 == "as";
        bool opens = !alias && (one_of(w1, {"type", "union", "enum"}) ||
                                (w1 == "public" && one_of(w2, {"type", "union", "enum"})));
        bool macro = w1 == "#macro";
        bool single = w1 == "#define" || w1 == "const" || (w1 == "public" && w2 == "const");
        if (!(alias || opens || macro || single)) return;
        if (!outside) {
            // The block's own lines are then scanned as statements; nothing inside it is taken either.
            hold();
            return;
        }
        if (opens) block = w1 == "public" ? w2 : w1;
        if (macro) block = "#endmacro";
        nested = 0;
        copy_range(i, last, macro || w1 == "#define");
    }

    // A line inside an open block: copied; true when it closes the block.
    bool block_line(size_t i) {
        copy(i);
        std::string c = lower(FNHGSTRIPINLINECOMMENT(lines[i]));
        std::string w1 = FNHGGETTOKEN(c, 1), w2 = FNHGGETTOKEN(c, 2);
        if (block == "#endmacro") return w1 == "#endmacro";
        if (block == "enum") return w1 == "end" && w2 == "enum";
        // Type and Union nest inside each other; the block ends at the End that matches its opening.
        if (one_of(w1, {"type", "union"}) && w2 != "as" && FNHGGETTOKEN(c, 3) != "as") {
            ++nested;
            return false;
        }
        if (w1 != "end" || !one_of(w2, {"type", "union"})) return false;
        if (nested == 0) return true;
        --nested;
        return false;
    }

    void run() {
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string t = trim_blanks(lines[i]);
            if (depth > 0) {
                if (t.find("/'") != std::string::npos) ++depth;
                if (t.find("'/") != std::string::npos) --depth;
                if (!block.empty()) copy(i);
                continue;
            }
            if (t.compare(0, 2, "/'") == 0) {
                depth = t.find("'/", 2) == std::string::npos ? 1 : 0;
                if (!block.empty()) copy(i);
                continue;
            }
            if (!block.empty()) {
                if (block_line(i)) {
                    block.clear();
                    pieces.back().TEXT += le;
                }
                continue;
            }
            size_t last = i;
            statement(i, last);
            i = last;
        }
    }

    // The last #include or #lang line outside conditional and enclosing blocks, -1 when none.
    long anchor() const {
        long at = -1;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (removed[i] || !top[i]) continue;
            std::string t = lower(trim_blanks(lines[i]));
            if (t.compare(0, 8, "#include") == 0 || t.compare(0, 5, "#lang") == 0) at = (long)i;
        }
        return at;
    }

    // In mode 0 a #define or #macro above the header's include line may be needed by an include
    // before it: such a definition stays in the module and out of the header.
    void keep_early_preprocessor(long at) {
        if (mode != HG_MODE_EXTRACT || at < 0) return;
        std::vector<TPIECE> kept;
        for (TPIECE& p : pieces) {
            if (p.PREPROCESSOR && (long)p.FIRST < at) {
                for (size_t k = p.FIRST; k <= p.LAST; ++k) removed[k] = 0;
                ++held.BEFOREINCLUDE;
            } else {
                kept.push_back(std::move(p));
            }
        }
        pieces = std::move(kept);
    }

    std::string types() const {
        std::string out;
        for (const TPIECE& p : pieces) out += p.TEXT;
        return out;
    }
};

// The module includes the header when an #include line outside conditional and enclosing blocks
// names a file of the header's name (in any folder, any letter case).
bool includes_header(const Scan& scan, const std::string& header_name) {
    for (size_t i = 0; i < scan.lines.size(); ++i) {
        if (!scan.top[i]) continue;
        std::string c = lower(FNHGSTRIPINLINECOMMENT(scan.lines[i]));
        if (c.compare(0, 8, "#include") != 0) continue;
        size_t open = c.find('"');
        size_t close = open == std::string::npos ? open : c.find('"', open + 1);
        if (close == std::string::npos) continue;
        std::string file = c.substr(open + 1, close - open - 1);
        size_t sep = file.find_last_of("/\\");
        if (sep != std::string::npos) file = file.substr(sep + 1);
        if (file == lower(trim_blanks(header_name))) return true;
    }
    return false;
}

bool has_text(const std::string& s) { return s.find_first_not_of(" \t\r\n") != std::string::npos; }

std::string header_text(const Scan& scan, const std::string& header_name) {
    std::string guard = FNHGGUARD(header_name), le = scan.le, types = scan.types();
    std::string out = "#ifndef " + guard + le + "#define " + guard + le + le;
    if (has_text(types)) out += trim_set(types, " \t\r\n") + le + le;
    if (has_text(scan.decls)) out += trim_set(scan.decls, " \t\r\n") + le + le;
    return out + "#endif" + le;
}

std::string module_text(const Scan& scan, long anchor, bool includes, const std::string& include_line) {
    const std::vector<std::string>& lines = scan.lines;
    std::string out;
    if (!includes && anchor < 0) out = include_line + scan.le + scan.le;
    int blank_run = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (scan.removed[i]) continue;
        if (trim_blanks(lines[i]).empty()) {
            if (++blank_run > 2) continue;
        } else {
            blank_run = 0;
        }
        out += lines[i] + scan.le;
        if (!includes && (long)i == anchor) out += include_line + scan.le;
    }
    return out;
}

}  // namespace

std::string FNHGGETTOKEN(const std::string& line, int n) {
    std::string t = trim_blanks(line);
    size_t i = 0;
    for (int k = 1; i < t.size(); ++k) {
        while (i < t.size() && is_cut(t[i])) ++i;
        if (i >= t.size()) break;
        size_t start = i;
        while (i < t.size() && !is_cut(t[i])) ++i;
        if (k == n) return t.substr(start, i - start);
    }
    return "";
}

bool FNHGISWORDBOUNDARY(unsigned char c) {
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
}

std::string FNHGSTRIPINLINECOMMENT(const std::string& line) {
    bool in_string = false;
    return trim_blanks(line.substr(0, comment_cut(line, 0, in_string)));
}

std::string FNHGMODULEFILENAME(const std::string& path, const std::string& title) {
    std::string p = trim_set(path, " \t\r\n"), name;
    if (!p.empty()) {
        size_t sep = last_separator(p);
        name = sep == std::string::npos ? p : p.substr(sep + 1);
    } else {
        name = trim_set(title, " \t\r\n");
    }
    return name.empty() ? "module.bas" : name;
}

std::string FNHGHEADERNAME(const std::string& file_name) {
    size_t dot = file_name.rfind('.');
    if (dot == std::string::npos || dot == 0) return file_name + ".bi";
    return file_name.substr(0, dot) + ".bi";
}

std::string FNHGHEADERPATH(const std::string& module_path, const std::string& header_name) {
    std::string p = trim_set(module_path, " \t\r\n");
    if (p.empty()) return "";
    size_t sep = last_separator(p);
    return (sep == std::string::npos ? "" : p.substr(0, sep + 1)) + header_name;
}

std::string FNHGGUARD(const std::string& header_name) {
    std::string g = "__";
    for (char c : trim_set(header_name, " \t\r\n")) {
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        g += (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    }
    return g + "__";
}

THGRESULT FNHGGENERATE(const std::string& text, const std::string& header_name, int mode) {
    std::string le = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<std::string> lines = split_lines(text);
    Scan scan(lines, le, mode);
    scan.run();
    long at = scan.anchor();
    scan.keep_early_preprocessor(at);
    THGRESULT r;
    r.HEADERTEXT = header_text(scan, header_name);
    r.NAMES = scan.names;
    r.NAMECOUNT = scan.count;
    if (mode == HG_MODE_EXTRACT)
        r.MODULETEXT =
            module_text(scan, at, includes_header(scan, header_name), "#include Once \"" + header_name + "\"");
    r.HELD = scan.held;
    return r;
}

int32_t FNHGFINDHEADERTAB(const std::vector<THGTABINFO>& tabs, int32_t module_tab, const std::string& header_path,
                          const std::string& header_name,
                          bool (*same_path)(const std::string&, const std::string&)) {
    std::string want = trim_set(header_path, " \t\r\n");
    for (size_t i = 0; i < tabs.size(); ++i) {
        if ((int32_t)i == module_tab) continue;
        std::string path = trim_set(tabs[i].PATH, " \t\r\n");
        // A tab with a file of its own is that file: a header of the same name elsewhere is another file.
        if (!path.empty()) {
            if (!want.empty() && same_path(path, want)) return (int32_t)i;
        } else if (equals_nocase(trim_set(tabs[i].TITLE, " \t\r\n"), header_name)) {
            return (int32_t)i;
        }
    }
    return -1;
}
