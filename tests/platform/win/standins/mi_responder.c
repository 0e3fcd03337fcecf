/* A GDB stand-in that speaks enough MI for the transport: it answers each command line with
   "TOKEN^done" (TAG: before every line once "tag TAG" was sent), "flood N" writes N numbered
   console lines split across writes, "announce PID" writes the thread-group-started notification,
   "-gdb-exit" answers "^exit" and ends. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char g_tag[64] = "";
static HANDLE g_out;

static void put(const char* text, size_t n) {
    DWORD done;
    WriteFile(g_out, text, (DWORD)n, &done, NULL);
}

static void put_line(const char* text) {
    char buf[512];
    int n = snprintf(buf, sizeof buf, "%s%s\r\n", g_tag, text);
    put(buf, (size_t)n);
}

int wmain(void) {
    g_out = GetStdHandle(STD_OUTPUT_HANDLE);
    put_line("=thread-group-added,id=\"i1\"");
    put_line("(gdb) ");
    char line[4096];
    size_t len = 0;
    char c;
    DWORD got;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, NULL) && got == 1) {
        if (c != '\n') {
            if (len + 1 < sizeof line) line[len++] = c;
            continue;
        }
        line[len] = 0;
        len = 0;
        if (!strncmp(line, "tag ", 4)) {
            snprintf(g_tag, sizeof g_tag, "%s:", line + 4);
            put_line("^done");
        } else if (!strncmp(line, "flood ", 6)) {
            int n = atoi(line + 6);
            for (int i = 1; i <= n; ++i) {
                char buf[128];
                int k = snprintf(buf, sizeof buf, "%s~\"line %d\"\r\n", g_tag, i);
                /* Halves in separate writes, so lines cross the reader's chunks. */
                put(buf, (size_t)k / 2);
                put(buf + k / 2, (size_t)k - (size_t)k / 2);
            }
            put_line("^done,flood=\"end\"");
        } else if (!strncmp(line, "announce ", 9)) {
            char buf[128];
            snprintf(buf, sizeof buf, "=thread-group-started,id=\"i1\",pid=\"%s\"", line + 9);
            put_line(buf);
        } else if (!strcmp(line, "-gdb-exit")) {
            put_line("^exit");
            return 0;
        } else {
            char buf[4200];
            size_t t = strspn(line, "0123456789");
            snprintf(buf, sizeof buf, "%.*s^done,echo=\"%s\"", (int)t, line, line + t);
            put_line(buf);
        }
    }
    return 0;
}
