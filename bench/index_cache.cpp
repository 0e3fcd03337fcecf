// Indexes a generated header tree cold and warm, and measures how long key presses wait meanwhile.
// Reports each figure beside a baseline measured in the same run: reading the same files.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <gtk/gtk.h>

#include "codeintel/fb_intellisense.h"
#include "editor/fb_lexer.h"
#include "editor/sci_compat.h"
#include "shell/zunvar.h"

using Clock = std::chrono::steady_clock;

static double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

static std::string make_header(int n) {
    std::string s;
    for (int i = 0; i < 400; ++i) {
        std::string t = "T" + std::to_string(n) + "_" + std::to_string(i);
        s += "Type " + t + "\n  x As Integer\n  y As Double\n  name As String\nEnd Type\n";
        s += "Declare Function Make" + t + "(ByVal a As Integer, ByRef b As " + t + ") As " + t + " Ptr\n";
        s += "Const K" + t + " = " + std::to_string(i) + "\n";
        s += "Enum E" + t + "\n  A" + t + "\n  B" + t + " = 5\nEnd Enum\n";
    }
    return s;
}

static void wait_workers() {
    while (FNISWORKERSBUSY()) {
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int main(int argc, char** argv) {
    gchar* tmp = g_dir_make_tmp("zunvar-bench-XXXXXX", nullptr);
    std::string root = tmp;
    g_free(tmp);
    setenv("HOME", root.c_str(), 1);
    bool display = gtk_init_check(&argc, &argv);

    std::string kw = root + "/.Zunvar/keywords";
    g_mkdir_with_parents(kw.c_str(), 0755);
    for (int g = 0; g < KW_FILE_COUNT; ++g) {
        std::string name = FNFBLEXERGETDICTFILENAME(g);
        std::ifstream in(std::string(ZUNVAR_SOURCE_DIR) + "/data/keywords/" + name, std::ios::binary);
        std::ofstream(kw + "/" + name, std::ios::binary) << in.rdbuf();
    }
    for (bool& on : G_TIDE.KWHIGHLIGHT) on = true;

    std::string inc = root + "/fb/inc", proj = root + "/proj";
    g_mkdir_with_parents(inc.c_str(), 0755);
    g_mkdir_with_parents((root + "/fb/bin").c_str(), 0755);
    g_mkdir_with_parents(proj.c_str(), 0755);
    std::ofstream(root + "/fb/bin/fbc") << "#!/bin/sh\n";
    G_TIDE.COMPILERPATH1 = root + "/fb/bin/fbc";
    std::string main_src;
    size_t bytes = 0;
    for (int n = 0; bytes < 30u * 1024 * 1024; ++n) {
        std::string h = make_header(n);
        bytes += h.size();
        std::ofstream(inc + "/h" + std::to_string(n) + ".bi") << h;
        main_src += "#include \"h" + std::to_string(n) + ".bi\"\n";
    }
    std::ofstream(proj + "/main.bas") << main_src;
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = proj;
    G_TIDE.PROJITEMS = {TPROJECTITEM{proj + "/main.bas", PROJITEM_MODULE}};
    G_TIDE.PROJITEMCOUNT = 1;

    auto t0 = Clock::now();
    for (int n = 0; ; ++n) {
        std::ifstream f(inc + "/h" + std::to_string(n) + ".bi", std::ios::binary);
        if (!f) break;
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    double read_s = seconds_since(t0);

    SUBINTELLISENSEINIT();
    GtkWidget* sci = display ? scintilla_new() : nullptr;
    double worst_ms = 0;
    t0 = Clock::now();
    SUBINTELLISENSEREBUILDPROJECTASYNC();
    while (FNISWORKERSBUSY()) {
        if (sci) {
            auto k = Clock::now();
            scintilla_send_message(SCINTILLA(sci), SCI_ADDTEXT, 1, (sptr_t) "x");
            while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
            worst_ms = std::max(worst_ms, seconds_since(k) * 1000.0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    double cold_s = seconds_since(t0);
    SUBINTELLISENSESHUTDOWN();

    SUBINTELLISENSEINIT();
    t0 = Clock::now();
    SUBINTELLISENSEREBUILDPROJECTASYNC();
    wait_workers();
    double warm_s = seconds_since(t0);
    SUBINTELLISENSESHUTDOWN();

    printf("header tree: %.1f MB in %s\n", bytes / 1048576.0, inc.c_str());
    printf("baseline read:  %8.3f s\n", read_s);
    printf("cold index:     %8.3f s  (%.1fx the read)\n", cold_s, cold_s / read_s);
    printf("warm from cache:%8.3f s  (%.1fx the read, %.2fx the cold index)\n", warm_s, warm_s / read_s,
           warm_s / cold_s);
    if (sci) printf("worst key wait while indexing: %.2f ms\n", worst_ms);
    std::string rm = "rm -rf '" + root + "'";
    if (system(rm.c_str()) != 0) return 1;
    return 0;
}
