// Shared set-up of the lexer and parser benchmarks: the shipped keyword lists in a private HOME,
// and generated FreeBASIC sources.
#pragma once
#include <cstdio>
#include <cstdint>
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

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when missing.
inline long BenchStatusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    size_t n = std::char_traits<char>::length(key);
    while (std::getline(f, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return atol(line.c_str() + n + 1);
    return -1;
}

// Generated FreeBASIC that looks like real headers and programs: a small deterministic random
// source picks among the shapes real code has, so no two blocks are quite alike.
struct TBENCHRAND {
    uint32_t STATE;
    uint32_t Next() {
        STATE = STATE * 1664525u + 1013904223u;
        return STATE >> 8;
    }
    int Below(int n) { return (int)(Next() % (uint32_t)n); }
};

inline const char* BenchTypeName(TBENCHRAND& r) {
    static const char* const kTypes[] = {"Integer",   "Long",    "UInteger", "ULong",  "Short",  "UByte",
                                         "Double",    "Single",  "String",   "ZString Ptr", "Any Ptr",
                                         "LongInt",   "Boolean", "WString Ptr", "Byte Ptr", "HWND"};
    return kTypes[r.Below(16)];
}

// A header of about `bytes` bytes: comments, #defines, #ifdef blocks, Extern blocks, nested Types
// with Unions, Enums, type aliases and Declares with many parameters.
inline std::string BenchGenerateHeader(int n, size_t bytes) {
    TBENCHRAND r{(uint32_t)n * 2654435761u + 17u};
    std::string p = "H" + std::to_string(n) + "_";
    std::string out;
    out.reserve(bytes + 4096);
    out += "'' " + p + " bindings: generated for the indexing benchmarks\n''\n'' Do not edit.\n\n";
    out += "#pragma once\n#ifndef __" + p + "BI__\n#define __" + p + "BI__\n\n#inclib \"" + p + "lib\"\n\n";
    out += "Extern \"C\"\n\n";
    int k = 0;
    while (out.size() < bytes) {
        std::string id = p + std::to_string(k++);
        switch (r.Below(8)) {
            case 0: {
                out += "/' " + id + ": a block comment that runs over\n   several lines, as licences and notes do '/\n";
                int defs = 3 + r.Below(12);
                for (int i = 0; i < defs; ++i)
                    out += "#define " + id + "_FLAG" + std::to_string(i) + " &h" + std::to_string(1 << (i % 16)) +
                           (i % 3 == 0 ? "  '' bit flag\n" : "\n");
                out += "#define " + id + "_MACRO(a, b) ((a) * (b) + " + std::to_string(k) + ")\n\n";
                break;
            }
            case 1: {
                out += "Type " + id + "_\n";
                int fields = 3 + r.Below(10);
                for (int i = 0; i < fields; ++i)
                    out += "\t" + std::string(i % 4 == 0 ? "as " : "") + (i % 4 == 0 ? BenchTypeName(r) : "") +
                           (i % 4 == 0 ? " f" + std::to_string(i) + ", g" + std::to_string(i) + "\n"
                                       : "\tfield" + std::to_string(i) + " as " + BenchTypeName(r) + "\n");
                out += "\tUnion\n\t\tlParam As Long\n\t\tType\n\t\t\tlo As UShort\n\t\t\thi As UShort\n\t\tEnd Type\n"
                       "\t\tpData As Any Ptr\n\tEnd Union\n";
                out += "\tnext_ As " + id + "_ Ptr\n\tbuffer(0 To 255) As UByte\nEnd Type\n\n";
                out += "Type " + id + " As " + id + "_\nType P" + id + " As " + id + "_ Ptr\n\n";
                break;
            }
            case 2: {
                out += "Enum " + id + "_KIND\n";
                int items = 4 + r.Below(20);
                for (int i = 0; i < items; ++i)
                    out += "\t" + id + "_K" + std::to_string(i) + (i % 5 == 0 ? " = " + std::to_string(i * 16) : "") +
                           (i + 1 < items ? "\n" : "\n");
                out += "End Enum\n\n";
                break;
            }
            case 3: {
                out += "Union " + id + "_VALUE\n\tAs Integer i\n\tAs Double d\n\ts As ZString Ptr\n"
                       "\tType\n\t\tx As Single\n\t\ty As Single\n\tEnd Type\nEnd Union\n\n";
                break;
            }
            case 4:
            case 5:
            case 6: {
                int decls = 2 + r.Below(6);
                for (int d = 0; d < decls; ++d) {
                    bool fn = r.Below(3) != 0;
                    out += std::string("Declare ") + (fn ? "Function " : "Sub ") + id + "_Call" + std::to_string(d) +
                           " Alias \"" + id + "_call" + std::to_string(d) + "\" (";
                    int params = 1 + r.Below(9);
                    for (int i = 0; i < params; ++i) {
                        if (i) out += i % 3 == 0 ? ", _\n\t\t" : ", ";
                        out += std::string(i % 2 ? "ByVal " : "ByRef ") + "arg" + std::to_string(i) + " As " +
                               (i == 0 ? "Const " : "") + BenchTypeName(r);
                    }
                    out += fn ? std::string(") As ") + BenchTypeName(r) + "\n" : ")\n";
                }
                out += "\n";
                break;
            }
            default: {
                out += "#ifdef __FB_64BIT__\n\tConst " + id + "_SIZE = 64\n\tType " + id +
                       "_INT As LongInt\n#else\n\tConst " + id + "_SIZE = 32\n\tType " + id +
                       "_INT As Long\n#endif\n";
                out += "Dim Shared " + id + "_default As " + BenchTypeName(r) + "\n\n";
                break;
            }
        }
    }
    out += "End Extern\n\n#endif\n";
    return out;
}

// A program of about `lines` lines: Types with methods, Subs and Functions with many Dims, loops,
// Select Case blocks, comments and string literals.
inline std::string BenchGenerateSource(int lines, int seed = 0) {
    TBENCHRAND r{(uint32_t)seed * 40503u + 7u};
    std::string out;
    out.reserve((size_t)lines * 30);
    out += "' Generated program for the lexer and parser benchmarks\n#include once \"crt.bi\"\n\n";
    int n = seed * 100000;
    int emitted = 3;
    while (emitted < lines) {
        std::string id = std::to_string(n++);
        if (r.Below(6) == 0) {
            out += "Type Rec" + id + " Extends Object\n  value As Integer\n  label As String\n  nxt As Rec" + id +
                   " Ptr\n  Declare Constructor (ByVal v As Integer = 0)\n  Declare Function Get" + id +
                   " (ByVal i As Long) As String\n  Declare Property Size () As Integer\nEnd Type\n\n";
            emitted += 9;
        }
        bool fn = r.Below(2) == 0;
        out += std::string(fn ? "Function" : "Sub") + " Work" + id + " (ByRef text As String, ByVal count As Integer";
        if (r.Below(2)) out += ", ByVal scale As Double = 1.0";
        out += fn ? ") As Double\n" : ")\n";
        out += "  ' " + std::string(r.Below(2) ? "walks the entries and sums them" : "keeps a running total") + "\n";
        int dims = 1 + r.Below(5);
        for (int i = 0; i < dims; ++i)
            out += "  Dim " + std::string(i % 2 ? "As " + std::string(BenchTypeName(r)) + " v" + std::to_string(i)
                                                : "v" + std::to_string(i) + " As " + BenchTypeName(r)) +
                   (i % 3 == 0 ? " = 0\n" : "\n");
        out += "  Dim total As Double = 0.5e+2\n  For i As Integer = 1 To count\n"
               "    If Mid(text, i, 1) = \",\" Then\n      total += i * &HFF\n    Else\n      total -= 1\n"
               "    End If\n  Next\n";
        emitted += dims + 10;
        if (r.Below(3) == 0) {
            out += "  Select Case count\n  Case 0\n    Print \"none \"\"" + id + "\"\"\"\n  Case 1 To 9\n"
                   "    Print \"few\"\n  Case Else\n    Print \"many\"; count\n  End Select\n";
            emitted += 8;
        }
        if (r.Below(4) == 0) {
            out += "  Do While total > 0\n    total /= 2\n  Loop\n";
            emitted += 3;
        }
        out += fn ? "  Return total\nEnd Function\n\n" : "End Sub\n\n";
        emitted += 3;
        if (r.Below(3) == 0) {
            out += "Dim Shared g" + id + " As ZString * 32\nConst LIMIT" + id + " = 100 + " + id + "\n";
            emitted += 2;
        }
    }
    return out;
}
