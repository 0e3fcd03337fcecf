/* Reads its standard input to the end and says how it ended. */
#include <windows.h>
#include <stdio.h>

int wmain(void) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == NULL || in == INVALID_HANDLE_VALUE) {
        printf("no stdin\n");
        return 0;
    }
    char buf[256];
    DWORD got = 0, total = 0;
    while (ReadFile(in, buf, sizeof buf, &got, NULL) && got > 0) total += got;
    printf("eof after %lu bytes\n", (unsigned long)total);
    return 0;
}
