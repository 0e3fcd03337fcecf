/* Prints each argument it was given as "[word]" (UTF-8), one a line, as CommandLineToArgvW splits the
   command line. With ECHO_OUT set, writes there instead (with "cwd=" and "path=" lines first). */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

#include "put_line.h"

int wmain(void) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    wchar_t file[MAX_PATH];
    if (GetEnvironmentVariableW(L"ECHO_OUT", file, MAX_PATH)) {
        out = CreateFileW(file, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        wchar_t cwd[MAX_PATH], path[32767];
        GetCurrentDirectoryW(MAX_PATH, cwd);
        if (!GetEnvironmentVariableW(L"PATH", path, 32767)) path[0] = 0;
        put(out, L"cwd=", cwd, L"");
        put(out, L"path=", path, L"");
    }
    for (int i = 1; i < argc; ++i) put(out, L"[", argv[i], L"]");
    if (out != GetStdHandle(STD_OUTPUT_HANDLE)) CloseHandle(out);
    return 0;
}
