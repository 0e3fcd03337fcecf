// File operations the owners do with POSIX calls elsewhere: open, rename without replacing, folder identity,
// the program's own folder, plug-in libraries. Names are UTF-8 and go to the wide calls.
#include <fcntl.h>
#include <io.h>

#include "platform/windows/win32_private.h"
#include "platform/windows/win_portable.h"

int FNWINOPENFILE(const std::string& path, int flags, int mode) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    return _wopen(FNWINWIDE(FNWINBACKSLASHES(path)).c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}

bool FNWINRENAMENOREPLACE(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return false;
    // Without MOVEFILE_REPLACE_EXISTING a taken name (a file or a folder) fails the move; a name that
    // differs in case only is the same file, which the move renames.
    return MoveFileExW(FNWINWIDE(FNWINBACKSLASHES(from)).c_str(), FNWINWIDE(FNWINBACKSLASHES(to)).c_str(), 0) != 0;
}

bool FNWINFILEIDENTITY(const std::string& path, uint64_t& volume, uint64_t& index) {
    // Folders open only with backup semantics; nothing is read or written.
    HANDLE h = CreateFileW(FNWINWIDE(FNWINBACKSLASHES(path)).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return false;
    volume = info.dwVolumeSerialNumber;
    index = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return true;
}

std::string FNWINEXEDIR() {
    // The buffer grows until the whole name fits: a long path is not cut at MAX_PATH.
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, &buf[0], (DWORD)buf.size());
        if (n == 0) return ".";
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    std::string p = FNWINUTF8(buf);
    for (char& c : p)
        if (c == '\\') c = '/';
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 2 && p[1] == ':' ? p.substr(0, 3) : p.substr(0, slash);
}

void* FNWINLOADLIBRARY(const std::string& path) {
    // A library that cannot load is a failed load, never a system message box; its own dependencies are
    // looked for beside it first.
    DWORD old_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
    HMODULE lib = LoadLibraryExW(FNWINWIDE(FNWINBACKSLASHES(path)).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetThreadErrorMode(old_mode, nullptr);
    return (void*)lib;
}

void* FNWINLIBRARYSYMBOL(void* library, const char* name) {
    return library ? (void*)GetProcAddress((HMODULE)library, name) : nullptr;
}

void SUBWINFREELIBRARY(void* library) {
    if (library) FreeLibrary((HMODULE)library);
}

bool FNWINMAPFILE(const std::string& path, const void*& base, size_t& size) {
    base = nullptr;
    size = 0;
    HANDLE file = CreateFileW(FNWINWIDE(FNWINBACKSLASHES(path)).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // A folder does not open here: only backup semantics would open it.
    LARGE_INTEGER length;
    bool ok = GetFileSizeEx(file, &length) != 0;
    // An empty file cannot be mapped and needs no view.
    if (ok && length.QuadPart > 0) {
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        // The view keeps the mapping and the file open by itself.
        base = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
        if (mapping) CloseHandle(mapping);
        ok = base != nullptr;
        if (ok) size = (size_t)length.QuadPart;
    }
    CloseHandle(file);
    return ok;
}

void SUBWINUNMAPFILE(const void* base) {
    if (base) UnmapViewOfFile(base);
}
