// Least versions of neighbouring modules' functions that the editor calls; each owner replaces them.
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

#include "codeintel/fb_intellisense.h"
#include "plugins/host/plugin_manager.h"
#include "project/gui_project.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

// Plug-in host: no plug-in is loaded, so no hook can be called.
void SUBPLUGINSNOTIFYFILEEVENT(int, const std::string&, intptr_t) {}

intptr_t FNPLUGINSFINDTABINDEXBYWIDGET(GtkWidget* editor) {
    if (!editor) return -1;
    auto page_in = [editor](GtkWidget* nb) {
        return nb ? gtk_notebook_page_num(GTK_NOTEBOOK(nb), editor) : -1;
    };
    int n = page_in(G_TIDE.NOTEBOOK);
    if (n >= 0) return n;
    int m = page_in(G_TIDE.NOTEBOOK2);
    if (m < 0) return -1;
    return (G_TIDE.NOTEBOOK ? gtk_notebook_get_n_pages(GTK_NOTEBOOK(G_TIDE.NOTEBOOK)) : 0) + m;
}

// Code intelligence: no symbol index and no popups exist yet.
void SUBINTELLISENSEDISMISSPOPUPS(GtkWidget*) {}
void SUBINTELLISENSESYNCACTIVETABNOW() {}
void SUBINTELLISENSEUPDATESINGLEFILE(const std::string&) {}

// Project tree: it shows no open-file marks yet.
void SUBUPDATEPROJECTTREEOPENSTATES() {}

// Path helpers.
int64_t FNGETFILEDISKTIMESTAMP(const std::string& path) {
    if (path.empty()) return 0;
    struct stat st;
    if (stat(FNUTF8TOOSPATH(path).c_str(), &st) != 0) return 0;
    int64_t t = (int64_t)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return t == 0 ? 1 : t;
}

static std::string trim_and_slash(const std::string& s) {
    const char* ws = " \t\r\n";
    size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(ws);
    return FNNORMALIZESLASHES(s.substr(a, b - a + 1));
}

std::string FNMAKERELATIVEPATH(const std::string& path, const std::string& base) {
    std::string p = trim_and_slash(path), b = trim_and_slash(base);
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    std::string prefix = b + "/";
    if (prefix.size() >= p.size()) return p;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (tolower((unsigned char)prefix[i]) != tolower((unsigned char)p[i])) return p;
    return p.substr(prefix.size());
}

// Icons: GTK's named-icon image stands in for the program's own pictures.
GtkWidget* FNLOADNAMEDICONWIDGET(const std::string& name, int size) {
    if (name.empty()) return nullptr;
    GtkWidget* img = gtk_image_new_from_icon_name(name.c_str(), GTK_ICON_SIZE_MENU);
    gtk_image_set_pixel_size(GTK_IMAGE(img), size);
    return img;
}

// View menu: its check items are not built yet.
void SUBMENUSYNCVIEWCHECKS(bool, bool, bool) {}

// Command dispatcher: not built yet; no command is performed.
void CBONCOMMANDACTION(GtkWidget*, gpointer) {}

// Keyword dictionary: no keyword files are loaded yet, so no list is available.
std::string FNFBLEXERGETSCIKEYWORDSTRING(intptr_t) { return ""; }
std::string FNFBLEXERGETEXTRASCIKEYWORDSTRING(intptr_t) { return ""; }

// FreeBASIC lexer: keyword re-casing is not available yet; the text stays as it is.
void SUBFBLEXERFORMATKEYWORDSCASE(char*, int64_t, intptr_t) {}
