/* One line (prefix, text, suffix and a line feed) written to out as UTF-8. */
#pragma once
#include <windows.h>
#include <stdio.h>

static void put(HANDLE out, const wchar_t* prefix, const wchar_t* text, const wchar_t* suffix) {
    wchar_t buf[32768];
    int n = _snwprintf(buf, 32767, L"%ls%ls%ls\n", prefix, text, suffix);
    if (n < 0) return;
    char bytes[98304];
    int len = WideCharToMultiByte(CP_UTF8, 0, buf, n, bytes, sizeof bytes, NULL, NULL);
    DWORD put_count;
    WriteFile(out, bytes, (DWORD)len, &put_count, NULL);
}
