// A small keyword dictionary for the fuzz targets, written once into a private HOME. Called from
// LLVMFuzzerInitialize, while the process has a single thread (setenv races every getenv).
#pragma once
#include <cstdlib>
#include <string>

#include <glib.h>

#include "editor/fb_lexer.h"
#include "project/project_core.h"
#include "shell/zunvar.h"

inline void FuzzLoadKeywords() {
    static bool done = false;
    if (done) return;
    done = true;
    gchar* home = g_dir_make_tmp("zunvar-fuzz-XXXXXX", nullptr);
    if (!home) return;
    setenv("HOME", home, 1);
    std::string dir = std::string(home) + "/.Zunvar/keywords";
    g_mkdir_with_parents(dir.c_str(), 0700);
    g_free(home);
    const char* groups[] = {
        "#define #include defined",
        "Integer Long String ZString WString Ptr Pointer Const Unsigned Any Double Byte Object",
        "Dim ReDim Shared Common Static Extern Sub Function Property Constructor Destructor Operator End Type Union "
        "Enum Explicit Namespace Scope Do Loop While Wend For Next With Const As ByVal ByRef Declare Private Public "
        "Protected Alias Lib Export Overload Override Abstract Virtual Cdecl StdCall Pascal Naked Extends Asm Preserve "
        "Field Rem Print Once",
        "", "", ""};
    for (int g = 0; g < KW_FILE_COUNT; ++g)
        FNFSWRITEFILEATOMIC(dir + "/" + FNFBLEXERGETDICTFILENAME(g), g < KW_FB_GROUPS ? groups[g] : "");
    for (int g = 0; g < KEYWORD_SWITCH_GROUPS; ++g) G_TIDE.KWHIGHLIGHT[g] = G_TIDE.KWAUTOCOMPLETE[g] = true;
    SUBFBLEXERRELOADKEYWORDS();
}
