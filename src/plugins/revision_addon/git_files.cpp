// Git plug-in: the file calls of the tasks (diff copies, message files, the private temporary folder),
// on POSIX calls with GLib's helpers, or on Windows through the layer's wide-name calls.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "plugins/common/plugin_common.h"
#include "plugins/revision_addon/git_core.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <atomic>

#include "platform/windows/win32_layer.h"
#include "platform/windows/win_portable.h"
#else
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>
#endif

namespace {

// Loops because write may take only part of what it is given; done marks where the next piece
// starts. An empty string returns true without a single write.
bool write_whole(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        size_t chunk = bytes.size() - done;
        // Windows write returns its count as an int, so one piece has to stay below 2 GiB. With
        // this 1 GiB cap, 2.5 GiB go out as 1, 1 and 0.5 GiB.
        if (chunk > (1u << 30)) chunk = 1u << 30;
        auto w = write(fd, bytes.data() + done, (unsigned)chunk);
        // A signal stopped the call before it wrote anything, so the same piece is tried again.
        if (w < 0 && errno == EINTR) continue;
        // Zero counts as failure as well: done would not grow, and the loop could run forever.
        if (w <= 0) return false;
        done += (size_t)w;
    }
    return true;
}

#ifdef _WIN32

std::wstring wide(const std::string& path) { return FNWINWIDE(FNWINBACKSLASHES(path)); }

bool attributes(const std::string& path, DWORD& attrs) {
    // For a link these are the attributes of the link itself, not of its target, which is what
    // is_folder_link depends on. They mean nothing when the result is false.
    attrs = GetFileAttributesW(wide(path).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES;
}

// A link or junction to a folder is a folder entry with a reparse point; removing it removes the link.
bool is_folder_link(DWORD attrs) {
    return (attrs & FILE_ATTRIBUTE_DIRECTORY) && (attrs & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, (wchar_t*)&text, 0, nullptr);
    // The system allocated this buffer, so its text is copied by length before LocalFree releases
    // it.
    std::string out = n ? FNWINUTF8(std::wstring(text, n)) : "";
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out.empty() ? "error " + std::to_string(code) : out;
}

// Six characters for a template's "XXXXXX": never the same twice in this process, mixed with the clock
// and the process id so that other processes' names differ too.
std::string unique_tail() {
    static std::atomic<uint64_t> counter{0};
    uint64_t v = (GetTickCount64() << 20) ^ ((uint64_t)GetCurrentProcessId() << 8) ^ (counter++ * 0x9E3779B97F4A7C15ull);
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    // Takes base-36 digits, lowest first: a v of 37 gives 'b', then 'b', then four times 'a', so
    // "bbaaaa".
    for (int i = 0; i < 6; ++i, v /= 36) out += kChars[v % 36];
    return out;
}

// _O_EXCL makes the call fail with EEXIST when the name is taken, the one error open_unique
// answers with another name.
int open_new(const std::string& path) { return FNWINOPENFILE(path, _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE); }

// Opens a new file from the template ("XXXXXX" replaced), only where no entry has the name.
int open_unique(const std::string& tmpl, std::string& path) {
    size_t x = tmpl.rfind("XXXXXX");
    if (x == std::string::npos) return -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = tmpl.substr(0, x) + unique_tail() + tmpl.substr(x + 6);
        int fd = open_new(path);
        // Only a taken name is worth another try; a missing folder or a refused access would fail
        // the same way each time.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Overwrites an existing target. Copying between volumes is not requested, so both paths must lie
// on the same one.
bool replace_file(const std::string& from, const std::string& to) {
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

#else

int open_unique(const std::string& tmpl, std::string& path) {
    path = tmpl;
    // GLib replaces the Xs inside the buffer itself, so path must be a writable copy of the
    // template. The file is created exclusively and only its owner can read or write it.
    return g_mkstemp_full(path.data(), O_WRONLY | O_CLOEXEC, 0600);
}

bool replace_file(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

int open_new(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); }

#endif

}  // namespace

// On success path holds the name of the new, closed file, which the caller then owns and has to
// delete. On failure it is empty and the half-written file has been removed.
bool FNGITWRITEUNIQUEFILE(const std::string& tmpl, const std::string& bytes, std::string& path) {
    int fd = open_unique(FNPLGUTF8TOOSSTR(tmpl), path);
    if (fd < 0) {
        path.clear();
        return false;
    }
    bool ok = write_whole(fd, bytes);
    // close stands first so that the descriptor is released even after a failed write. Its result
    // counts because some file systems report a write error only here.
    ok = close(fd) == 0 && ok;
    if (!ok) {
        std::string ignored;
        FNGITREMOVEENTRY(path, ignored);
        path.clear();
    }
    return ok;
}

// Writes a temporary file beside the target and then moves it over the old one, so a failed write
// leaves the old content untouched. Being in the same folder keeps the move on one file system.
bool FNGITWRITEBINARYFILE(const std::string& path, const std::string& bytes) {
    std::string target = FNPLGUTF8TOOSSTR(path), tmp;
    if (!FNGITWRITEUNIQUEFILE(target + ".XXXXXX", bytes, tmp)) return false;
    if (replace_file(tmp, target)) return true;
    std::string ignored;
    FNGITREMOVEENTRY(tmp, ignored);
    return false;
}

// Never overwrites: an entry that already has the name makes open_new fail, and the result is
// false.
bool FNGITCREATENEWFILE(const std::string& path, const std::string& bytes) {
    int fd = open_new(FNPLGUTF8TOOSSTR(path));
    if (fd < 0) return false;
    bool ok = write_whole(fd, bytes);
    return close(fd) == 0 && ok;
}

#ifdef _WIN32

bool FNGITISFOLDER(const std::string& path) { return !path.empty() && FNWINDIREXISTS(path); }

// Unlike FNGITISFOLDER, a link or junction to a folder does not count, so a caller can tell
// whether going inside would leave the tree.
bool FNGITISPLAINFOLDER(const std::string& path) {
    DWORD a = 0;
    return !path.empty() && attributes(path, a) && (a & FILE_ATTRIBUTE_DIRECTORY) && !is_folder_link(a);
}

bool FNGITPATHEXISTS(const std::string& path) {
    DWORD a = 0;
    return !path.empty() && attributes(path, a);
}

// The result says whether the entry is gone, so one that was missing from the start is a success.
// A real folder is not removed here, because DeleteFileW refuses it.
bool FNGITREMOVEENTRY(const std::string& path, std::string& error) {
    error.clear();
    DWORD a = 0;
    if (!attributes(path, a)) return true;
    // A read-only file is what the user meant to discard too.
    if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wide(path).c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    BOOL ok = is_folder_link(a) ? RemoveDirectoryW(wide(path).c_str()) : DeleteFileW(wide(path).c_str());
    // The error code has to be read before any other system call can replace it.
    if (!ok) error = system_message(GetLastError());
    return !FNGITPATHEXISTS(path);
}

void SUBGITREMOVETREE(const std::string& path) {
    DWORD a = 0;
    if (!attributes(path, a)) return;
    std::string ignored;
    // Links are removed as entries and not entered, so the content of their targets stays.
    if (!(a & FILE_ATTRIBUTE_DIRECTORY) || is_folder_link(a)) {
        FNGITREMOVEENTRY(path, ignored);
        return;
    }
    std::vector<std::string> names;
    FNWINLISTDIR(path, names);
    for (const std::string& name : names) SUBGITREMOVETREE(path + "/" + name);
    RemoveDirectoryW(wide(path).c_str());
}

bool FNGITMAKEDIRS(const std::string& path) { return !path.empty() && FNWINMAKEDIRS(path); }

std::string FNGITMAKEPRIVATETEMPDIR() {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    // A return value above MAX_PATH is the size a larger buffer would need, and buf then holds no
    // usable path.
    if (n == 0 || n > MAX_PATH) return "";
    std::string base = FNPLGTONATIVEPATH(FNWINUTF8(std::wstring(buf, n)));
    while (base.size() > 3 && base.back() == '/') base.pop_back();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string dir = FNPLGJOINPATH(base, "zunvar-git-" + unique_tail());
        // Only a folder this call made is ours: one that is there already belongs to someone else.
        if (CreateDirectoryW(wide(dir).c_str(), nullptr)) return dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
    }
    return "";
}

#else

bool FNGITISFOLDER(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FNGITISPLAINFOLDER(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, so a link to a folder gives false here and true in
    // FNGITISFOLDER.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FNGITPATHEXISTS(const std::string& path) {
    struct stat st;
    // A link whose target is gone still counts as existing, because lstat does not follow it.
    return lstat(path.c_str(), &st) == 0;
}

bool FNGITREMOVEENTRY(const std::string& path, std::string& error) {
    error.clear();
    // ENOENT leaves the error empty, since the entry is already gone.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) error = strerror(errno);
    return !FNGITPATHEXISTS(path);
}

void SUBGITREMOVETREE(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (GDir* d = g_dir_open(path.c_str(), 0, nullptr)) {
            while (const char* name = g_dir_read_name(d)) SUBGITREMOVETREE(path + "/" + name);
            g_dir_close(d);
        }
        // rmdir removes only an empty folder, so the children have to go first.
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

bool FNGITMAKEDIRS(const std::string& path) { return !path.empty() && g_mkdir_with_parents(path.c_str(), 0755) == 0; }

std::string FNGITMAKEPRIVATETEMPDIR() {
    // GLib creates the folder under the system's temporary folder with access for its owner only.
    gchar* made = g_dir_make_tmp("zunvar-git-XXXXXX", nullptr);
    std::string dir = made ? FNPLGOSTOUTF8STR(made) : "";
    g_free(made);
    return dir;
}

#endif

namespace {
// The private folder FNGITTASKTEMPDIR made, removed at shut-down.
std::string g_private_tmp;
}  // namespace

// Prefers the configured folder, creating it if needed, and otherwise makes one private folder and
// reuses it while it exists. The result is empty when neither can be had.
std::string FNGITTASKTEMPDIR(const std::string& setting) {
    std::string dir = FNPLGTONATIVEPATH(FNGITTRIM(setting));
    if (!dir.empty()) {
        FNGITMAKEDIRS(dir);
        if (FNGITISFOLDER(dir)) return dir;
    }
    // A folder of our own, never a fixed name in the shared temporary folder.
    if (g_private_tmp.empty() || !FNGITISFOLDER(g_private_tmp)) g_private_tmp = FNGITMAKEPRIVATETEMPDIR();
    return g_private_tmp;
}

// Removes only the folder made here; a configured one is not recorded in g_private_tmp and stays.
void SUBGITREMOVEPRIVATETEMPDIR() {
    if (!g_private_tmp.empty()) SUBGITREMOVETREE(g_private_tmp);
    g_private_tmp.clear();
}
