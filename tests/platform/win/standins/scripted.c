/* A compiler or tool stand-in that follows a script (its first argument), one command a line:
   "out HEX" and "err HEX" write the bytes to stdout or stderr, "wait MS" pauses, "exit N" ends. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void put_hex(HANDLE h, const char* hex) {
    char bytes[4096];
    size_t n = 0;
    while (hex[0] && hex[1] && n < sizeof bytes) {
        unsigned v;
        if (sscanf(hex, "%2x", &v) != 1) break;
        bytes[n++] = (char)v;
        hex += 2;
    }
    DWORD put;
    WriteFile(h, bytes, (DWORD)n, &put, NULL);
    FlushFileBuffers(h);
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    FILE* f = _wfopen(argv[1], L"r");
    if (!f) return 2;
    char line[8192];
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        if (!strncmp(line, "out ", 4)) put_hex(GetStdHandle(STD_OUTPUT_HANDLE), line + 4);
        else if (!strncmp(line, "err ", 4)) put_hex(GetStdHandle(STD_ERROR_HANDLE), line + 4);
        else if (!strncmp(line, "wait ", 5)) Sleep((DWORD)atoi(line + 5));
        else if (!strncmp(line, "exit ", 5)) return atoi(line + 5);
    }
    return 0;
}
