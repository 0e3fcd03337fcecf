#include "project/project_core.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cctype>
#include <cstdio>

#include <glib.h>

#include "shell/zunvar.h"

std::string FNNORMALIZESLASHES(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string FNTONATIVEPATH(const std::string& path) { return FNNORMALIZESLASHES(path); }

std::string FNUTF8TOOSPATH(const std::string& path) { return FNNORMALIZESLASHES(path); }

std::string FNOSTOUTF8PATH(const std::string& path) {
    if (path.empty() || g_utf8_validate(path.data(), (gssize)path.size(), nullptr)) return path;
    gsize written = 0;
    gchar* conv = g_locale_to_utf8(path.data(), (gssize)path.size(), nullptr, &written, nullptr);
    if (!conv) return path;
    std::string out(conv, written);
    g_free(conv);
    return out;
}

static std::string trim_ws(const std::string& s) {
    const char* ws = " \t\r\n";
    size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

bool FNFSFILEEXISTS(const std::string& path) {
    std::string p = FNTONATIVEPATH(trim_ws(path));
    if (p.empty()) return false;
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FNFSREMOVEFILE(const std::string& path) {
    std::string p = FNTONATIVEPATH(trim_ws(path));
    return !p.empty() && remove(p.c_str()) == 0;
}

bool FNFSRENAME(const std::string& from, const std::string& to) {
    std::string a = FNTONATIVEPATH(trim_ws(from)), b = FNTONATIVEPATH(trim_ws(to));
    return !a.empty() && !b.empty() && rename(a.c_str(), b.c_str()) == 0;
}

bool FNFSWRITEFILEATOMIC(const std::string& path, const std::string& bytes, const std::string& tmp_path) {
    std::string target = FNUTF8TOOSPATH(path);
    if (target.empty()) return false;
    std::string tmp = tmp_path.empty() ? target + ".tmp" : FNUTF8TOOSPATH(tmp_path);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += (size_t)n;
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && rename(tmp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) unlink(tmp.c_str());
    return ok;
}

std::string FNEXTRACTFILENAME(const std::string& path) {
    std::string p = FNNORMALIZESLASHES(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string FNEXTRACTFILEEXT(const std::string& path) {
    std::string name = FNEXTRACTFILENAME(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    std::string ext = name.substr(dot);
    for (char& c : ext) c = (char)tolower((unsigned char)c);
    return ext;
}

std::string FNEXTRACTDIR(const std::string& path) {
    std::string p = FNNORMALIZESLASHES(path);
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    if (slash == 2 && p[1] == ':') return p.substr(0, 3);
    return p.substr(0, slash);
}

bool FNPATHSEQUAL(const std::string& a, const std::string& b) {
    return FNNORMALIZESLASHES(a) == FNNORMALIZESLASHES(b);
}

bool FNPROJECTISVALIDFBPFILE(const std::string& path) {
    FILE* f = fopen(FNUTF8TOOSPATH(path).c_str(), "rb");
    if (!f) return false;
    char buf[256];
    std::string line;
    if (fgets(buf, sizeof buf, f)) line = buf;
    fclose(f);
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    return trim_ws(line) == "; Zunvar Project File v1";
}

void SUBPROJECTCLEAR() {
    G_TIDE.PROJLOADED = false;
    G_TIDE.PROJMODIFIED = false;
    G_TIDE.PROJITEMS.clear();
    G_TIDE.PROJITEMCOUNT = 0;
    G_TIDE.PROJITEMCAPACITY = 0;
}
