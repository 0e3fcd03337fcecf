/* Prints "cwd=" and its working folder, then "NAME=value" for each variable named by an argument
   ("NAME=" when it is not set), UTF-8, one a line. */
#include <windows.h>
#include <stdio.h>

#include "put_line.h"

int wmain(int argc, wchar_t** argv) {
    wchar_t cwd[MAX_PATH], value[32767];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    put(out, L"cwd=", cwd, L"");
    for (int i = 1; i < argc; ++i) {
        if (!GetEnvironmentVariableW(argv[i], value, 32767)) value[0] = 0;
        put(out, argv[i], L"=", value);
    }
    return 0;
}
