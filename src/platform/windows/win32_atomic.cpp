// The Windows forms of the safe file writes and the private temporary folder: a crash, a kill or a second
// writer never leaves a short or mixed file. Names are UTF-8; every call is a wide one.
#include <algorithm>
#include <atomic>

#include "platform/windows/win32_private.h"
#include "platform/windows/win_portable.h"
#include "project/project_core.h"

namespace {

constexpr const char* kTempTag = ".zvtmp-";
constexpr const char* kCopyTag = ".zvcopy-";
constexpr DWORD kWriteChunk = 1u << 20;

std::wstring wide(const std::string& path) { return FNWINWIDE(FNWINBACKSLASHES(path)); }

std::string slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// The folder of a path ("." for a bare name, "C:" for a file in a drive's root) and its last name.
std::string folder_of(const std::string& path) {
    std::string p = slashes(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

std::string name_of(const std::string& path) {
    std::string p = slashes(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// ".<name><tag>" beside target, "/" form.
std::string prefix_for(const std::string& target, const char* tag) {
    return folder_of(target) + "/." + name_of(target) + tag;
}

// "<pid>-<number>": the pid for the leftover check, the number different at every call of this run.
std::string unique_suffix() {
    static std::atomic<uint32_t> serial{0};
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    char rnd[16];
    snprintf(rnd, sizeof rnd, "%08lx", (unsigned long)((uint32_t)t.QuadPart * 2654435761u + serial++));
    return std::to_string((unsigned long)GetCurrentProcessId()) + "-" + rnd;
}

// The pid a temporary name carries after its tag ("<pid>-<random>"), or 0.
DWORD pid_in_name(const std::string& rest) {
    size_t dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 10) return 0;
    for (size_t i = 0; i < dash; ++i)
        if (rest[i] < '0' || rest[i] > '9') return 0;
    return (DWORD)strtoul(rest.substr(0, dash).c_str(), nullptr, 10);
}

// Another live writer (also this process: a second thread may be writing the same file).
bool writer_alive(DWORD pid) {
    if (pid == 0) return false;
    if (pid == GetCurrentProcessId()) return true;
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

// Leftovers of dead writers whose names start with the tagged prefix of target, sorted.
std::vector<std::string> leftovers(const std::string& target, const char* tag) {
    std::vector<std::string> out;
    std::string prefix = prefix_for(target, tag);
    std::string lead = name_of(prefix);
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(wide(prefix + "*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        std::string name = FNWINUTF8(d.cFileName);
        if (name.size() <= lead.size() || name.compare(0, lead.size(), lead) != 0) continue;
        if (!writer_alive(pid_in_name(name.substr(lead.size())))) out.push_back(folder_of(prefix) + "/" + name);
    } while (FindNextFileW(h, &d));
    FindClose(h);
    std::sort(out.begin(), out.end());
    return out;
}

bool write_all(HANDLE h, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD len = (DWORD)std::min<size_t>(kWriteChunk, bytes.size() - done), put = 0;
        if (!WriteFile(h, bytes.data() + done, len, &put, nullptr) || put == 0) return false;
        done += put;
    }
    return true;
}

HANDLE create_new(const std::string& path) {
    return CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Fills a freshly created file and makes it durable; the handle is closed in every case.
bool fill_and_close(HANDLE h, const std::string& bytes) {
    bool ok = write_all(h, bytes) && FlushFileBuffers(h);
    if (!CloseHandle(h)) ok = false;
    return ok;
}

bool same_identity(const std::string& path, const BY_HANDLE_FILE_INFORMATION& mine) {
    uint64_t volume = 0, index = 0;
    return FNWINFILEIDENTITY(path, volume, index) && volume == mine.dwVolumeSerialNumber &&
           index == (((uint64_t)mine.nFileIndexHigh << 32) | mine.nFileIndexLow);
}

}  // namespace

mode_t FNFSNEWFILEMODE() { return 0666; }

std::string FNFSRESOLVELINKS(const std::string& native_path) {
    DWORD attributes = GetFileAttributesW(wide(native_path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return native_path;
    HANDLE h = CreateFileW(wide(native_path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return native_path;
    std::wstring buf(32768, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, &buf[0], (DWORD)buf.size(), FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= buf.size()) return native_path;
    buf.resize(n);
    if (buf.compare(0, 8, L"\\\\?\\UNC\\") == 0) buf = L"\\\\" + buf.substr(8);
    else if (buf.compare(0, 4, L"\\\\?\\") == 0) buf = buf.substr(4);
    return slashes(FNWINUTF8(buf));
}

// Windows has no folder sync: the renames below write through instead.
bool FNFSSYNCDIR(const std::string& dir) { return true; }

bool FNFSREADWHOLEFILE(const std::string& native_path, std::string& out) {
    out.clear();
    HANDLE h = CreateFileW(wide(native_path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    char buf[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(h, buf, sizeof buf, &got, nullptr) != 0) && got > 0) out.append(buf, got);
    CloseHandle(h);
    if (!ok) out.clear();
    return ok;
}

std::string FNFSCREATETEMPBESIDE(const std::string& target, const std::string& bytes, mode_t mode,
                                 const struct stat* owner, bool as_copy) {
    std::string tmp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        tmp = prefix_for(target, kTempTag) + unique_suffix() + std::to_string(attempt);
        h = create_new(tmp);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return "";
    }
    if (h == INVALID_HANDLE_VALUE) return "";
    if (!fill_and_close(h, bytes)) {
        DeleteFileW(wide(tmp).c_str());
        return "";
    }
    if (!as_copy) return tmp;
    // A copy gets its name only once it is complete, so every ".zvcopy-" file holds a whole text.
    std::string copy;
    for (int attempt = 0; attempt < 100 && copy.empty(); ++attempt) {
        std::string name = prefix_for(target, kCopyTag) + unique_suffix() + std::to_string(attempt);
        if (MoveFileExW(wide(tmp).c_str(), wide(name).c_str(), MOVEFILE_WRITE_THROUGH)) copy = name;
        else if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (copy.empty()) DeleteFileW(wide(tmp).c_str());
    return copy;
}

bool FNFSREPLACEWITHTEMP(const std::string& tmp, const std::string& target) {
    // An existing file is replaced keeping its attributes and access rights; a new name is simply taken.
    std::wstring t = wide(target), from = wide(tmp);
    bool ok = GetFileAttributesW(t.c_str()) != INVALID_FILE_ATTRIBUTES
                  ? ReplaceFileW(t.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                 nullptr) != 0
                  : MoveFileExW(from.c_str(), t.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) DeleteFileW(from.c_str());
    return ok;
}

bool FNFSWRITEINPLACE(const std::string& target, const std::string& bytes) {
    // No truncation first: until the last write the old bytes past the new ones are still there.
    HANDLE h = CreateFileW(wide(target).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = write_all(h, bytes) && SetEndOfFile(h) && FlushFileBuffers(h);
    if (!CloseHandle(h)) ok = false;
    return ok;
}

int FNFSREMOVESTALETEMPS(const std::string& native_target) {
    int removed = 0;
    for (const std::string& p : leftovers(native_target, kTempTag))
        if (DeleteFileW(wide(p).c_str())) ++removed;
    return removed;
}

std::vector<std::string> FNFSINTERRUPTEDCOPIES(const std::string& native_target) {
    std::vector<std::string> kept;
    for (const std::string& p : leftovers(native_target, kCopyTag)) {
        // A copy equal to the file is one whose in-place write finished: nothing is lost by removing it.
        std::string x, y;
        bool same = FNFSREADWHOLEFILE(p, x) && FNFSREADWHOLEFILE(native_target, y) && x == y;
        if (same && DeleteFileW(wide(p).c_str())) continue;
        kept.push_back(p);
    }
    return kept;
}

bool FNFSWRITEFILEATOMIC(const std::string& path, const std::string& bytes, const std::string& tmp_path,
                         const std::string& mode_of) {
    std::string named = slashes(path);
    if (named.empty()) return false;
    // A link stays a link: its target is replaced, from a temporary file in the target's folder.
    std::string target = FNFSRESOLVELINKS(named);
    DWORD attributes = GetFileAttributesW(wide(target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    FNFSREMOVESTALETEMPS(target);
    if (tmp_path.empty()) {
        std::string tmp = FNFSCREATETEMPBESIDE(target, bytes, 0666, nullptr, false);
        return !tmp.empty() && FNFSREPLACEWITHTEMP(tmp, target);
    }
    std::string fixed = slashes(tmp_path);
    if (target != named) fixed = folder_of(target) + "/" + name_of(fixed);
    DeleteFileW(wide(fixed).c_str());
    HANDLE h = create_new(fixed);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION mine;
    bool known = GetFileInformationByHandle(h, &mine) != 0;
    if (!fill_and_close(h, bytes) || !known) {
        DeleteFileW(wide(fixed).c_str());
        return false;
    }
    // Another process may have taken the name meanwhile: rename only the file written here.
    return same_identity(fixed, mine) && FNFSREPLACEWITHTEMP(fixed, target);
}

bool FNFSCREATEEXCLUSIVE(const std::string& native_path) {
    HANDLE h = create_new(native_path);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// One folder per run under the user's temporary folder, created lazily; later calls reuse it while it exists.
static std::string g_private_temp_dir;

std::string FNPRIVATETEMPDIR() {
    if (!g_private_temp_dir.empty() && FNWINDIREXISTS(g_private_temp_dir)) return g_private_temp_dir;
    g_private_temp_dir.clear();
    wchar_t base[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) return "";
    std::string root = slashes(FNWINUTF8(std::wstring(base, n)));
    if (!root.empty() && root.back() == '/') root.pop_back();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string dir = root + "/zunvar-" + unique_suffix() + std::to_string(attempt);
        if (CreateDirectoryW(wide(dir).c_str(), nullptr)) return g_private_temp_dir = dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
    }
    return "";
}

void SUBREMOVEPRIVATETEMPDIR() {
    if (g_private_temp_dir.empty()) return;
    if (RemoveDirectoryW(wide(g_private_temp_dir).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND ||
        GetLastError() == ERROR_PATH_NOT_FOUND)
        g_private_temp_dir.clear();
}
