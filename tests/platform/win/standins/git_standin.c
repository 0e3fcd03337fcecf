/* A git stand-in. It reads its words as the C run time splits its command line (as git does) and acts
   on each in turn: "out=TEXT" and "err=TEXT" write the text and a line feed to stdout or stderr,
   "hex=HEX" writes the bytes to stdout, "cwd" prints "cwd=" and the current folder, "-F FILE" prints
   "message=" and the file's bytes, "exit=N" sets the exit code; any other word is printed as "[word]". */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "put_line.h"

static void put_bytes(HANDLE h, const char* bytes, DWORD n) {
    DWORD done;
    WriteFile(h, bytes, n, &done, NULL);
    FlushFileBuffers(h);
}

static void put_hex(HANDLE h, const wchar_t* hex) {
    char bytes[4096];
    DWORD n = 0;
    while (hex[0] && hex[1] && n < sizeof bytes) {
        unsigned v;
        if (swscanf(hex, L"%2x", &v) != 1) break;
        bytes[n++] = (char)v;
        hex += 2;
    }
    put_bytes(h, bytes, n);
}

static void put_file(HANDLE out, const wchar_t* name) {
    HANDLE f = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (f == INVALID_HANDLE_VALUE) {
        put(out, L"message=", L"(missing)", L"");
        return;
    }
    put_bytes(out, "message=", 8);
    char buf[4096];
    DWORD got;
    while (ReadFile(f, buf, sizeof buf, &got, NULL) && got > 0) put_bytes(out, buf, got);
    put_bytes(out, "\n", 1);
    CloseHandle(f);
}

int wmain(int argc, wchar_t** argv) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
    int code = 0;
    for (int i = 1; i < argc; ++i) {
        const wchar_t* w = argv[i];
        if (!wcsncmp(w, L"out=", 4)) put(out, L"", w + 4, L"");
        else if (!wcsncmp(w, L"err=", 4)) put(err, L"", w + 4, L"");
        else if (!wcsncmp(w, L"hex=", 4)) put_hex(out, w + 4);
        else if (!wcsncmp(w, L"exit=", 5)) code = _wtoi(w + 5);
        else if (!wcscmp(w, L"cwd")) {
            wchar_t cwd[MAX_PATH];
            GetCurrentDirectoryW(MAX_PATH, cwd);
            put(out, L"cwd=", cwd, L"");
        } else if (!wcscmp(w, L"-F") && i + 1 < argc) put_file(out, argv[++i]);
        else put(out, L"[", w, L"]");
    }
    return code;
}
