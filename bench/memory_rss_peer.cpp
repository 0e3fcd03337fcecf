// The bare baseline of the memory benchmark: one GTK window holding one Scintilla widget with the
// FreeBASIC lexer, line numbers and folding, optionally loaded with a file. Linked to nothing of ours.
#include <gtk/gtk.h>

#include <cstdio>

#include <Scintilla.h>
#include <ScintillaWidget.h>
#include <SciLexer.h>

#ifndef SCI_SETILEXER
// Used only when the installed Scintilla header does not define the message itself.
#define SCI_SETILEXER 4033
#endif

// Declared by hand because no header included here provides it; C linkage keeps the symbol name
// unmangled for the linker.
extern "C" void* CreateLexer(const char* name);

static sptr_t sci(GtkWidget* w, unsigned int msg, uptr_t wp = 0, sptr_t lp = 0) {
    return scintilla_send_message(SCINTILLA(w), msg, wp, lp);
}

// Runs once from the main loop. The flush matters when stdout is a pipe: the line would otherwise
// stay in the buffer while gtk_main keeps running.
static gboolean announce_ready(gpointer) {
    printf("ready\n");
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 1150, 750);
    g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* editor = scintilla_new();
    gtk_container_add(GTK_CONTAINER(win), editor);
    sci(editor, SCI_SETCODEPAGE, SC_CP_UTF8);
    sci(editor, SCI_SETILEXER, 0, (sptr_t)CreateLexer("freebasic"));
    sci(editor, SCI_STYLESETFONT, STYLE_DEFAULT, (sptr_t)"Monospace");
    sci(editor, SCI_STYLESETSIZE, STYLE_DEFAULT, 11);
    // Copies STYLE_DEFAULT into the other styles, so font and size have to be set before it.
    sci(editor, SCI_STYLECLEARALL);
    sci(editor, SCI_SETMARGINWIDTHN, 0, 48);
    sci(editor, SCI_SETPROPERTY, (uptr_t) "fold", (sptr_t) "1");
    sci(editor, SCI_SETMARGINTYPEN, 2, SC_MARGIN_SYMBOL);
    sci(editor, SCI_SETMARGINMASKN, 2, SC_MASK_FOLDERS);
    sci(editor, SCI_SETMARGINWIDTHN, 2, 16);
    if (argc > 1) {
        gchar* data = nullptr;
        gsize len = 0;
        if (!g_file_get_contents(argv[1], &data, &len, nullptr)) return 1;
        sci(editor, SCI_APPENDTEXT, len, (sptr_t)data);
        g_free(data);
        // Drops the undo record of the append, so the loaded text can't be undone and its history
        // takes no memory.
        sci(editor, SCI_EMPTYUNDOBUFFER);
        sci(editor, SCI_SETSAVEPOINT);
    }
    gtk_widget_show_all(win);
    // Low priority puts this behind GTK's pending resize and redraw work.
    g_idle_add_full(G_PRIORITY_LOW, announce_ready, nullptr, nullptr);
    gtk_main();
    return 0;
}
