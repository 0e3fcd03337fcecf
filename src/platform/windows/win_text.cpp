// Text checks and conversions, and the debugger's wide text (16-bit units, read from memory).
#include <cmath>
#include <cstdlib>

#include "platform/windows/win_portable.h"

// Checks UTF-8, converts UTF-16 to it, and handles the text exchanged with the debugger. For a
// wide string, the type text decides whether it is one, an address expression is formed, a read
// command is built around the quoted address, and the reply's hex bytes are decoded through the
// same UTF-16 converter. A small field reader picks quoted values out of the debugger's records
// for both the memory reply and the process id. Failures come back as false, an empty text, the
// bare address or 0.
bool FNWINISVALIDUTF8(const std::string& s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = s[i];
        // The length comes from the lead byte's high bits. A continuation byte or anything from
        // 0xF8 up gives 0 and is refused.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > n) return false;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < len; ++k) {
            unsigned char d = s[i + k];
            if ((d >> 6) != 2) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point each length may carry, indexed by length. The bytes C0 80 decode
        // to 0, which is below 0x80, so this overlong form is refused.
        static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | (cp >> 6));
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += (char)(0xE0 | (cp >> 12));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xF0 | (cp >> 18));
        out += (char)(0x80 | ((cp >> 12) & 0x3F));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}

bool FNWINUTF16TOUTF8(const std::u16string& units, std::string& out) {
    out.clear();
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        if (u >= 0xDC00 && u <= 0xDFFF) return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
            // Ten bits come from each half, and the increment consumes the second one: D83D DE00
            // gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00u);
        }
        append_utf8(out, u);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Wide text in the debugger

static std::string trim_ws(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

bool FNDBGISWSTRINGGDBTYPE(const std::string& type) {
    std::string t = trim_ws(type);
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    if (t.empty()) return false;
    // Matching is by substring on the upper-cased type, so "const wchar_t *" passes. A plain
    // "unsigned short" does not, since the short types need a following bracket or star.
    for (const char* w : {"WSTRING", "WCHAR", "CHAR16", "CHAR32", "UINT16 [", "UINT16*", "UINT16 *", "UNSIGNED SHORT [",
                          "UNSIGNED SHORT*", "UNSIGNED SHORT *"})
        if (t.find(w) != std::string::npos) return true;
    return false;
}

std::string FNDBGWSTRADDREXPR(const std::string& expression, bool is_pointer) {
    std::string e = trim_ws(expression);
    if (e.empty() || is_pointer) return e;
    // The parentheses make the address operator apply to the whole expression.
    return "&(" + e + ")";
}

// The quoted value of key from position from on, where a key can stand (after "{" or ","); "" when absent.
static std::string mi_field(const std::string& rec, size_t from, const std::string& key) {
    const std::string pat = key + "=\"";
    for (size_t i = rec.find(pat, from); i != std::string::npos; i = rec.find(pat, i + 1)) {
        // Without this test, looking for id would also match the end of pid="42".
        if (i > 0 && rec[i - 1] != '{' && rec[i - 1] != ',') continue;
        // A backslash skips the character after it, so an escaped quote does not end the value.
        // The skip can run past the end, hence the clamp below. Escapes are returned undecoded.
        size_t start = i + pat.size(), j = start;
        while (j < rec.size() && rec[j] != '"') j += rec[j] == '\\' ? 2 : 1;
        return rec.substr(start, (j < rec.size() ? j : rec.size()) - start);
    }
    return "";
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reading stops at the first character that is no hex digit, so a symbol after the address is
// ignored. An empty address counts as null.
static bool null_address(const std::string& b) {
    std::string s = trim_ws(b);
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.erase(0, 2);
    for (char c : s) {
        if (hex_digit(c) < 0) break;
        if (c != '0') return false;
    }
    return true;
}

std::string FNDBGDECODEWSTRMEMORY(const std::string& reply, bool with_address) {
    size_t at = reply.find("memory=[");
    if (at == std::string::npos) return "";
    std::string b = mi_field(reply, at, "begin");
    std::string c = mi_field(reply, at, "contents");
    if (c.size() < 4) return "";
    if (with_address && null_address(b)) return "";
    std::u16string units;
    for (size_t i = 0; i + 4 <= c.size(); i += 4) {
        int d[4];
        bool digits = true;
        // The assignment stands before the &&, so all four digits are stored even after a bad one.
        for (int k = 0; k < 4; ++k) digits = (d[k] = hex_digit(c[i + k])) >= 0 && digits;
        if (!digits) break;
        // The low byte comes first in memory: "4800" is unit 0x0048, the letter H.
        unsigned lo = (unsigned)(d[0] * 16 + d[1]), hi = (unsigned)(d[2] * 16 + d[3]);
        if (lo == 0 && hi == 0) break;
        // A control character where text should start means the memory holds no text.
        if (hi == 0 && lo < 32 && lo != 9 && lo != 10 && lo != 13) return "";
        units += (char16_t)(hi << 8 | lo);
    }
    std::string text;
    // A pointer with no decodable text still shows its address, while an array shows nothing.
    if (units.empty() || !FNWINUTF16TOUTF8(units, text)) return with_address ? b : "";
    std::string quoted = "\"" + text + "\"";
    return with_address && !b.empty() ? b + " " + quoted : quoted;
}

uint32_t FNWINMIINFERIORPID(const std::string& line) {
    size_t at = line.find("=thread-group-started");
    if (at == std::string::npos) return 0;
    std::string pid = mi_field(line, at, "pid");
    if (pid.empty()) return 0;
    double v = std::strtod(pid.c_str(), nullptr);
    // The range test comes before the cast, so zero, negative and too large numbers all give 0.
    return v > 0 && v < 4294967296.0 ? (uint32_t)std::llround(v) : 0;
}

std::string FNWINDBGPATHCLITEXT(const std::string& folders, const std::string& ide_path) {
    if (folders.empty()) return "";
    std::string value = ide_path.empty() ? folders : folders + ";" + ide_path;
    for (char& ch : value)
        if (ch == '\\') ch = '/';
    return "set environment PATH " + value;
}

std::string FNWINDBGWSTRREADCOMMAND(const char* token, const std::string& quoted_address) {
    // 512 bytes are 256 units, so a longer text is shown only up to there.
    return std::string(token) + "-data-read-memory-bytes " + quoted_address + " 512";
}
