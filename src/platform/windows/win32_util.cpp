// Hooks, wide strings, the environment, files and process starts.
#include <mutex>
#include <thread>

#include "platform/windows/win32_private.h"
#include "platform/windows/win_portable.h"

namespace {
// An unset hook is tested for before it is called, so the helpers here also work before
// SUBWINSETHOOKS has run: text stays English and posted work is dropped.
TWINHOOKS g_hooks;
}

void SUBWINSETHOOKS(const TWINHOOKS& hooks) { g_hooks = hooks; }

const TWINHOOKS& win32_private::hooks() { return g_hooks; }

void win32_private::post(std::function<void()> fn) {
    if (g_hooks.POST) g_hooks.POST(std::move(fn));
}

void win32_private::log_later(const std::string& line) {
    // The line is captured by value because the closure may run after the caller has returned. LOG
    // is looked up when it runs, not when it is posted.
    post([line] {
        if (g_hooks.LOG) g_hooks.LOG(line);
    });
}

std::string FNWINTEXTFMT1(const char* key, const char* english, const std::string& arg) {
    std::string t = g_hooks.LANGTEXT ? g_hooks.LANGTEXT(key, english) : english;
    // Only the first %1 is replaced, and the inserted text is not searched again, so an argument
    // that itself contains %1 stays as it is. A translation without %1 comes back unchanged.
    size_t at = t.find("%1");
    if (at != std::string::npos) t.replace(at, 2, arg);
    return t;
}

// ---------------------------------------------------------------------------
// Strings and the environment

std::wstring FNWINWIDE(const std::string& utf8) {
    if (utf8.empty()) return L"";
    // The first call measures and the second fills. The length is passed explicitly, so no closing
    // zero is counted in n.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
    std::wstring w((size_t)(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &w[0], n);
    return w;
}

std::string FNWINUTF8(const std::wstring& wide) {
    if (wide.empty()) return "";
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
    std::string s((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), &s[0], n, nullptr, nullptr);
    return s;
}

std::string FNWINGETENV(const char* name) {
    std::wstring wname = FNWINWIDE(name);
    DWORD need = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (need == 0) return "";
    std::wstring v(need, L'\0');
    DWORD got = GetEnvironmentVariableW(wname.c_str(), &v[0], need);
    // The sizing call counts the closing zero, the filling call does not: for "abc" need is 4 and
    // got is 3. If the value grew between the calls, got is not below need and the result is
    // empty.
    v.resize(got < need ? got : 0);
    return FNWINUTF8(v);
}

std::string FNWINCURRENTDIR() {
    DWORD need = GetCurrentDirectoryW(0, nullptr);
    if (need == 0) return "";
    std::wstring v(need, L'\0');
    DWORD got = GetCurrentDirectoryW(need, &v[0]);
    v.resize(got < need ? got : 0);
    return FNWINUTF8(v);
}

std::string FNWINDECODEOEMOUTPUT(const std::string& bytes) {
    if (bytes.empty()) return "";
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    // The UTF-8 test must come before the code page conversion, which would turn valid UTF-8
    // letters into wrong ones. list_raw_line passes single lines, so the choice is made for each
    // line separately.
    if (FNWINISVALIDUTF8(bytes)) return bytes;
    int n = MultiByteToWideChar(866, 0, bytes.data(), (int)bytes.size(), nullptr, 0);
    if (n <= 0) return bytes;
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(866, 0, bytes.data(), (int)bytes.size(), &w[0], n);
    return FNWINUTF8(w);
}

// ---------------------------------------------------------------------------
// Files

static bool attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    if (path.empty()) return false;
    return GetFileAttributesExW(FNWINWIDE(FNWINBACKSLASHES(path)).c_str(), GetFileExInfoStandard, &data) != 0;
}

bool FNWINFILEEXISTS(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    return attributes(path, d) && !(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FNWINDIREXISTS(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    return attributes(path, d) && (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FNWINREMOVEFILE(const std::string& path) { return DeleteFileW(FNWINWIDE(FNWINBACKSLASHES(path)).c_str()) != 0; }

bool FNWINMAKEDIRS(const std::string& path) {
    std::string p = FNWINBACKSLASHES(path);
    while (p.size() > 1 && p.back() == '\\') p.pop_back();
    if (p.empty() || FNWINDIREXISTS(p)) return !p.empty();
    size_t cut = p.rfind('\\');
    // A parent that is a drive ("C:") or nothing needs no making.
    if (cut != std::string::npos && cut > 0 && !(cut == 2 && p[1] == ':')) FNWINMAKEDIRS(p.substr(0, cut));
    // The result of making the parent is not checked, since a missing parent makes this call fail
    // too. The error test accepts a folder that appeared after the check above.
    return CreateDirectoryW(FNWINWIDE(p).c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

static std::string trim_blanks(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

int64_t FNGETFILEDISKTIMESTAMP(const std::string& path) {
    std::string p = trim_blanks(path);
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (p.empty() || !attributes(p, d) || (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    int64_t t = (int64_t)(((uint64_t)d.ftLastWriteTime.dwHighDateTime << 32) | d.ftLastWriteTime.dwLowDateTime);
    // Zero is kept for "no such file", so a real stamp of zero is reported as 1.
    return t == 0 ? 1 : t;
}

double FNWINFILELOCALDAYS(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!attributes(path, d)) return 0.0;
    // The zone's offset at that moment, from whole milliseconds; the stamp itself keeps its 100 ns units.
    SYSTEMTIME utc, local;
    FILETIME utc_ms, local_ms;
    if (!FileTimeToSystemTime(&d.ftLastWriteTime, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
        !SystemTimeToFileTime(&utc, &utc_ms) || !SystemTimeToFileTime(&local, &local_ms))
        return 0.0;
    auto units = [](const FILETIME& f) { return (int64_t)(((uint64_t)f.dwHighDateTime << 32) | f.dwLowDateTime); };
    // Both converted times lost the same fraction of a millisecond, so their difference is the
    // pure zone offset. Three hours ahead of UTC adds 108,000,000,000 units, or 0.125 day.
    int64_t t = units(d.ftLastWriteTime) + units(local_ms) - units(utc_ms);
    return (double)t / 864000000000.0 - 109205.0;  // 100 ns units since 1601-01-01; days from 1899-12-30
}

void SUBWAITFORFILE(const std::string& path) {
    // Polls every 20 ms for about two seconds and then returns without a result; callers go on
    // either way and meet a missing file in their next step.
    ULONGLONG start = GetTickCount64();
    while (!FNWINFILEEXISTS(path) && GetTickCount64() - start <= 2000) Sleep(20);
}

// ---------------------------------------------------------------------------
// Pipes and process starts

void win32_private::close_handle(HANDLE& h) {
    if (h) CloseHandle(h);
    // Nulling the caller's variable makes a second close harmless, which lets error paths close
    // ends that start_piped_process has already closed.
    h = nullptr;
}

bool win32_private::make_pipe(HANDLE& read_end, HANDLE& write_end, EPARENTEND parent_end) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    read_end = write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &sa, 0)) return false;
    HANDLE parent = parent_end == PARENT_READS ? read_end : write_end;
    // Without this the child would inherit the parent's end too; a child holding the writing end
    // of its own stdin would never read end of file.
    if (SetHandleInformation(parent, HANDLE_FLAG_INHERIT, 0)) return true;
    close_handle(read_end);
    close_handle(write_end);
    return false;
}

bool win32_private::start_process(const TSTART& s, PROCESS_INFORMATION& pi, DWORD* error) {
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    if (s.STDHANDLES) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = s.STDIN;
        si.hStdOutput = s.STDOUT;
        si.hStdError = s.STDERR;
    }
    ZeroMemory(&pi, sizeof pi);
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring cmd = FNWINWIDE(s.COMMANDLINE);
    std::wstring dir = FNWINWIDE(FNWINBACKSLASHES(s.WORKDIR));
    std::wstring program = FNWINWIDE(FNWINBACKSLASHES(s.PROGRAM));
    DWORD flags = s.FLAGS | (s.ENVIRONMENT ? CREATE_UNICODE_ENVIRONMENT : 0);
    // The block is borrowed, so the caller's string must live until this function returns, as env
    // does in run_direct.
    void* env = s.ENVIRONMENT ? (void*)s.ENVIRONMENT->c_str() : nullptr;
    BOOL ok = CreateProcessW(program.empty() ? nullptr : program.c_str(), &cmd[0], nullptr, nullptr, s.INHERIT, flags,
                             env, dir.empty() ? nullptr : dir.c_str(), &si, &pi);
    // The code is read at once, before another call can replace it. On success *error is left
    // untouched.
    if (!ok && error) *error = GetLastError();
    return ok != 0;
}

bool win32_private::start_piped_process(TSTART& s, HANDLE& in_rd, HANDLE& out_wr, PROCESS_INFORMATION& pi) {
    s.STDHANDLES = true;
    s.STDIN = in_rd;
    s.STDOUT = s.STDERR = out_wr;
    s.INHERIT = true;
    // Flags the caller set are overwritten here, as are the stream fields; the command line,
    // folder and environment are kept.
    s.FLAGS = CREATE_NO_WINDOW;
    bool started = start_process(s, pi);
    // While this process holds a writing end, the pipe cannot end and read_pipe_chunks would never
    // finish. After this, s still carries the closed handle values, so it must not be started
    // again.
    close_handle(out_wr);
    close_handle(in_rd);
    return started;
}

static std::vector<std::wstring> environment_entries() {
    std::vector<std::wstring> entries;
    wchar_t* all = GetEnvironmentStringsW();
    for (const wchar_t* p = all; p && *p; p += wcslen(p) + 1) entries.emplace_back(p);
    if (all) FreeEnvironmentStringsW(all);
    return entries;
}

static std::wstring environment_block(const std::vector<std::wstring>& entries) {
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    // An empty string ends the block: A=1 and B=2 become A=1, zero, B=2, zero, zero.
    block += L'\0';
    return block;
}

// Index of the entry "name=...", in any case; -1 when there is none.
static intptr_t environment_find(const std::vector<std::wstring>& entries, const std::wstring& name) {
    // The "=" must stand right after the name, so a search for PATH passes over PATHEXT, which has
    // an E there.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].size() > name.size() && entries[i][name.size()] == L'=' &&
            _wcsnicmp(entries[i].c_str(), name.c_str(), name.size()) == 0)
            return (intptr_t)i;
    return -1;
}

std::wstring win32_private::environment_with_path_prefix(const std::string& prefix) {
    std::vector<std::wstring> entries = environment_entries();
    std::wstring wprefix = FNWINWIDE(prefix);
    intptr_t i = environment_find(entries, L"PATH");
    // The 5 is the length of "PATH=" in any spelling: Path=C:\W with the prefix D:\T becomes
    // Path=D:\T;C:\W.
    if (i < 0) entries.push_back(L"PATH=" + wprefix);
    else entries[(size_t)i] = entries[(size_t)i].substr(0, 5) + wprefix + L";" + entries[(size_t)i].substr(5);
    return environment_block(entries);
}

std::wstring win32_private::environment_with_variables(
    const std::vector<std::pair<std::string, std::string>>& variables) {
    std::vector<std::wstring> entries = environment_entries();
    for (const auto& [name, value] : variables) {
        std::wstring wname = FNWINWIDE(name);
        // Entries added by earlier pairs are searched too, so the last of several pairs with one
        // name wins.
        intptr_t i = environment_find(entries, wname);
        std::wstring entry = wname + L"=" + FNWINWIDE(value);
        if (i < 0) entries.push_back(entry);
        else entries[(size_t)i] = entry;
    }
    return environment_block(entries);
}

void win32_private::read_pipe_chunks(HANDLE pipe, HANDLE process, const std::function<void()>& idle,
                                     const std::function<bool()>& give_up,
                                     const std::function<void(const std::string&)>& chunk) {
    char buf[1024 + 1];
    for (;;) {
        DWORD avail = 0;
        // Peeking first keeps ReadFile from blocking, so idle and give_up get their turns. Once
        // the writers are gone and the pipe is empty, the peek fails, the loop ends and ReadFile
        // reports the end. Waiting bytes are delivered before give_up is asked.
        while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr) && avail == 0) {
            if (give_up && give_up()) return;
            if (idle) idle();
            WaitForSingleObject(process, 10);
        }
        DWORD got = 0;
        if (!ReadFile(pipe, buf, 1024, &got, nullptr) || got == 0) return;
        buf[got] = '\0';
        chunk(FNWINCUTATZERO(buf, got));
    }
}

bool FNWAITCHILDEXITOK(void* process) {
    if (!process) return false;
    WaitForSingleObject((HANDLE)process, INFINITE);
    // Starts as a failure, and the wait comes first so that the code read is the final one. The
    // handle stays the caller's to close.
    DWORD code = 1;
    return GetExitCodeProcess((HANDLE)process, &code) && code == 0;
}
