// CHM files built with chmcmd from a few generated sources, and a Log page to read back.
#pragma once
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "shell/zunvar.h"
#include "support/test_support.h"

// Builds dir/<name>.chm whose index holds the given keywords (written as Name params); the path or "".
inline std::string BuildChm(const std::string& dir, const std::string& name, const std::vector<std::string>& keys) {
    std::string hhk = "<HTML><BODY>\n<UL>\n";
    for (const std::string& k : keys)
        hhk += "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"" + k +
               "\"><param name=\"Local\" value=\"t.html\"></OBJECT>\n";
    hhk += "</UL>\n</BODY></HTML>\n";
    std::string hhp = "[OPTIONS]\nCompiled file=" + name + ".chm\nDefault topic=t.html\nIndex file=" + name +
                      ".hhk\nTitle=" + name + "\n\n[FILES]\nt.html\n";
    if (!WriteFile(dir + "/" + name + ".hhk", hhk) || !WriteFile(dir + "/" + name + ".hhp", hhp) ||
        !WriteFile(dir + "/t.html", "<html><body>topic</body></html>\n"))
        return "";
    std::string project = name + ".hhp";
    const char* argv[] = {"chmcmd", "--no-html-scan", project.c_str(), nullptr};
    gint status = -1;
    if (!g_spawn_sync(dir.c_str(), (gchar**)argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                      &status, nullptr) ||
        status != 0)
        return "";
    std::string chm = dir + "/" + name + ".chm";
    return FileExists(chm) ? chm : "";
}

// A Log page of its own for the test; Text() is what was logged since.
struct HelpLogPage {
    GtkWidget* window = nullptr;
    HelpLogPage() {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* nb = gtk_notebook_new();
        gtk_container_add(GTK_CONTAINER(window), nb);
        G_TIDE.LOGVIEW = gtk_text_view_new();
        gtk_notebook_append_page(GTK_NOTEBOOK(nb), G_TIDE.LOGVIEW, nullptr);
        G_TIDE.BOTTOMNOTEBOOK = nb;
    }
    ~HelpLogPage() {
        G_TIDE.LOGVIEW = nullptr;
        G_TIDE.BOTTOMNOTEBOOK = nullptr;
        gtk_widget_destroy(window);
    }
    std::string Text() const {
        GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TIDE.LOGVIEW));
        GtkTextIter s, e;
        gtk_text_buffer_get_bounds(b, &s, &e);
        gchar* t = gtk_text_buffer_get_text(b, &s, &e, FALSE);
        std::string out = t;
        g_free(t);
        return out;
    }
};
