// Main-loop stalls and CPU per typed key in a 130,000-line FreeBASIC program opened in the real editor
// with code intelligence running, against a bare Scintilla widget holding the same text doing the same,
// in the same run. Needs a display (run under xvfb-run).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <glib/gstdio.h>

#include "codeintel/fb_intellisense.h"
#include "editor/callbacks.h"
#include "editor/fb_lexer.h"
#include "editor/gui_editor.h"
#include "editor/gui_editor_load.h"
#include "editor/sci_compat.h"
#include "settings/theme_manager.h"
#include "shell/gui_panels.h"
#include "shell/zunvar.h"

namespace {

using Clock = std::chrono::steady_clock;

// Procedures with locals, loops and strings; types with fields; enums; defines; comments.
std::string make_program(int lines) {
    std::string s;
    s.reserve((size_t)lines * 32);
    int n = 0, count = 0;
    auto line = [&](const std::string& l) {
        s += l;
        s += '\n';
        ++count;
    };
    line("' generated test program");
    line("#include once \"crt.bi\"");
    while (count < lines) {
        std::string k = std::to_string(n++);
        switch (n % 6) {
            case 0:
                line("#define LIMIT_" + k + " " + k);
                line("#define SQUARE_" + k + "(x) ((x) * (x))");
                break;
            case 1:
                line("Type Record" + k);
                line("    id As Integer");
                line("    name As String * 32");
                line("    weight As Double");
                line("End Type");
                break;
            case 2:
                line("Enum Colour" + k);
                line("    Red" + k + " = 1");
                line("    Green" + k);
                line("End Enum");
                break;
            default:
                line("' computes the total of item " + k);
                line("Function Total" + k + "(ByVal count As Integer, ByRef r As Record1) As Double");
                line("    Dim sum As Double = 0");
                line("    Dim label As String = \"item " + k + "\"");
                line("    For i As Integer = 1 To count");
                line("        If i Mod 3 = 0 Then");
                line("            sum += r.weight * i");
                line("        Else");
                line("            sum -= i / 2 ' keep it small");
                line("        End If");
                line("    Next");
                line("    Print label; sum");
                line("    Return sum");
                line("End Function");
                line("Sub Show" + k + "()");
                line("    Dim t As Double = Total" + k + "(10, Record1())");
                line("    Print \"total: \"; t");
                line("End Sub");
                break;
        }
    }
    return s;
}

void pump() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Longest gap between ticks of a 1 ms high-priority timeout: the longest main-loop iteration.
struct TGAPMETER {
    Clock::time_point last;
    double worst_ms{0};
    guint id{0};
};
TGAPMETER g_meter;

gboolean tick(gpointer) {
    auto now = Clock::now();
    g_meter.worst_ms = std::max(g_meter.worst_ms, std::chrono::duration<double, std::milli>(now - g_meter.last).count());
    g_meter.last = now;
    return TRUE;
}

void meter_start() {
    g_meter.worst_ms = 0;
    g_meter.last = Clock::now();
    g_meter.id = g_timeout_add_full(G_PRIORITY_HIGH, 1, tick, nullptr, nullptr);
}

double meter_stop() {
    g_source_remove(g_meter.id);
    tick(nullptr);
    return g_meter.worst_ms;
}

void run_loop_for(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        g_main_context_iteration(nullptr, FALSE);
        if (!g_main_context_pending(nullptr)) g_usleep(200);
    }
}

double cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct TRESULT {
    double open_gap{0}, type_gap{0}, cpu_per_key{0};
};

// What is typed where: a letter at the end of line 60 (an End line: the first key changes where
// a procedure ends), or line breaks at the end of line 55 (inside a body: every symbol below moves).
struct TTYPING {
    int LINE;
    const char* KEY;
};
const TTYPING LETTERS{60, "x"};
const TTYPING NEWLINES{55, "\n"};

// Types keys one by one, each followed by the same quiet time: the debounce and the re-parse it
// starts run inside that time for the editor.
void type_keys(GtkWidget* sci, int keys, int quiet_ms, TRESULT& r, const TTYPING& typing) {
    sptr_t pos = FNSCI(sci, SCI_GETLINEENDPOSITION, typing.LINE);
    FNSCI(sci, SCI_GOTOPOS, (uptr_t)pos);
    pump();
    double cpu0 = cpu_ms();
    meter_start();
    for (int i = 0; i < keys; ++i) {
        FNSCI(sci, SCI_ADDTEXT, 1, (sptr_t)typing.KEY);
        run_loop_for(quiet_ms);
    }
    r.type_gap = meter_stop();
    r.cpu_per_key = (cpu_ms() - cpu0) / keys;
}

// Lets the widget settle (the open gap), types into it and drops it.
TRESULT settle_type_and_drop(GtkWidget* sci, int keys, int quiet_ms, const TTYPING& typing) {
    TRESULT r;
    run_loop_for(1500);
    r.open_gap = meter_stop();
    type_keys(sci, keys, quiet_ms, r, typing);
    gtk_widget_destroy(sci);
    pump();
    return r;
}

GtkWidget* bare_widget(GtkWidget* box, void* doc) {
    GtkWidget* sci = scintilla_new();
    if (doc) {  // before the lexer, which belongs to the document
        FNSCI(sci, SCI_SETDOCPOINTER, 0, (sptr_t)doc);
        FNSCI(sci, SCI_RELEASEDOCUMENT, 0, (sptr_t)doc);
        FNSCI(sci, SCI_SETUNDOCOLLECTION, 1);
    }
    FNSCI(sci, SCI_SETCODEPAGE, SC_CP_UTF8);
    FNSCI(sci, SCI_SETILEXER, 0, (sptr_t)CreateLexer("freebasic"));
    gtk_box_pack_start(GTK_BOX(box), sci, TRUE, TRUE, 0);
    gtk_widget_show(sci);
    return sci;
}

TRESULT bare_run(GtkWidget* box, const std::string& text, int keys, int quiet_ms, const TTYPING& typing = LETTERS) {
    meter_start();
    GtkWidget* sci = bare_widget(box, nullptr);
    FNSCI(sci, SCI_APPENDTEXT, text.size(), (sptr_t)text.data());
    return settle_type_and_drop(sci, keys, quiet_ms, typing);
}

// The bare widget given the file the way the editor loads a large one: read and filled into a
// document on a worker, then installed.
TRESULT bare_loader_run(GtkWidget* box, const std::string& path, int keys, int quiet_ms,
                        const TTYPING& typing = LETTERS) {
    meter_start();
    TLOADEDFILE file;
    void* doc = FNLOADFILEINBACKGROUND(path, "UTF-8", SC_EOL_LF, file) ? FNLOADEDFILETAKEDOCUMENT(file) : nullptr;
    return settle_type_and_drop(bare_widget(box, doc), keys, quiet_ms, typing);
}

TRESULT editor_run(const std::string& path, int keys, int quiet_ms, const TTYPING& typing = LETTERS) {
    TRESULT r;
    meter_start();
    SUBOPENFILEBYPATH(path);
    run_loop_for(1500);
    r.open_gap = meter_stop();
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (!tab || !tab->SCIWIDGET) return r;
    type_keys(tab->SCIWIDGET, keys, quiet_ms, r, typing);
    FNSCI(tab->SCIWIDGET, SCI_SETSAVEPOINT);
    SUBCLOSEALLTABSINNOTEBOOK(G_TIDE.NOTEBOOK);
    pump();
    return r;
}

void print_row(const char* name, const TRESULT& r) {
    printf("%-34s open gap %8.1f ms   typing gap %8.1f ms   CPU per key %8.1f ms\n", name, r.open_gap, r.type_gap,
           r.cpu_per_key);
}

void print_ratios(const char* name, const TRESULT& e, const TRESULT& b) {
    printf("ratio %-28s open gap %6.1fx   typing gap %6.1fx   CPU per key %6.1fx\n", name, e.open_gap / b.open_gap,
           e.type_gap / b.type_gap, e.cpu_per_key / b.cpu_per_key);
}

void copy_keywords(const std::string& home) {
    std::string dir = home + "/.Zunvar/keywords";
    g_mkdir_with_parents(dir.c_str(), 0755);
    for (int g = 0; g < KW_FILE_COUNT; ++g) {
        std::string name = FNFBLEXERGETDICTFILENAME(g);
        gchar* data = nullptr;
        gsize len = 0;
        std::string from = std::string(ZUNVAR_SOURCE_DIR) + "/data/keywords/" + name;
        if (g_file_get_contents(from.c_str(), &data, &len, nullptr))
            g_file_set_contents((dir + "/" + name).c_str(), data, (gssize)len, nullptr);
        g_free(data);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "bench_ui_stall: no display\n");
        return 1;
    }
    int keys = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    // A second argument runs one row alone (bare, loader, hidden, shown) or the line-break pair (lines).
    std::string only = argc > 2 ? argv[2] : "";
    const int quiet_ms = 700;
    gchar* home = g_dir_make_tmp("zunvar-stall-XXXXXX", nullptr);
    setenv("HOME", home, 1);  // before any thread but GTK's own starts
    copy_keywords(home);
    SUBTHEMEINITDEFAULTLIGHT(G_TIDE.ACTIVETHEME);
    G_TIDE.EDITORFONT = "Monospace 11";
    G_TIDE.TABWIDTH = 4;
    G_TIDE.SHOWLINENUMBERS = true;
    G_TIDE.ENABLECODEFOLDING = true;
    G_TIDE.DEFAULTENCODING = "UTF-8";
    G_TIDE.DEFAULTEOLMODE = SC_EOL_LF;
    for (int g = 0; g < KEYWORD_SWITCH_GROUPS; ++g) G_TIDE.KWHIGHLIGHT[g] = G_TIDE.KWAUTOCOMPLETE[g] = true;
    SUBINTELLISENSEINIT();

    // The editor and the bare widget get 600 pixels each, in placed panes as the program's own
    // window has them: a side that followed its content's natural width would move with every
    // new tab title and scroll bar, and repaint both views.
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 1500, 800);
    GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    GtkWidget* side = FNCREATESIDEBARPANEL();
    gtk_paned_pack1(GTK_PANED(paned), side, FALSE, FALSE);
    gtk_paned_pack2(GTK_PANED(paned), FNCREATEEDITORAREA(), TRUE, FALSE);
    gtk_paned_set_position(GTK_PANED(paned), 300);
    GtkWidget* bare_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* outer = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_paned_pack1(GTK_PANED(outer), paned, TRUE, FALSE);
    gtk_paned_pack2(GTK_PANED(outer), bare_box, TRUE, FALSE);
    gtk_paned_set_position(GTK_PANED(outer), 900);
    gtk_container_add(GTK_CONTAINER(win), outer);
    gtk_widget_show_all(win);
    pump();

    std::string path = std::string(home) + "/big.bas";
    std::string src = make_program(130000);
    g_file_set_contents(path.c_str(), src.data(), (gssize)src.size(), nullptr);
    printf("file: %d lines, %zu bytes; %d keys, %d ms after each\n", 130000, src.size(), keys, quiet_ms);

    bare_run(bare_box, src, 1, 100);  // warm-up: lexer library, fonts
    TRESULT bare, hidden, shown;
    if (only.empty() || only == "bare") {
        bare = bare_run(bare_box, src, keys, quiet_ms);
        print_row("bare Scintilla widget", bare);
    }
    TRESULT bare_loader;
    if (only.empty() || only == "loader") {
        bare_loader = bare_loader_run(bare_box, path, keys, quiet_ms);
        print_row("bare widget, loaded off the loop", bare_loader);
    }
    if (only.empty() || only == "hidden") {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(side), 0);
        pump();
        hidden = editor_run(path, keys, quiet_ms);
        print_row("editor, Objects page hidden", hidden);
    }
    if (only.empty() || only == "shown") {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(side), 2);
        pump();
        shown = editor_run(path, keys, quiet_ms);
        print_row("editor, Objects page shown", shown);
    }
    TRESULT bare_lines, shown_lines;
    if (only.empty() || only == "lines") {
        bare_lines = bare_run(bare_box, src, keys, quiet_ms, NEWLINES);
        print_row("bare widget, line breaks", bare_lines);
        gtk_notebook_set_current_page(GTK_NOTEBOOK(side), 2);
        pump();
        shown_lines = editor_run(path, keys, quiet_ms, NEWLINES);
        print_row("editor, line breaks, page shown", shown_lines);
    }
    if (only.empty()) {
        print_ratios("hidden / bare", hidden, bare);
        print_ratios("shown / bare", shown, bare);
        print_ratios("line breaks, shown / bare", shown_lines, bare_lines);
    }

    SUBINTELLISENSESHUTDOWN();
    SUBCLEANUPEDITORRESOURCES();
    gtk_widget_destroy(win);
    g_unlink(path.c_str());
    std::string kw = std::string(home) + "/.Zunvar";
    gchar* argv_rm[] = {(gchar*)"rm", (gchar*)"-rf", (gchar*)kw.c_str(), nullptr};
    g_spawn_sync(nullptr, argv_rm, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_rmdir(home);
    g_free(home);
    return 0;
}
