/*
 * Keeps backup versions of files and snapshots of project folders on disk, and clears out old
 * ones. A new version or snapshot is first built under a hidden temporary name, then given its
 * final name by a rename that refuses to replace anything, so a half-written entry does not appear
 * under a real name. Stamps within the names drive both display and rotation, which parses them
 * back to find the oldest entries. Walks that follow links share a record of visited folders, and
 * the copy loops poll one shut-down flag. Small wrappers at the top hide the differences between
 * Windows and POSIX calls.
 */
#include "plugins/history_addon/history_store.h"

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <dirent.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <set>
#include <utility>

#include "plugins/common/plugin_common.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#endif

// Polled by copy_file before each chunk and by copy_tree before each entry. A stop is reported
// like a failed write, so a caller cannot mistake a partial copy for a complete one.
std::atomic<bool> G_BSHUTTINGDOWN{false};

namespace {

// Shared by the code that makes temporary names and by FNPLGISTEMPNAME, which recognises them for
// clean-up and filtering. After a change here, leftovers bearing the former prefix would no longer
// be found.
constexpr const char* kTempPrefix = ".zvtmp-";

std::string trim_spaces(const std::string& s) { return FNPLGTRIMSPACES(s); }
std::string lower(std::string s) { return FNPLGLOWER(std::move(s)); }

bool is_digits(const std::string& s, size_t from, size_t n) {
    if (from + n > s.size()) return false;
    for (size_t i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Tests the shape only: eight digits, an underscore, six digits, 15 characters in all. The
// calendar is not checked, so "99999999_999999" passes. The length test must come first because it
// keeps s[at + 8] in range.
bool is_stamp_at(const std::string& s, size_t at) {
    return at + 15 <= s.size() && s[at + 8] == '_' && is_digits(s, at, 8) && is_digits(s, at + 9, 6);
}

bool list_dir(const std::string& dir, std::vector<std::string>& names) { return FNPLGLISTDIR(dir, names); }

// ---- The system's file calls: the store's logic above them is the same on both ----

int open_file(const std::string& path, int flags, int mode = 0666) {
#ifdef _WIN32
    return FNWINOPENFILE(path, flags, mode);
#else
    // O_CLOEXEC keeps the descriptor from leaking into programs the host process starts.
    return open(FNPLGUTF8TOOSPATH(path).c_str(), flags | O_CLOEXEC, mode);
#endif
}

bool make_dirs(const std::string& dir) {
#ifdef _WIN32
    return FNWINMAKEDIRS(dir);
#else
    // An existing folder counts as success, so callers need not look first.
    return g_mkdir_with_parents(dir.c_str(), 0755) == 0;
#endif
}

bool remove_dir(const std::string& dir) {
#ifdef _WIN32
    return FNWINREMOVEDIR(dir);
#else
    return rmdir(FNPLGUTF8TOOSPATH(dir).c_str()) == 0;
#endif
}


// The final path with links resolved; "" when it cannot be had.
std::string real_path(const std::string& path) {
#ifdef _WIN32
    return FNWINREALPATH(path);
#else
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return "";
    std::string r = real;
    free(real);
    return r;
#endif
}

bool same_real_path(const std::string& a, const std::string& b) {
#ifdef _WIN32
    return FNPLGSAMEPATH(a, b);
#else
    return a == b;
#endif
}

// Flushes the data to disk before the caller renames the file, so the final name does not appear
// ahead of its contents. On POSIX the mode is set too, because mkostemp creates files that only
// their owner can read.
bool sync_and_close(int fd) {
#ifdef _WIN32
    bool ok = _commit(fd) == 0;
#else
    bool ok = fchmod(fd, 0644) == 0 && fsync(fd) == 0;
#endif
    // close stands on the left so that it runs even when the flush failed; the other order would
    // leak the descriptor.
    return close(fd) == 0 && ok;
}

#ifdef _WIN32
// The "XXXXXX" at the end of tmpl made unique; tries names until make succeeds or fails for
// a reason other than a taken name.
template <typename Make>
bool make_unique_name(std::string& tmpl, Make make) {
    static std::atomic<uint32_t> serial{0};
    const char* digits = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The template must hold at least six characters, or this subtraction wraps around.
    size_t at = tmpl.size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Clock, process id and a running serial are mixed so that threads and processes asking at
        // the same moment tend to try different names. A clash is still harmless, since make has
        // to refuse a taken name.
        uint64_t v = (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count() * 2654435761u +
                     ((uint64_t)_getpid() << 20) + serial++;
        for (size_t i = 0; i < 6; ++i, v /= 36) tmpl[at + i] = digits[v % 36];
        if (make(tmpl)) return true;
        // make must leave EEXIST in errno for a taken name; another value ends the search at once.
        if (errno != EEXIST) return false;
    }
    return false;
}
#endif

// A new file for tmpl ending in "XXXXXX", never one that exists; -1 when none can be made.
int make_temp_file(std::string& tmpl) {
#ifdef _WIN32
    int fd = -1;
    // The return value is not needed: fd is negative unless the last attempt opened a file.
    make_unique_name(tmpl, [&](const std::string& name) {
        fd = FNWINOPENFILE(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        return fd >= 0;
    });
    return fd;
#else
    // The X's are overwritten in place, so the caller's tmpl holds the real name afterwards.
    return mkostemp(tmpl.data(), O_CLOEXEC);
#endif
}

bool make_temp_dir(std::string& tmpl) {
#ifdef _WIN32
    return make_unique_name(tmpl, [](const std::string& name) {
        if (FNWINMAKEDIR(name)) return true;
        TPLGFILESTATUS st;
        // The reason for the failure is worked out by looking at the name: if something is there,
        // EEXIST makes the loop try another, otherwise EIO stops it.
        errno = FNPLGFILESTATUS(name, false, st) ? EEXIST : EIO;
        return false;
    });
#else
    if (!mkdtemp(tmpl.data())) return false;
    // mkdtemp gives access to the owner alone; a published snapshot folder should be readable like
    // other folders.
    chmod(tmpl.c_str(), 0755);
    return true;
#endif
}

// Renames from to to unless to exists; false with errno EEXIST when it does.
bool rename_no_replace(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (FNWINRENAMENOREPLACE(from, to)) return true;
    TPLGFILESTATUS st;
    errno = FNPLGFILESTATUS(to, false, st) ? EEXIST : EIO;
    return false;
#else
    // The kernel checks for the target and renames in one step, so two writers cannot both win the
    // same name.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two codes mean that the flag is not supported here. Others, EEXIST included, go to the
    // caller through errno, which publish_unique reads.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the flag: a new hard link fails when the name exists.
    struct stat st;
    // Folders cannot be hard-linked, so they take a look followed by a plain rename. The look
    // matters because rename would silently replace an empty folder.
    if (lstat(from.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (lstat(to.c_str(), &st) == 0) {
            errno = EEXIST;
            return false;
        }
        return rename(from.c_str(), to.c_str()) == 0;
    }
    if (link(from.c_str(), to.c_str()) != 0) return false;
    // Between link and unlink the file has both names; dropping the old one completes the move.
    unlink(from.c_str());
    return true;
#endif
}

using TVISITEDDIRS = TPLGVISITEDDIRS;

bool first_visit(TVISITEDDIRS& visited, const TPLGFILESTATUS& st) { return FNPLGFIRSTVISIT(visited, st); }

// Links are followed, but a real folder is counted through only once. A folder that cannot be
// listed adds 0, while an entry whose status cannot be read, such as a dangling link, counts as
// one file.
int32_t count_files(const std::string& dir, TVISITEDDIRS& visited) {
    std::vector<std::string> names;
    if (!list_dir(dir, names)) return 0;
    int32_t n = 0;
    for (const std::string& name : names) {
        std::string full = FNPLGJOINPATH(dir, name);
        TPLGFILESTATUS st;
        if (FNPLGFILESTATUS(full, true, st) && st.ISDIR) {
            if (first_visit(visited, st)) n += count_files(full, visited);
        } else {
            ++n;
        }
    }
    return n;
}

// Source and destination failures are kept apart because copy_tree skips a file it cannot read but
// reports failure for one it cannot write. Shut-down is returned as DESTFAILED.
enum class TCOPYRESULT { COPIED, SOURCEFAILED, DESTFAILED };

// An existing dst is truncated and overwritten in place. On failure the part written so far stays,
// and removing it is up to the caller.
TCOPYRESULT copy_file(const std::string& src, const std::string& dst) {
    int in = open_file(src, O_RDONLY);
    if (in < 0) return TCOPYRESULT::SOURCEFAILED;
    int out = open_file(dst, O_WRONLY | O_CREAT | O_TRUNC);
    if (out < 0) {
        close(in);
        return TCOPYRESULT::DESTFAILED;
    }
    // One buffer for the whole copy: its length is cut to each chunk, its room kept.
    constexpr size_t kChunk = 65536;
    std::string buf(kChunk, '\0');
    TCOPYRESULT result = TCOPYRESULT::COPIED;
    for (;;) {
        if (G_BSHUTTINGDOWN) {
            result = TCOPYRESULT::DESTFAILED;
            break;
        }
        // The previous pass may have shortened the buffer, and read needs the full room again. A
        // file of 70000 bytes typically arrives as 65536, then 4464, then 0, which ends the loop.
        buf.resize(kChunk);
        auto n = read(in, &buf[0], (unsigned)kChunk);
        // A signal interrupted the read before any data came; the retry passes the shut-down test
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) result = TCOPYRESULT::SOURCEFAILED;
            break;
        }
        buf.resize((size_t)n);
        if (!FNPLGWRITEALL(out, buf)) {
            result = TCOPYRESULT::DESTFAILED;
            break;
        }
    }
    close(in);
    // Some file systems report a failed write only at close. An earlier failure keeps its own
    // result.
    if (close(out) != 0 && result == TCOPYRESULT::COPIED) result = TCOPYRESULT::DESTFAILED;
    return result;
}

// State shared by all levels of one copy_tree recursion. The counter refers to the caller's
// variable, so files copied before a failure remain counted.
struct TTREECOPY {
    int32_t& counter;
    bool replace;
    // Resolved path of the outermost destination, empty until copy_tree has created that folder.
    std::string dest_real;
    TVISITEDDIRS visited;
};

// The destination itself, or a folder above it: entering it would copy the copy.
bool holds_destination(const std::string& dir, const std::string& dest_real) {
    // A matching prefix is not enough, as the match must end at a folder boundary. With the
    // destination "/p/ab/x", the folder "/p/ab" holds it, but "/p/a" does not, because the next
    // character is "b". An unresolved path on either side gives false.
    std::string r = real_path(dir);
    if (r.empty() || dest_real.size() < r.size() || !same_real_path(dest_real.substr(0, r.size()), r)) return false;
    // A root ("/", "C:/") holds everything that starts with it.
    return dest_real.size() == r.size() || r.back() == '/' || dest_real[r.size()] == '/';
}

// Works depth first and goes on after a failed write, so one bad file does not cost the rest. A
// source folder that cannot be listed counts as success with nothing copied, and its destination
// is not created.
bool copy_tree(TTREECOPY& c, const std::string& src, const std::string& dst) {
    std::vector<std::string> names;
    if (!list_dir(src, names)) return true;
    SUBPLGENSUREDIRRECURSIVE(dst);
    // Must follow the creation of dst, since only an existing path can be resolved. Nested calls
    // find the outermost path already set and leave it.
    if (c.dest_real.empty()) c.dest_real = real_path(dst);
    bool ok = true;
    for (const std::string& name : names) {
        if (G_BSHUTTINGDOWN) return false;
        if (FNPLGISFILTEREDPROJECTENTRY(name)) continue;
        std::string from = FNPLGJOINPATH(src, name), to = FNPLGJOINPATH(dst, name);
        TPLGFILESTATUS st;
        if (!FNPLGFILESTATUS(from, true, st)) continue;
        if (st.ISDIR) {
            if (!first_visit(c.visited, st) || holds_destination(from, c.dest_real)) continue;
            // The recursive call stands before "&& ok" so that it runs even after an earlier
            // failure.
            ok = copy_tree(c, from, to) && ok;
            continue;
        }
        // Pipes and devices would block or never end.
        if (!st.ISREG) continue;
        TCOPYRESULT r;
        // A restore reads the whole file into memory before touching the target, so an unreadable
        // source leaves the existing file as it was. Shut-down is then seen only between files,
        // not within one.
        if (c.replace) {
            std::string bytes;
            r = !FNPLGREADTEXTFILERAW(from, bytes)     ? TCOPYRESULT::SOURCEFAILED
                : FNPLGWRITEFILEATOMIC(to, bytes) ? TCOPYRESULT::COPIED
                                                       : TCOPYRESULT::DESTFAILED;
        } else {
            r = copy_file(from, to);
        }
        if (r == TCOPYRESULT::COPIED) ++c.counter;
        if (r == TCOPYRESULT::DESTFAILED) ok = false;
    }
    // Shut-down may have begun during the last entry, after the loop's own test.
    return ok && !G_BSHUTTINGDOWN;
}

}  // namespace

// The status is reset first, so after a false return it holds defaults and not values from an
// earlier call.
bool FNPLGFILESTATUS(const std::string& path, bool follow, TPLGFILESTATUS& status) {
    status = TPLGFILESTATUS{};
    if (path.empty()) return false;
#ifdef _WIN32
    TWINFILESTATUS w;
    if (!FNWINFILESTATUS(path, follow, w)) return false;
    status.ISDIR = w.ISDIR;
    status.ISLINK = w.ISLINK;
    // Windows reports no separate regular type here, so whatever is neither folder nor link counts
    // as one.
    status.ISREG = !w.ISDIR && !w.ISLINK;
    status.SIZE = w.SIZE;
    // 100 ns units since 1601 to nanoseconds since 1970.
    status.CHANGEDNS = (w.WRITETIME - 116444736000000000LL) * 100;
    status.DEVICE = w.VOLUME;
    status.NODE = w.INDEX;
#else
    struct stat st;
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return false;
    status.ISDIR = S_ISDIR(st.st_mode);
    status.ISLINK = S_ISLNK(st.st_mode);
    status.ISREG = S_ISREG(st.st_mode);
    status.SIZE = (int64_t)st.st_size;
    status.CHANGEDNS = (int64_t)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    // Device and inode together identify a file whatever path leads to it, which the visited set
    // relies on.
    status.DEVICE = (uint64_t)st.st_dev;
    status.NODE = (uint64_t)st.st_ino;
#endif
    return true;
}

bool FNPLGLISTDIR(const std::string& dir, std::vector<std::string>& names) {
#ifdef _WIN32
    return FNWINLISTDIR(dir, names);
#else
    DIR* d = opendir(FNPLGUTF8TOOSPATH(dir).c_str());
    if (!d) return false;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        // Names are appended, in no particular order; callers that need an order must sort.
        names.emplace_back(e->d_name);
    }
    closedir(d);
    return true;
#endif
}

bool FNPLGREMOVEFILE(const std::string& path) {
#ifdef _WIN32
    // On Windows a link to a folder may have to be removed as a folder. The second attempt is
    // limited to entries that are both link and folder, so a real folder is not removed here.
    if (FNWINREMOVEFILE(path)) return true;
    TPLGFILESTATUS st;
    return FNPLGFILESTATUS(path, false, st) && st.ISLINK && st.ISDIR && FNWINREMOVEDIR(path);
#else
    return unlink(FNPLGUTF8TOOSPATH(path).c_str()) == 0;
#endif
}

bool FNPLGFIRSTVISIT(TPLGVISITEDDIRS& visited, const TPLGFILESTATUS& status) {
    return visited.insert({status.DEVICE, status.NODE}).second;
}

// Only the bytes A to Z change, so UTF-8 sequences and the length stay intact.
// FNPLGISROTATIONCANDIDATE depends on that when it applies offsets to both the original and the
// lowered name.
std::string FNPLGLOWER(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return text;
}

// Only the space character is trimmed, not tabs or line ends; a text of spaces alone gives "".
std::string FNPLGTRIMSPACES(const std::string& text) {
    size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return text.substr(a, text.find_last_not_of(' ') - a + 1);
}

std::string FNPLGSANITIZENAME(const std::string& name) {
    std::string s = trim_spaces(name);
    if (s.empty()) return "unnamed";
    // strchr also matches the terminating zero, so the extra test on c keeps NUL bytes from being
    // replaced. "a/b:c" becomes "a_b_c".
    for (char& c : s)
        if (strchr("/\\:*?\"<>|", c) && c) c = '_';
    return s;
}

// A dot in first place does not start an extension, so ".profile" is all base name. "a.tar.gz"
// splits into "a.tar" and ".gz"; joined again, this result and that of FNPLGEXTRACTEXTWITHDOT give
// the name back.
std::string FNPLGEXTRACTBASENAME(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string FNPLGEXTRACTEXTWITHDOT(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
}

std::string FNPLGEXTRACTFILENAME(const std::string& path) {
    std::string p = FNPLGTONATIVEPATH(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Gives "" when there is no folder part, and also for an entry directly below "/". A drive root
// keeps its slash: "C:/x" gives "C:/", and so does "C:/" itself, so a loop that climbs needs a
// limit of its own.
std::string FNPLGEXTRACTPARENTDIR(const std::string& path) {
    std::string p = FNPLGTONATIVEPATH(trim_spaces(path));
    size_t slash = p.rfind('/');
    if (slash == std::string::npos || slash < 1) return "";
    if (slash == 2 && p[1] == ':') return p.substr(0, 3);
    return p.substr(0, slash);
}

std::string FNPLGFORMATBACKUPTIMESTAMP(const std::string& name) {
    if (name.size() < 15) return name;
    // The loop runs from the last possible start down to 0, so the rightmost stamp wins even if
    // the file's own name contains one. "main_20240131_094502.cpp" gives "2024-01-31 09:45:02".
    for (size_t at = name.size() - 15 + 1; at-- > 0;) {
        if (!is_stamp_at(name, at)) continue;
        const std::string s = name.substr(at, 15);
        return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(9, 2) + ":" +
               s.substr(11, 2) + ":" + s.substr(13, 2);
    }
    return name;
}

std::string FNPLGFORMATFILESIZE(int64_t size) {
    if (size < 1024) return std::to_string(size) + " B";
    int64_t unit = size < 1048576 ? 1024 : 1048576;
    // Tenths are computed in integers and cut, not rounded: 1536 gives 15, shown as "1.5 KB", and
    // 1048575 gives "1023.9 KB". Splitting quotient and remainder avoids multiplying the full size
    // by ten, which could overflow.
    int64_t t = size / unit * 10 + (size % unit) * 10 / unit;
    return std::to_string(t / 10) + "." + std::to_string(t % 10) + (unit == 1024 ? " KB" : " MB");
}

std::string FNPLGMAKETIMESTAMP(time_t when) {
    struct tm tmv;
    char buf[32];
#ifdef _WIN32
    bool have = localtime_s(&tmv, &when) == 0;
#else
    bool have = localtime_r(&when, &tmv) != nullptr;
#endif
    // A length other than 15, as from a five-digit year, would not be recognised as a stamp later.
    // The substitute has the right shape and sorts before real dates, so rotation treats it as
    // oldest.
    if (!have || strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tmv) != 15)
        return "00000000_000000";
    return buf;
}

std::string FNPLGREPLACETOKEN(const std::string& text, const std::string& token, const std::string& replacement) {
    if (token.empty()) return text;
    std::string t = text;
    size_t p = t.find(token);
    while (p != std::string::npos) {
        t = t.substr(0, p) + replacement + t.substr(p + token.size());
        // The search resumes behind the inserted text, so a replacement that contains the token
        // cannot loop forever.
        p = t.find(token, p + replacement.size());
    }
    return t;
}

std::string FNPLGLANGFMT2(const std::string& key, const std::string& default_text, const std::string& first,
                          const std::string& second) {
    return FNPLGREPLACETOKEN(FNPLGREPLACETOKEN(FNPLGLANGSTR(key, default_text), "%1", first), "%2", second);
}

// UTF-8 is tested first because converting text that is already valid would garble it. The locale
// conversion is only tried on bytes that fail the test.
std::string FNPLGTEXTTOUTF8(const std::string& bytes, const std::string& fallback) {
#ifdef _WIN32  // the locale's character set is the ANSI code page
    std::string out;
    if (FNWINISVALIDUTF8(bytes)) return bytes;
    return FNWINACPTOUTF8(bytes, out) ? out : fallback;
#else
    if (g_utf8_validate(bytes.data(), (gssize)bytes.size(), nullptr)) return bytes;
    gsize written = 0;
    gchar* u = g_locale_to_utf8(bytes.data(), (gssize)bytes.size(), nullptr, &written, nullptr);
    if (!u) return fallback;
    std::string out(u, written);
    g_free(u);
    return out;
#endif
}

// The path is its own fallback, so a name that cannot be converted comes back with its bytes
// unchanged.
std::string FNPLGOSTOUTF8PATH(const std::string& path) { return FNPLGTEXTTOUTF8(path, path); }

std::string FNPLGUTF8TOOSPATH(const std::string& path) { return path.empty() ? "" : FNPLGTONATIVEPATH(path); }

std::string FNPLGGETDEFAULTGLOBALBACKUPDIR() {
#ifdef _WIN32  // the home folder the IDE's configuration folder is in
    return FNPLGJOINPATH(FNWINUSERHOMEDIR(), "Zunvar/backups");
#else
    const char* home = getenv("HOME");
    // Without a usable HOME the backups go below the current working directory.
    std::string base = home && *home ? home : ".";
    return FNPLGJOINPATH(FNPLGOSTOUTF8PATH(base), ".Zunvar/backups");
#endif
}

// A loaded project's folder is chosen whether or not its backup folder exists yet, while the
// search from the active file accepts only an existing one. For "/w/src/a.cpp" it tries
// "/w/src/.zunvar_backup", then "/w/.zunvar_backup". A blank custom folder, or another location
// value, falls back to the global one.
std::string FNPLGCHOOSEBACKUPROOT(int32_t location, const std::string& custom_dir, bool project_loaded,
                                  const std::string& project_dir, const std::string& active_path,
                                  const std::string& global_dir) {
    if (location == 1) {
        if (project_loaded && !trim_spaces(project_dir).empty()) return FNPLGJOINPATH(project_dir, ".zunvar_backup");
        std::string path = trim_spaces(active_path);
        if (!path.empty()) {
            std::string parent = FNPLGEXTRACTPARENTDIR(path);
            for (int level = 0; level < 2 && !parent.empty(); ++level) {
                std::string candidate = FNPLGJOINPATH(parent, ".zunvar_backup");
                if (FNPLGISDIR(candidate)) return candidate;
                parent = FNPLGEXTRACTPARENTDIR(parent);
            }
        }
        return global_dir;
    }
    if (location == 2 && !trim_spaces(custom_dir).empty()) return FNPLGTONATIVEPATH(trim_spaces(custom_dir));
    return global_dir;
}

std::string FNPLGPATHBELOW(const std::string& path, const std::string& folder) {
    std::string prefix = folder;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (prefix.empty()) return "";
    // The slash is part of the comparison, so "/a/bc" is not taken to lie below "/a/b". For
    // "/a/b/c.txt" and the folder "/a/b/" the result is "c.txt"; the folder itself gives "".
    if (prefix != "/") prefix += "/";
    if (path.size() <= prefix.size() || !FNPLGSAMEPATH(path.substr(0, prefix.size()), prefix)) return "";
    return path.substr(prefix.size());
}

// Links are followed, so a link to a folder counts as a folder.
bool FNPLGISDIR(const std::string& path) {
    TPLGFILESTATUS st;
    return FNPLGFILESTATUS(path, true, st) && st.ISDIR;
}

// A failure is not reported here; callers notice it when they next write into the folder.
void SUBPLGENSUREDIRRECURSIVE(const std::string& dir) {
    std::string d = FNPLGTONATIVEPATH(trim_spaces(dir));
    if (!d.empty()) make_dirs(d);
}

void SUBPLGDELETEDIRRECURSIVE(const std::string& dir) {
    std::string d = FNPLGTONATIVEPATH(trim_spaces(dir));
    if (d.empty()) return;
    std::vector<std::string> names;
    list_dir(d, names);
    for (const std::string& name : names) {
        std::string full = FNPLGJOINPATH(d, name);
        TPLGFILESTATUS st;
        // A link to a folder goes as a link: its target is not entered.
        if (FNPLGFILESTATUS(full, false, st) && st.ISDIR && !st.ISLINK)
            SUBPLGDELETEDIRRECURSIVE(full);
        else
            FNPLGREMOVEFILE(full);
    }
    // On POSIX this succeeds only for an empty folder, so the folder stays if one of its entries
    // could not be deleted. Callers that need to know must look again.
    remove_dir(d);
}

int32_t FNPLGCOUNTFILESRECURSIVE(const std::string& dir) {
    TVISITEDDIRS visited;
    TPLGFILESTATUS st;
    // Recording the starting folder keeps a link that leads back to it from being counted through
    // a second time.
    if (FNPLGFILESTATUS(dir, true, st)) first_visit(visited, st);
    return count_files(dir, visited);
}

bool FNPLGREADTEXTFILERAW(const std::string& path, std::string& out) {
    out.clear();
    return FNPLGREADFILE(FNPLGUTF8TOOSPATH(path), out);
}

// A missing file gives 0, just like an empty one.
int64_t FNPLGFILESIZE(const std::string& path) {
    TPLGFILESTATUS st;
    return FNPLGFILESTATUS(FNPLGUTF8TOOSPATH(path), true, st) ? st.SIZE : 0;
}

bool FNPLGCOPYSINGLEFILEBINARY(const std::string& src, const std::string& dst) {
    return copy_file(src, dst) == TCOPYRESULT::COPIED;
}

bool FNPLGISCOMPARABLETEXTFILE(const std::string& path) {
    constexpr int64_t kMaxCompareBytes = 32LL << 20;
    TPLGFILESTATUS st;
    // The type is tested before opening, since opening a pipe could block. The limit works out at
    // 33554432 bytes.
    if (!FNPLGFILESTATUS(FNPLGUTF8TOOSPATH(path), true, st) || !st.ISREG || st.SIZE > kMaxCompareBytes) return false;
    int fd = open_file(path, O_RDONLY);
    if (fd < 0) return false;
    char head[8192];
    auto n = read(fd, head, sizeof head);
    close(fd);
    // An empty file passes: n is 0 and there is no byte to search.
    return n >= 0 && memchr(head, 0, (size_t)n) == nullptr;
}

bool FNPLGISTEMPNAME(const std::string& name) { return name.rfind(kTempPrefix, 0) == 0; }

// Tries names by renaming instead of looking first, so two writers with the same stamp end up with
// different ones: stem, then stem_2, stem_3 and so on. temp should lie in the same file system as
// parent, because a rename cannot cross into another.
static bool publish_unique(const std::string& temp, const std::string& parent, const std::string& stem,
                           const std::string& ext, std::string* final_name) {
    for (int n = 1; n < 100000; ++n) {
        std::string name = n == 1 ? stem + ext : stem + "_" + std::to_string(n) + ext;
        if (rename_no_replace(temp, FNPLGJOINPATH(parent, name))) {
            if (final_name) *final_name = name;
            return true;
        }
        // Another error would recur with the next name too, so trying on is pointless.
        if (errno != EEXIST) return false;
    }
    return false;
}

bool FNPLGWRITEVERSIONFILE(const std::string& folder, const std::string& stem, const std::string& ext,
                           const std::string& content, std::string* written_name) {
    // The temporary file lies in the target folder itself, which keeps the later rename within one
    // file system.
    std::string tmpl = FNPLGJOINPATH(folder, kTempPrefix + stem + ext + "-XXXXXX");
    int fd = make_temp_file(tmpl);
    if (fd < 0) return false;
    bool ok = FNPLGWRITEALL(fd, content);
    // Runs even after a failed write, because it also closes the descriptor.
    ok = sync_and_close(fd) && ok;
    ok = ok && publish_unique(tmpl, folder, stem, ext, written_name);
    // A published file has left the temporary name, so only the unfinished one is removed.
    if (!ok) FNPLGREMOVEFILE(tmpl);
    return ok;
}

// The caller fills the folder and then passes it to FNPLGPUBLISHDIR with the same parent. Until
// then its prefix keeps it out of rotation and project copies.
std::string FNPLGMAKETEMPDIR(const std::string& parent, const std::string& stem) {
    std::string tmpl = FNPLGJOINPATH(parent, kTempPrefix + stem + "-XXXXXX");
    return make_temp_dir(tmpl) ? tmpl : "";
}

bool FNPLGPUBLISHDIR(const std::string& temp_dir, const std::string& parent, const std::string& stem,
                     std::string* final_name) {
    return publish_unique(temp_dir, parent, stem, "", final_name);
}

int32_t FNPLGREMOVELEFTOVERTEMPS(const std::string& folder, int64_t before) {
    std::vector<std::string> names;
    if (!list_dir(folder, names)) return 0;
    int32_t removed = 0;
    for (const std::string& name : names) {
        if (!FNPLGISTEMPNAME(name)) continue;
        std::string full = FNPLGJOINPATH(folder, name);
        TPLGFILESTATUS old;
        // The entry itself is examined, not a link's target. One changed exactly at before is
        // kept.
        if (!FNPLGFILESTATUS(FNPLGUTF8TOOSPATH(full), false, old) || old.CHANGEDNS >= before) continue;
        if (old.ISDIR && !old.ISLINK)
            SUBPLGDELETEDIRRECURSIVE(full);
        else
            FNPLGREMOVEFILE(full);
        // Deletion may fail partway, so an entry is counted only once a second look no longer
        // finds it.
        TPLGFILESTATUS st;
        if (!FNPLGFILESTATUS(FNPLGUTF8TOOSPATH(full), false, st)) ++removed;
    }
    return removed;
}

// Snapshots lie in one folder per project below "projects". Folders that are themselves temporary
// are passed over, and the search goes just this one level down.
int32_t FNPLGREMOVELEFTOVERSNAPSHOTTEMPS(const std::string& root, int64_t before) {
    std::string projects = FNPLGJOINPATH(root, "projects");
    std::vector<std::string> names;
    if (!list_dir(projects, names)) return 0;
    int32_t removed = 0;
    for (const std::string& name : names) {
        std::string folder = FNPLGJOINPATH(projects, name);
        if (!FNPLGISTEMPNAME(name) && FNPLGISDIR(folder)) removed += FNPLGREMOVELEFTOVERTEMPS(folder, before);
    }
    return removed;
}

bool FNPLGISROTATIONCANDIDATE(const std::string& name, const std::string& prefix, const std::string& suffix) {
    // Keeps the comparisons below in range and prevents prefix and suffix from overlapping in a
    // short name.
    if (name.size() < prefix.size() + suffix.size() + 15) return false;
    std::string low = lower(name);
    if (low.compare(0, prefix.size(), lower(prefix)) != 0) return false;
    if (low.compare(low.size() - suffix.size(), suffix.size(), lower(suffix)) != 0) return false;
    std::string mid = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!is_stamp_at(mid, 0)) return false;
    if (mid.size() == 15) return true;
    // With the prefix "main_" and the suffix ".cpp", "main_20240131_094502_3.cpp" leaves 17
    // characters and passes. An ending such as "_old" or a bare "_" is rejected, so files renamed
    // by hand in that way are not rotated.
    return mid.size() > 16 && mid[15] == '_' && is_digits(mid, 16, mid.size() - 16);
}

void SUBPLGROTATEENTRIES(const std::string& folder, const std::string& prefix, const std::string& suffix,
                         int32_t keep, bool folders, const std::vector<std::string>& protect) {
    // A limit of zero or less switches rotation off; it does not mean delete everything.
    if (keep <= 0) return;
    std::vector<std::string> names;
    if (!list_dir(folder, names)) return;
    struct TCANDIDATE {
        std::string stamp;
        long number;
        std::string name;
    };
    std::vector<TCANDIDATE> found;
    for (const std::string& name : names) {
        if (!FNPLGISROTATIONCANDIDATE(name, prefix, suffix)) continue;
        if (FNPLGISDIR(FNPLGJOINPATH(folder, name)) != folders) continue;
        std::string mid = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // An entry without a number is the first of its second, so it ranks as 1, before "_2".
        found.push_back({mid.substr(0, 15), mid.size() > 16 ? atol(mid.c_str() + 16) : 1, name});
    }
    if ((int64_t)found.size() <= keep) return;
    // Stamps have a fixed width with the largest unit first, so text order is time order. The
    // suffix is compared as a number, which puts "_10" after "_9"; the name settles ties.
    std::sort(found.begin(), found.end(), [](const TCANDIDATE& a, const TCANDIDATE& b) {
        if (a.stamp != b.stamp) return a.stamp < b.stamp;
        if (a.number != b.number) return a.number < b.number;
        return a.name < b.name;
    });
    // With five found and keep at 3, two have to go. If the oldest is protected, the second and
    // third oldest are deleted in its place; with many protected names more than keep may remain.
    size_t excess = found.size() - (size_t)keep;
    for (const TCANDIDATE& c : found) {
        if (excess == 0) break;
        if (std::find(protect.begin(), protect.end(), c.name) != protect.end()) continue;
        std::string full = FNPLGJOINPATH(folder, c.name);
        if (folders)
            SUBPLGDELETEDIRRECURSIVE(full);
        else
            FNPLGREMOVEFILE(full);
        // Counted even if the deletion failed, so an entry that cannot be removed does not cost a
        // newer one its place.
        --excess;
    }
}

// Applies to files and folders alike and ignores case, so a folder named "X.O" is left out with
// its whole content. Temporary names are skipped so that a snapshot in progress is not copied.
bool FNPLGISFILTEREDPROJECTENTRY(const std::string& name) {
    std::string n = lower(trim_spaces(name));
    auto ends_with = [&](const char* s) {
        size_t k = strlen(s);
        return n.size() >= k && n.compare(n.size() - k, k, s) == 0;
    };
    return n == ".zunvar_obj" || n == ".zunvar_backup" || n == ".git" || ends_with(".exe") || ends_with(".o") ||
           FNPLGISTEMPNAME(name);
}

// The counter is added to, not reset. Files in dst that have no counterpart in src are left alone,
// also in a restore.
bool FNPLGCOPYPROJECTTREEFILTERED(const std::string& src, const std::string& dst, int32_t& counter, bool replace) {
    TTREECOPY c{counter, replace, "", {}};
    TPLGFILESTATUS st;
    // Marks src as visited before the walk, so a link inside the project that leads back to its
    // root is not entered.
    if (FNPLGFILESTATUS(src, true, st)) first_visit(c.visited, st);
    return copy_tree(c, src, dst);
}
