#include "editor/encoding_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <glib.h>

#include "project/project_core.h"

std::string FNNORMALIZEENCODINGNAME(const std::string& name) {
    std::string out = FNASCIIUPPER(FNTRIMWHITE(name));
    return out.empty() ? "UTF-8" : out;
}

namespace {

struct TBOMENTRY {
    const char* NAME;
    const char* BYTES;
    size_t LEN;
};

// Longest marks first where one is the prefix of another (UTF-32LE before UTF-16LE).
const TBOMENTRY kMarks[] = {
    {"UTF-32LE", "\xFF\xFE\x00\x00", 4}, {"UTF-32BE", "\x00\x00\xFE\xFF", 4}, {"UTF-16LE", "\xFF\xFE", 2},
    {"UTF-16BE", "\xFE\xFF", 2},         {"UTF-8", "\xEF\xBB\xBF", 3},
};

const TBOMENTRY* mark_for_name(const std::string& upper) {
    for (const auto& m : kMarks)
        if (upper == m.NAME) return &m;
    return nullptr;
}

bool starts_with(const unsigned char* p, int64_t n, const TBOMENTRY& m) {
    return n >= (int64_t)m.LEN && memcmp(p, m.BYTES, m.LEN) == 0;
}

// The mark at the start of the data, or null. Three-byte data cannot hold a four-byte mark,
// and two bytes only the UTF-16 marks.
const TBOMENTRY* detect_mark(const unsigned char* p, int64_t n) {
    if (n < 2) return nullptr;
    for (const auto& m : kMarks)
        if (starts_with(p, n, m)) return &m;
    return nullptr;
}

// UTF-16LE or UTF-32LE guessed from zero bytes near the start; empty when undecided.
std::string detect_wide_without_mark(const unsigned char* p, int64_t n) {
    int64_t probe = n < 4096 ? n : 4096;
    if (!memchr(p, 0, (size_t)probe)) return "";
    if (n >= 4 && n % 4 == 0 && p[2] == 0 && p[3] == 0) return "UTF-32LE";
    if (n >= 2 && n % 2 == 0 && p[1] == 0) return "UTF-16LE";
    return "";
}

// g_utf8_validate with an explicit length, after a fast skip over plain ASCII eight bytes at a time
// (a zero byte stops the skip, since it counts as invalid).
bool is_valid_utf8(const char* data, size_t len) {
    size_t i = 0;
    constexpr uint64_t kHigh = 0x8080808080808080ULL, kLow = 0x0101010101010101ULL;
    for (; i + 8 <= len; i += 8) {
        uint64_t w;
        memcpy(&w, data + i, 8);
        if ((w & kHigh) || ((w - kLow) & ~w & kHigh)) break;
    }
    return g_utf8_validate(data + i, (gssize)(len - i), nullptr);
}

std::string fallback_for_request(const std::string& requested) {
    std::string up = FNNORMALIZEENCODINGNAME(requested);
    if (up == "UTF-8" || up == "UTF-16LE" || up == "UTF-32LE") return "Windows-1251";
    return requested;
}

// Valid UTF-8 apart from zero bytes, which are ordinary characters in a document.
bool is_valid_utf8_allowing_nul(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nul = text.find('\0', pos);
        size_t end = nul == std::string::npos ? text.size() : nul;
        if (end > pos && !g_utf8_validate(text.data() + pos, (gssize)(end - pos), nullptr)) return false;
        pos = end + 1;
    }
    return true;
}

#ifdef _WIN32  // no owners, groups or hard links to keep: the file is replaced through a temporary one
bool save_bytes(const std::string& named, const std::string& bytes) { return FNFSWRITEFILEATOMIC(named, bytes); }
#else
bool in_our_groups(gid_t gid) {
    if (gid == getegid() || geteuid() == 0) return true;
    gid_t groups[256];
    int n = getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == gid) return true;
    return false;
}

// A new file replacing this one could not carry its owner: another user's file, or a group we cannot give.
bool rename_would_change_owner(const struct stat& st) { return st.st_uid != geteuid() || !in_our_groups(st.st_gid); }

// Our own file obeys its write bits (also for root); another's file is the kernel's decision.
bool may_write(const std::string& target, const struct stat& st) {
    if (st.st_uid == geteuid()) return (st.st_mode & S_IWUSR) != 0;
    return access(target.c_str(), W_OK) == 0;
}

bool replace_through_temp(const std::string& target, const std::string& bytes, mode_t mode, const struct stat* old) {
    std::string tmp = FNFSCREATETEMPBESIDE(target, bytes, mode, old, false);
    return !tmp.empty() && FNFSREPLACEWITHTEMP(tmp, target);
}

// The inode must stay (other links, another owner): a complete copy of the new bytes is made durable beside
// the file first, so a kill during the overwrite leaves it for the next open to offer.
bool overwrite_keeping_copy(const std::string& target, const std::string& bytes, const struct stat& st) {
    std::string copy = FNFSCREATETEMPBESIDE(target, bytes, st.st_mode & 07777, &st, true);
    if (copy.empty()) return false;
    std::string dir = FNEXTRACTDIR(target);
    if (!FNFSWRITEINPLACE(target, bytes)) return false;  // the copy stays: the file may be part old, part new
    unlink(copy.c_str());
    FNFSSYNCDIR(dir);
    return true;
}

bool save_bytes(const std::string& named, const std::string& bytes) {
    // A link is saved by saving the file it names, so the link stays a link.
    std::string target = FNFSRESOLVELINKS(named);
    FNFSREMOVESTALETEMPS(target);
    struct stat st;
    if (stat(target.c_str(), &st) != 0)
        return errno == ENOENT && replace_through_temp(target, bytes, FNFSNEWFILEMODE(), nullptr);
    if (!S_ISREG(st.st_mode) || !may_write(target, st)) return false;
    if (st.st_nlink > 1 || rename_would_change_owner(st)) return overwrite_keeping_copy(target, bytes, st);
    return replace_through_temp(target, bytes, st.st_mode & 07777, &st);
}
#endif

}  // namespace

namespace {

// Detection and conversion on a buffer the caller gives away: UTF-8 text is returned without a copy.
std::string convert_owned_bytes(std::string bytes, const std::string& requested, std::string& out_encoding,
                                bool& out_bom) {
    out_bom = false;
    out_encoding = requested.empty() ? "UTF-8" : requested;
    if (bytes.empty()) return "";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    int64_t count = (int64_t)bytes.size();
    std::string chosen;
    size_t skip = 0;
    if (const TBOMENTRY* m = detect_mark(p, count)) {
        out_bom = true;
        chosen = m->NAME;
        skip = m->LEN;
        if ((int64_t)skip == count) {
            out_encoding = chosen;
            return "";
        }
    } else {
        chosen = detect_wide_without_mark(p, count);
        if (chosen.empty())
            chosen = is_valid_utf8(bytes.data(), (size_t)count) || is_valid_utf8_allowing_nul(bytes)
                         ? "UTF-8"
                         : fallback_for_request(requested);
    }
    out_encoding = chosen;
    if (FNNORMALIZEENCODINGNAME(chosen) == "UTF-8") {
        bytes.erase(0, skip);
        return bytes;
    }
    gsize written = 0;
    gchar* conv = g_convert_with_fallback(bytes.data() + skip, (gssize)(count - (int64_t)skip), "UTF-8",
                                          chosen.c_str(), "?", nullptr, &written, nullptr);
    if (!conv) {
        // Not decodable as chosen: the text is the file's bytes, mark included, and is labelled as what it
        // is, so an unchanged save writes back exactly what was read.
        out_encoding = "UTF-8";
        out_bom = false;
        return bytes;
    }
    std::string out(conv, written);
    g_free(conv);
    return out;
}

}  // namespace

std::string FNCONVERTBYTESTOUTF8(const char* bytes, int64_t count, const std::string& requested,
                                 std::string& out_encoding, bool& out_bom) {
    if (!bytes || count <= 0) return convert_owned_bytes("", requested, out_encoding, out_bom);
    return convert_owned_bytes(std::string(bytes, (size_t)count), requested, out_encoding, out_bom);
}

bool FNLOADTEXTFILEUTF8(const std::string& path, const std::string& requested, std::string& out_text,
                        std::string& out_encoding, bool& out_bom) {
    out_text.clear();
    out_bom = false;
    out_encoding = requested.empty() ? "UTF-8" : requested;
    std::string bytes;
    std::string native = FNUTF8TOOSPATH(path);
    if (!FNFSREADWHOLEFILE(native, bytes)) return false;
    if (bytes.empty()) return true;
    out_text = convert_owned_bytes(std::move(bytes), requested, out_encoding, out_bom);
    return true;
}

bool FNENCODEUTF8TEXT(const std::string& text, const std::string& encoding, bool write_bom,
                      std::string& out_bytes, ESAVEFAILURE* why) {
    auto fail = [&](ESAVEFAILURE w) {
        if (why) *why = w;
        return false;
    };
    out_bytes.clear();
    std::string name = FNNORMALIZEENCODINGNAME(encoding);
    if (write_bom)
        if (const TBOMENTRY* m = mark_for_name(name)) out_bytes.assign(m->BYTES, m->LEN);
    if (text.empty() || name == "UTF-8") {
        out_bytes += text;
        return true;
    }
    GIConv probe = g_iconv_open(name.c_str(), "UTF-8");
    if (probe == (GIConv)-1) return fail(ESAVEFAILURE::UNKNOWN_ENCODING);
    g_iconv_close(probe);
    if (!is_valid_utf8_allowing_nul(text)) return fail(ESAVEFAILURE::INVALID_TEXT);
    // No fallback: a character the encoding lacks must not silently turn into "?".
    GError* err = nullptr;
    gsize written = 0;
    gchar* conv = g_convert(text.data(), (gssize)text.size(), name.c_str(), "UTF-8", nullptr, &written, &err);
    if (!conv) {
        if (err) g_error_free(err);
        return fail(ESAVEFAILURE::UNREPRESENTABLE);
    }
    out_bytes.append(conv, written);
    g_free(conv);
    return true;
}

bool FNSAVETEXTFILEFROMUTF8(const std::string& path, const std::string& text, const std::string& encoding,
                            bool write_bom, ESAVEFAILURE* why) {
    if (why) *why = ESAVEFAILURE::NONE;
    // UTF-8 text without a mark is written as it is: a copy of a large file costs the save more than its write.
    const std::string* out = &text;
    std::string bytes;
    if (write_bom || FNNORMALIZEENCODINGNAME(encoding) != "UTF-8") {
        if (!FNENCODEUTF8TEXT(text, encoding, write_bom, bytes, why)) return false;
        out = &bytes;
    }
    std::string target = FNUTF8TOOSPATH(path);
    bool ok = !target.empty() && save_bytes(target, *out);
    if (!ok && why) *why = ESAVEFAILURE::WRITE;
    return ok;
}

std::string FNSANITIZEUTF8STRING(const std::string& text) {
    if (text.empty() || g_utf8_validate(text.data(), (gssize)text.size(), nullptr)) return text;
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* stop = nullptr;
        if (g_utf8_validate(p, end - p, &stop)) {
            out.append(p, (size_t)(end - p));
            break;
        }
        out.append(p, (size_t)(stop - p));
        out += '?';
        p = stop + 1;
    }
    return out;
}
