// Shared set-up of the lexer and parser benchmarks: the shipped keyword lists in a private HOME,
// and generated FreeBASIC sources.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <glib.h>

#include "editor/fb_lexer.h"
#include "project/project_core.h"
#include "shell/zunvar.h"

inline std::string BenchReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Returns the private folder (the caller may put more files there).
inline std::string BenchLoadShippedKeywords() {
    gchar* home = g_dir_make_tmp("zunvar-bench-XXXXXX", nullptr);
    std::string dir = home ? home : "/tmp";
    g_free(home);
    setenv("HOME", dir.c_str(), 1);
    std::string kw = dir + "/.Zunvar/keywords";
    g_mkdir_with_parents(kw.c_str(), 0700);
    for (int g = 0; g < KW_FILE_COUNT; ++g) {
        std::string name = FNFBLEXERGETDICTFILENAME(g);
        FNFSWRITEFILEATOMIC(kw + "/" + name, BenchReadFile(std::string(ZUNVAR_SOURCE_DIR) + "/data/keywords/" + name));
    }
    for (int g = 0; g < KEYWORD_SWITCH_GROUPS; ++g) G_TIDE.KWHIGHLIGHT[g] = G_TIDE.KWAUTOCOMPLETE[g] = true;
    SUBFBLEXERRELOADKEYWORDS();
    return dir;
}

// A module of `lines` lines mixing declarations, procedures and statements (about 30 bytes a line).
inline std::string BenchGenerateSource(int lines, int seed = 0) {
    std::string out;
    out.reserve((size_t)lines * 34);
    int n = seed * 100000;
    int emitted = 0;
    while (emitted < lines) {
        std::string id = std::to_string(n++);
        out += "Type Rec" + id + " Extends Base\n  value As Integer\n  nxt As Rec" + id + " Ptr\n"
               "  Declare Function Get" + id + " (ByVal i As Long) As String\nEnd Type\n"
               "#define LIMIT" + id + " (100 + " + id + ")\n"
               "Function Work" + id + " (ByRef r As Rec" + id + ", n As Integer = 5) As Double\n"
               "  Dim total As Double = 0.5e+2 ' running sum\n"
               "  For i As Integer = 1 To n\n    total += r.value * &HFF\n  Next\n"
               "  Print \"done \"\"" + id + "\"\"\"\n  Return total\nEnd Function\n"
               "Dim Shared g" + id + " As ZString * 32\n";
        emitted += 15;
    }
    return out;
}
