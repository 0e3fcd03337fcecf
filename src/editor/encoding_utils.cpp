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
    const char* ws = " \t\r\n";
    size_t a = name.find_first_not_of(ws);
    if (a == std::string::npos) return "UTF-8";
    size_t b = name.find_last_not_of(ws);
    std::string out = name.substr(a, b - a + 1);
    for (char& c : out) c = g_ascii_toupper(c);
    return out;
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

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

bool write_in_place(const std::string& target, const std::string& bytes) {
    int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write_all(fd, bytes) && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    return ok;
}

mode_t default_new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool write_through_temp(const std::string& target, const std::string& bytes, const struct stat* old) {
    std::string dir = FNEXTRACTDIR(target);
    std::string name = FNEXTRACTFILENAME(target);
    std::string tmpl = (dir.empty() ? std::string(".") : dir) + (dir == "/" ? "." : "/.") + name + ".zvtmp-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return false;
    std::string tmp(buf.data());
    bool ok = write_all(fd, bytes);
    if (ok) {
        mode_t mode = old ? (old->st_mode & 07777) : default_new_file_mode();
        ok = fchmod(fd, mode) == 0;
        // Best effort: only a privileged user can give the file back to another owner.
        if (ok && old && (old->st_uid != geteuid() || old->st_gid != getegid()))
            (void)!fchown(fd, old->st_uid, old->st_gid);
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && rename(tmp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) unlink(tmp.c_str());
    return ok;
}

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
            chosen = is_valid_utf8(bytes.data(), (size_t)count) ? "UTF-8" : fallback_for_request(requested);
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
        bytes.erase(0, skip);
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
    int fd = open(FNUTF8TOOSPATH(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string bytes;
    struct stat st;
    size_t used = 0;
    bytes.resize(fstat(fd, &st) == 0 && st.st_size > 0 ? (size_t)st.st_size + 1 : 65536);
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);  // the file grew while we read it
        ssize_t n = read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += (size_t)n;
    }
    bytes.resize(used);
    close(fd);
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
    std::string bytes;
    if (!FNENCODEUTF8TEXT(text, encoding, write_bom, bytes, why)) return false;
    std::string target = FNUTF8TOOSPATH(path);
    bool ok = false;
    if (!target.empty()) {
        struct stat lst, st;
        bool exists = lstat(target.c_str(), &lst) == 0;
        if (exists && (S_ISLNK(lst.st_mode) || lst.st_nlink > 1))
            ok = write_in_place(target, bytes);
        else if (exists && !S_ISREG(lst.st_mode))
            ok = false;
        else
            ok = write_through_temp(target, bytes, exists && stat(target.c_str(), &st) == 0 ? &st : nullptr);
    }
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
