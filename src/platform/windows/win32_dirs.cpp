// Folder listing, file status, single folders and final paths by UTF-8 names through the wide calls.
#include "platform/windows/win32_private.h"
#include "platform/windows/win_portable.h"

namespace {

// Callers test for an empty path before coming here; FNWINLISTDIR depends on that, since it reads
// the last character of the result.
std::wstring wide_path(const std::string& path) { return FNWINWIDE(FNWINBACKSLASHES(path)); }

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
// High 1 and low 5 give 4294967301.
int64_t file_time(const FILETIME& t) { return (int64_t)(((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime); }

}  // namespace

// Names are appended in the order the file system gives them. The list is not cleared first, and
// names found before a failure stay in it.
bool FNWINLISTDIR(const std::string& path, std::vector<std::string>& names) {
    if (path.empty()) return false;
    std::wstring pattern = wide_path(path);
    if (pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(FNWINUTF8(name));
    } while (FindNextFileW(h, &data));
    // The loop ends alike at the last entry and on an error, so the error code tells them apart.
    // It is read before FindClose, which could change it.
    bool ok = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    return ok;
}

bool FNWINFILESTATUS(const std::string& path, bool follow, TWINFILESTATUS& status) {
    status = TWINFILESTATUS{};
    if (path.empty()) return false;
    // This query reads the entry itself without opening its target, so a link shows its own
    // attributes, size and time.
    if (!follow) {
        WIN32_FILE_ATTRIBUTE_DATA d;
        if (!GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &d)) return false;
        status.ISLINK = (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        status.ISDIR = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        status.SIZE = (int64_t)(((uint64_t)d.nFileSizeHigh << 32) | d.nFileSizeLow);
        status.WRITETIME = file_time(d.ftLastWriteTime);
        return true;
    }
    // Opening the name follows links; folders open only with backup semantics. Nothing is read or written.
    HANDLE h = CreateFileW(wide_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return false;
    status.ISDIR = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.SIZE = (int64_t)(((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow);
    status.WRITETIME = file_time(info.ftLastWriteTime);
    status.VOLUME = info.dwVolumeSerialNumber;
    status.INDEX = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return true;
}

bool FNWINMAKEDIR(const std::string& path) {
    return !path.empty() && CreateDirectoryW(wide_path(path).c_str(), nullptr) != 0;
}

bool FNWINREMOVEDIR(const std::string& path) {
    return !path.empty() && RemoveDirectoryW(wide_path(path).c_str()) != 0;
}

std::string FNWINREALPATH(const std::string& path) {
    if (path.empty()) return "";
    HANDLE h = CreateFileW(wide_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    std::wstring buf(32768, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, &buf[0], (DWORD)buf.size(), FILE_NAME_NORMALIZED);
    CloseHandle(h);
    // On success the count leaves out the terminating null; for a short buffer it is the size
    // needed, so the buffer then holds no usable name.
    if (n == 0 || n >= buf.size()) return "";
    buf.resize(n);
    // The UNC prefix is tested first because the shorter one matches it too. \\?\UNC\srv\share
    // ends as //srv/share, and \\?\C:\a as C:/a.
    if (buf.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        buf = L"\\\\" + buf.substr(8);
    else if (buf.compare(0, 4, L"\\\\?\\") == 0)
        buf = buf.substr(4);
    std::string out = FNWINUTF8(buf);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

bool FNWINACPTOUTF8(const std::string& bytes, std::string& out) {
    out.clear();
    if (bytes.empty()) return true;
    // The first call only measures. Bytes invalid in the code page make it fail instead of being
    // replaced, and out then stays empty.
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), (int)bytes.size(), nullptr, 0);
    if (n <= 0) return false;
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), (int)bytes.size(), &w[0], n);
    out = FNWINUTF8(w);
    return true;
}
