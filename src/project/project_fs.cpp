// Writing files so that a crash, a kill or a second writer never leaves a short or mixed file.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <glib.h>

#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"

#ifndef _WIN32  // Windows: win32_atomic.cpp
namespace {

constexpr size_t kWriteChunk = 1u << 20;
constexpr const char* kTempTag = ".zvtmp-";
constexpr const char* kCopyTag = ".zvcopy-";

bool write_all_at(int fd, const std::string& bytes, off_t start) {
    size_t done = 0;
    while (done < bytes.size()) {
        size_t len = std::min(kWriteChunk, bytes.size() - done);
        ssize_t n = pwrite(fd, bytes.data() + done, len, start + (off_t)done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

std::string dir_of(const std::string& native) {
    std::string d = FNEXTRACTDIR(native);
    return d.empty() ? "." : d;
}

std::string prefix_for(const std::string& target, const char* tag) {
    std::string d = FNEXTRACTDIR(target);
    std::string lead = d.empty() ? "." : (d == "/" ? "" : d);
    return lead + "/." + FNEXTRACTFILENAME(target) + tag;
}

// The pid a temporary name carries after its tag ("<pid>-<random>"), or 0 for names of older builds.
pid_t pid_in_name(const std::string& rest) {
    size_t dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 9) return 0;
    for (size_t i = 0; i < dash; ++i)
        if (rest[i] < '0' || rest[i] > '9') return 0;
    return (pid_t)atol(rest.substr(0, dash).c_str());
}

// Another live writer (also this process: a second thread may be writing the same file).
bool writer_alive(pid_t pid) {
    if (pid <= 0) return false;
    if (pid == getpid()) return true;
    return kill(pid, 0) == 0 || errno == EPERM;
}

// Leftovers of dead writers whose names start with the tagged prefix of target.
std::vector<std::string> leftovers(const std::string& target, const char* tag) {
    std::vector<std::string> out;
    std::string prefix = prefix_for(target, tag);
    std::string lead = FNEXTRACTFILENAME(prefix);
    DIR* d = opendir(dir_of(target).c_str());
    if (!d) return out;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() <= lead.size() || name.compare(0, lead.size(), lead) != 0) continue;
        if (writer_alive(pid_in_name(name.substr(lead.size())))) continue;
        out.push_back(FNEXTRACTDIR(prefix) + (FNEXTRACTDIR(prefix) == "/" ? "" : "/") + name);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

bool same_content(const std::string& a, const std::string& b) {
    std::string x, y;
    return FNFSREADWHOLEFILE(a, x) && FNFSREADWHOLEFILE(b, y) && x == y;
}

// Opens a new file beside target under a name no other writer uses.
int create_unique(const std::string& target, const char* tag, std::string& out_path) {
    std::string prefix = prefix_for(target, tag) + std::to_string((long)getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char rnd[16];
        g_snprintf(rnd, sizeof rnd, "%08x", g_random_int());
        out_path = prefix + rnd;
        int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// A fixed temporary name (ide.ini.tmp): a stale one is removed first, then created exclusively.
int create_fixed(const std::string& path) {
    unlink(path.c_str());
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Fills a freshly created file and makes it durable; the descriptor is closed in every case.
bool fill_and_close(int fd, const std::string& bytes, mode_t mode, const struct stat* owner) {
    bool ok = write_all_at(fd, bytes, 0) && fchmod(fd, mode) == 0;
    // Best effort: only a privileged user can hand a file back to another owner.
    if (ok && owner && (owner->st_uid != geteuid() || owner->st_gid != getegid()))
        (void)!fchown(fd, owner->st_uid, owner->st_gid);
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    return ok;
}

std::string read_link(const std::string& path) {
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = readlink(path.c_str(), buf.data(), buf.size() - 1);
    return n <= 0 ? std::string() : std::string(buf.data(), (size_t)n);
}

}  // namespace

// The umask as the kernel reports it: setting it to read it back would, for that moment, give any
// file another thread creates no mask at all (the settings file is written on a thread of its own).
static bool read_umask(mode_t& mask) {
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return false;
    buf[n] = '\0';
    const char* at = strstr(buf, "\nUmask:");
    if (!at) return false;
    char* end = nullptr;
    long v = strtol(at + 7, &end, 8);
    if (end == at + 7 || v < 0 || v > 0777) return false;
    mask = (mode_t)v;
    return true;
}

mode_t FNFSNEWFILEMODE() {
    mode_t mask = 0;
    if (!read_umask(mask)) {
        mask = umask(0);
        umask(mask);
    }
    return 0666 & ~mask;
}

std::string FNFSRESOLVELINKS(const std::string& native_path) {
    std::string p = native_path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string to = read_link(p);
        if (to.empty()) return p;
        p = to[0] == '/' ? to : dir_of(p) + "/" + to;
    }
    return p;
}

bool FNFSSYNCDIR(const std::string& dir) {
    int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

bool FNFSREADWHOLEFILE(const std::string& native_path, std::string& out) {
    out.clear();
    int fd = open(native_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    out.resize(fstat(fd, &st) == 0 && st.st_size > 0 ? (size_t)st.st_size + 1 : 65536);
    size_t used = 0;
    bool ok = true;
    for (;;) {
        if (used == out.size()) out.resize(out.size() * 2);  // the file grew while we read it
        ssize_t n = read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        used += (size_t)n;
    }
    out.resize(used);
    close(fd);
    return ok;
}

std::string FNFSCREATETEMPBESIDE(const std::string& target, const std::string& bytes, mode_t mode,
                                 const struct stat* owner, bool as_copy) {
    std::string tmp;
    int fd = create_unique(target, kTempTag, tmp);
    if (fd < 0) return "";
    if (!fill_and_close(fd, bytes, mode, owner)) {
        unlink(tmp.c_str());
        return "";
    }
    if (!as_copy) return tmp;
    // A copy gets its name only once it is complete, so every ".zvcopy-" file holds a whole text.
    std::string copy;
    for (int attempt = 0; attempt < 100 && copy.empty(); ++attempt) {
        char rnd[16];
        g_snprintf(rnd, sizeof rnd, "%08x", g_random_int());
        std::string name = prefix_for(target, kCopyTag) + std::to_string((long)getpid()) + "-" + rnd;
        if (link(tmp.c_str(), name.c_str()) == 0) copy = name;
        else if (errno != EEXIST) break;
    }
    unlink(tmp.c_str());
    if (!copy.empty() && !FNFSSYNCDIR(dir_of(target))) {
        unlink(copy.c_str());
        copy.clear();
    }
    return copy;
}

bool FNFSREPLACEWITHTEMP(const std::string& tmp, const std::string& target) {
    if (rename(tmp.c_str(), target.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return FNFSSYNCDIR(dir_of(target));
}

bool FNFSWRITEINPLACE(const std::string& target, const std::string& bytes) {
    // No O_TRUNC: until the last write the old bytes past the new ones are still there.
    int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write_all_at(fd, bytes, 0) && ftruncate(fd, (off_t)bytes.size()) == 0 && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    return ok;
}

int FNFSREMOVESTALETEMPS(const std::string& native_target) {
    int removed = 0;
    for (const std::string& p : leftovers(native_target, kTempTag))
        if (unlink(p.c_str()) == 0) ++removed;
    return removed;
}

std::vector<std::string> FNFSINTERRUPTEDCOPIES(const std::string& native_target) {
    std::vector<std::string> kept;
    for (const std::string& p : leftovers(native_target, kCopyTag)) {
        // A copy equal to the file is one whose in-place write finished: nothing is lost by removing it.
        if (same_content(p, native_target) && unlink(p.c_str()) == 0) continue;
        kept.push_back(p);
    }
    return kept;
}

bool FNFSWRITEFILEATOMIC(const std::string& path, const std::string& bytes, const std::string& tmp_path,
                         const std::string& mode_of) {
    std::string named = FNUTF8TOOSPATH(path);
    if (named.empty()) return false;
    // A link stays a link: its target is replaced, from a temporary file in the target's folder.
    std::string target = FNFSRESOLVELINKS(named);
    struct stat old;
    bool exists = stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return false;
    mode_t mode = exists ? (old.st_mode & 07777) : FNFSNEWFILEMODE();
    struct stat like;
    if (!mode_of.empty() && stat(FNUTF8TOOSPATH(mode_of).c_str(), &like) == 0) mode = like.st_mode & 07777;
    FNFSREMOVESTALETEMPS(target);
    std::string tmp;
    if (tmp_path.empty()) {
        tmp = FNFSCREATETEMPBESIDE(target, bytes, mode, exists ? &old : nullptr, false);
        if (tmp.empty()) return false;
    } else {
        std::string fixed = FNUTF8TOOSPATH(tmp_path);
        if (target != named) fixed = dir_of(target) + "/" + FNEXTRACTFILENAME(fixed);
        int fd = create_fixed(fixed);
        if (fd < 0) return false;
        struct stat mine;
        bool known = fstat(fd, &mine) == 0;
        if (!fill_and_close(fd, bytes, mode, exists ? &old : nullptr) || !known) {
            unlink(fixed.c_str());
            return false;
        }
        // Another process may have taken the name meanwhile: rename only the file written here.
        struct stat now;
        if (lstat(fixed.c_str(), &now) != 0 || now.st_dev != mine.st_dev || now.st_ino != mine.st_ino) return false;
        tmp = fixed;
    }
    return FNFSREPLACEWITHTEMP(tmp, target);
}

#endif

bool FNFSWRITEFILEORLOG(const std::string& path, const std::string& bytes, const std::string& tmp_path) {
    if (FNFSWRITEFILEATOMIC(path, bytes, tmp_path)) return true;
    SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_WRITE_FAILED", "Could not write the file: %1", path));
    return false;
}

#ifndef _WIN32  // Windows: win32_atomic.cpp
bool FNFSCREATEEXCLUSIVE(const std::string& native_path) {
    int fd = open(native_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FNFSNEWFILEMODE());
    if (fd < 0) return false;
    close(fd);
    return true;
}

// One folder per run, created lazily; later calls reuse it while it exists.
static std::string g_private_temp_dir;

std::string FNPRIVATETEMPDIR() {
    if (!g_private_temp_dir.empty() && FNFSDIREXISTS(g_private_temp_dir)) return g_private_temp_dir;
    g_private_temp_dir.clear();
    gchar* dir = g_dir_make_tmp("zunvar-XXXXXX", nullptr);
    if (!dir) return "";
    g_private_temp_dir = dir;
    g_free(dir);
    return g_private_temp_dir;
}

void SUBREMOVEPRIVATETEMPDIR() {
    if (g_private_temp_dir.empty()) return;
    if (rmdir(g_private_temp_dir.c_str()) == 0 || errno == ENOENT) g_private_temp_dir.clear();
}
#endif
