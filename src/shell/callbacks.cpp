#include "shell/callbacks.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtk/gtk.h>

#include "shell/zunvar.h"

static gboolean log_line_on_gui_thread(gpointer data) {
    auto* line = static_cast<std::string*>(data);
    SUBLOGOUTPUT(*line);
    delete line;
    return G_SOURCE_REMOVE;
}

// Lines before the Log page exists or after the window is gone are dropped.
void SUBLOGOUTPUT(const std::string& line) {
#ifdef __linux__
    // GTK belongs to the main thread; a line from a worker is handed over instead of touching it.
    if (gettid() != getpid()) {
        g_idle_add(log_line_on_gui_thread, new std::string(line));
        return;
    }
#endif
    if (!G_TIDE.LOGVIEW) return;
    gchar* valid = g_utf8_make_valid(line.data(), (gssize)line.size());
    std::string text = std::string(valid) + "\n";
    g_free(valid);
    GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TIDE.LOGVIEW));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    gtk_text_buffer_insert(buf, &end, text.data(), (gint)text.size());
    const char* mirror = getenv("ZUNVAR_LOG_MIRROR");
    if (mirror && *mirror) {
        if (FILE* f = fopen(mirror, "a")) {
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
    }
}
