/* "sleeper child": starts a second sleeper (which inherits its output), prints "child PID", sleeps.
   "sleeper": prints "sleeping PID" and sleeps. Either way for at most 60 seconds. */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && wcscmp(argv[1], L"child") == 0) {
        wchar_t self[MAX_PATH], cmd[MAX_PATH + 8];
        GetModuleFileNameW(NULL, self, MAX_PATH);
        _snwprintf(cmd, MAX_PATH + 8, L"\"%ls\"", self);
        STARTUPINFOW si = {sizeof si};
        PROCESS_INFORMATION pi;
        if (!CreateProcessW(NULL, cmd, NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) return 3;
        printf("child %lu\n", (unsigned long)pi.dwProcessId);
    } else {
        printf("sleeping %lu\n", (unsigned long)GetCurrentProcessId());
    }
    fflush(stdout);
    Sleep(60000);
    return 0;
}
