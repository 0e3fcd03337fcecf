/*
 * Gives plug-ins host texts, path forms, settings parsing and whole-file reads and writes. Helpers
 * that read the host table test G_PHOST and the slot they need, then fall back to the default
 * text, an empty string or false. Texts of unknown length are fetched in two calls, length first
 * and bytes second, while per-tab fields use one call into a fixed buffer. For settings, the
 * parser turns file text into ordered pairs, and the integer and bool helpers interpret single
 * values.
 */
#include "plugins/common/plugin_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef _WIN32  // the Windows layer's file operations, by wide names
#include "project/project_core.h"
#endif

TPLUGINHOSTAPI* G_PHOST = nullptr;

namespace {

std::string trim_chars(const std::string& s, const char* chars) {
    size_t a = s.find_first_not_of(chars);
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(chars);
    return s.substr(a, b - a + 1);
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

// The two-call copy-out: ask for the length, then fetch into length + 1 bytes.
template <typename Fetch>
std::string copy_out(Fetch fetch) {
    int32_t n = fetch(nullptr, 0);
    if (n <= 0) return "";
    std::string buf((size_t)n + 1, '\0');
    int32_t got = fetch(buf.data(), n + 1);
    // The second answer may differ from the first: with n = 10, got = 7 keeps 7 bytes, got = -1
    // keeps none and got = 15 keeps 10.
    buf.resize((size_t)(got < n ? (got > 0 ? got : 0) : n));
    return buf;
}

void copy_field(char* dst, size_t size, const char* text) {
    // strncpy leaves no terminator when text fills the field, so the last byte is set by hand;
    // size must be at least 1.
    strncpy(dst, text, size - 1);
    dst[size - 1] = 0;
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += (size_t)w;
    }
    return true;
}

}  // namespace

std::string FNPLGLANGSTR(const std::string& key, const std::string& default_text) {
    if (!G_PHOST || !G_PHOST->GETPLUGINLANGSTR) return default_text;
    intptr_t handle = G_PHOST->PLUGINHANDLE;
    return copy_out([&](char* dst, int32_t len) {
        return G_PHOST->GETPLUGINLANGSTR(handle, key.c_str(), default_text.c_str(), dst, len);
    });
}

std::string FNPLGLANGFMT1(const std::string& key, const std::string& default_text, const std::string& argument) {
    std::string t = FNPLGLANGSTR(key, default_text);
    size_t p = t.find("%1");
    while (p != std::string::npos) {
        t = t.substr(0, p) + argument + t.substr(p + 2);
        // The search goes on behind the inserted argument: an argument that itself contains "%1"
        // would otherwise be expanded without end.
        p = t.find("%1", p + argument.size());
    }
    return t;
}

std::string FNPLGTONATIVEPATH(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string FNPLGJOINPATH(const std::string& first, const std::string& second) {
    std::string a = FNPLGTONATIVEPATH(trim_chars(first, " "));
    std::string b = FNPLGTONATIVEPATH(trim_chars(second, " "));
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    while (!b.empty() && b.front() == '/') b.erase(0, 1);
    if (a.empty()) return b;
    if (b.empty()) return a;
    // The root keeps its one slash: "/" and "a" give "/a".
    return a == "/" ? a + b : a + "/" + b;
}

std::string FNPLGGETCONFIGDIR() {
    if (!G_PHOST || !G_PHOST->GETPLUGINCONFIGDIR) return "";
    intptr_t handle = G_PHOST->PLUGINHANDLE;
    return copy_out([&](char* dst, int32_t len) { return G_PHOST->GETPLUGINCONFIGDIR(handle, dst, len); });
}

std::string FNPLGFETCHHOSTTEXT(int32_t(ZUNVAR_PLUGIN_CALL* slot)(char*, int32_t)) {
    if (!slot) return "";
    return copy_out([&](char* dst, int32_t len) { return slot(dst, len); });
}

std::string FNAUTOBACKUPGETCONFIGINIPATH() {
    std::string dir = FNPLGGETCONFIGDIR();
    // Joining an empty folder would give a bare "settings.ini" in the working directory, so no
    // folder means no path.
    return dir.empty() ? "" : FNPLGJOINPATH(dir, "settings.ini");
}

std::string FNPLGNORMALIZESLASHESLOW(const std::string& path) {
    std::string out = lower(trim_chars(path, " "));
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// Pairs keep the order of the text, and a repeated key appears once per line, so the caller
// decides which one counts.
std::vector<std::pair<std::string, std::string>> FNPLGPARSESETTINGS(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = trim_chars(text.substr(start, end - start), " \t\r\n");
        start = end + 1;
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        // Only the first "=" splits: "Path = a=b" gives "path" and "a=b".
        pairs.emplace_back(lower(trim_chars(line.substr(0, eq), " \t")), trim_chars(line.substr(eq + 1), " \t"));
    }
    return pairs;
}

// Reading ends at the first non-digit: "15min" gives 15, "-5x" gives -5, and a leading blank gives
// 0.
int64_t FNPLGLEADINGINT(const std::string& value) {
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    int64_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        // Stops while n * 10 + 9 still fits in int64_t, so an overlong number keeps its first
        // digits instead of overflowing.
        if (n > (INT64_MAX - 9) / 10) break;
        n = n * 10 + (value[i] - '0');
    }
    return negative ? -n : n;
}

// Anything unrecognised, even an empty value, counts as on here, while the on-form below takes it
// as off; pick the form by the setting's default.
bool FNPLGBOOLOFFFORM(const std::string& value) {
    std::string v = lower(value);
    return !(v == "0" || v == "false");
}

bool FNPLGBOOLONFORM(const std::string& value) {
    std::string v = lower(value);
    return v == "1" || v == "true";
}

bool FNPLGREADFILE(const std::string& path, std::string& out) {
#ifdef _WIN32
    return FNFSREADWHOLEFILE(path, out);
#else
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread gives 0 both at the end and on an error; ferror tells them apart, and after an error
    // out holds the part read so far.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
#endif
}

bool FNPLGWRITEFILEATOMIC(const std::string& path, const std::string& text) {
    if (path.empty()) return false;
#ifdef _WIN32
    return FNFSWRITEFILEATOMIC(path, text);
#else
    // A link stays a link: its target is what gets replaced.
    std::string target = path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        target = real;
        free(real);
    }
    mode_t mode = 0644;
    struct stat st;
    // mkostemp creates the file for its owner only, so the old file's mode, or 0644 for a new one,
    // is applied with fchmod.
    if (stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    size_t slash = target.rfind('/');
    // rename replaces a file only within one file system, so the temporary file goes into the
    // target's own folder.
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::string tmpl = dir + "/.settings.XXXXXX";
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The text is synced before the rename, so the name does not move to a file whose bytes are
    // still unwritten.
    bool ok = write_all(fd, text) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // close stands first so that it runs even after an earlier failure.
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(tmpl.c_str(), target.c_str()) == 0;
    if (!ok) unlink(tmpl.c_str());
    return ok;
#endif
}

int32_t FNPLGFILLINFO(TPLUGININFO* info, int32_t flags, const char* id, const char* name, const char* version,
                      const char* author, const char* description) {
    if (!info || info->CBSIZE < PLUGIN_INFO_SIZE) return 0;
    info->APIVERSION = PLUGIN_API_VERSION;
    info->FLAGS = flags;
    copy_field(info->ID, sizeof info->ID, id);
    copy_field(info->NAME, sizeof info->NAME, name);
    copy_field(info->VERSION, sizeof info->VERSION, version);
    copy_field(info->AUTHOR, sizeof info->AUTHOR, author);
    copy_field(info->DESCRIPTION, sizeof info->DESCRIPTION, description);
    return 1;
}

bool FNPLGWRITEALL(int fd, const std::string& text) { return write_all(fd, text); }
bool FNPLGSAMEPATH(const std::string& a, const std::string& b) {
#ifdef _WIN32
    return FNPLGNORMALIZESLASHESLOW(a) == FNPLGNORMALIZESLASHESLOW(b);
#else
    auto form = [](const std::string& p) {
        std::string out = trim_chars(p, " ");
        for (char& c : out)
            if (c == '\\') c = '/';
        return out;
    };
    return form(a) == form(b);
#endif
}

std::string FNPLGGETTABTEXT(int32_t tab) {
    if (!G_PHOST || !G_PHOST->GETTEXT) return "";
    int32_t n = G_PHOST->GETTEXT(tab, nullptr, 0);
    if (n <= 0) return "";
    std::string buf((size_t)n + 1, '\0');
    int32_t got = G_PHOST->GETTEXT(tab, buf.data(), n + 1);
    buf.resize((size_t)(got < n ? (got > 0 ? got : 0) : n));
    return buf;
}

std::string FNPLGGETTABFIELD(int32_t (*slot)(int32_t, char*, int32_t), int32_t tab, size_t size) {
    if (!slot || size == 0) return "";
    std::string buf(size, '\0');
    // The slot's answer is not used: the zeroed buffer ends the text at its first NUL, and a slot
    // that writes nothing gives an empty string.
    slot(tab, buf.data(), (int32_t)size);
    buf.resize(strlen(buf.c_str()));
    return buf;
}

bool FNPLGTABISREADONLY(int32_t tab) {
    constexpr uint32_t kSciGetReadOnly = 2140;
    return G_PHOST && G_PHOST->SENDSCINTILLA && G_PHOST->SENDSCINTILLA(tab, kSciGetReadOnly, 0, 0) != 0;
}
