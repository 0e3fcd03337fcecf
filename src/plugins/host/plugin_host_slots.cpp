// The functions behind the slots of the host table.
#include "plugins/host/plugin_host_private.h"

#include <cstring>
#include <vector>

#include "debugger/dbg_core.h"
#include "editor/callbacks.h"
#include "editor/gui_diff.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "project/callbacks.h"
#include "project/external_tools.h"
#include "project/gui_project.h"
#include "project/project_builder.h"
#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/gui_panels.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"

// ---- host table ----

int32_t FNPLUGINCOPYSTRTOBUF(const std::string& text, char* dst, int32_t dst_len) {
    // With "hello" and dst_len 4 the buffer gets "hel" and a zero, and the result is 5. A result
    // of dst_len or more tells the plug-in that the text was cut. Lengths count bytes, not
    // characters.
    if (dst && dst_len > 0) {
        size_t n = std::min(text.size(), (size_t)dst_len - 1);
        memcpy(dst, text.data(), n);
        dst[n] = 0;
    }
    // Capped before the cast, so a huge text cannot come back as a negative length.
    return (int32_t)std::min(text.size(), (size_t)INT32_MAX);
}

// A notebook that does not exist counts as empty, which lets the index arithmetic below work with
// one notebook or none.
static int notebook_pages(GtkWidget* nb) { return nb ? gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)) : 0; }

// Turns a page widget into the single tab number that plug-ins use: pages of the first notebook
// come first, those of the second follow. With 3 pages in the first, page 1 of the second is tab
// 4. The number shifts when tabs open, close or move.
int32_t FNPLUGINSFINDTABINDEXBYWIDGET(GtkWidget* widget) {
    if (!widget) return -1;
    int p = G_TIDE.NOTEBOOK ? gtk_notebook_page_num(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), widget) : -1;
    if (p >= 0) return p;
    int s = G_TIDE.NOTEBOOK2 ? gtk_notebook_page_num(GTK_NOTEBOOK(G_TIDE.NOTEBOOK2), widget) : -1;
    if (s >= 0) return notebook_pages(G_TIDE.NOTEBOOK) + s;
    return -1;
}

// The reverse of the search above, with one addition: a negative index gives the active tab. In
// that case page_out stays null, so a caller that needs the page must get it elsewhere. An index
// past the last tab gives null.
TEDITORTAB* FNPLUGINGETTABBYGLOBALINDEX(int32_t index, GtkWidget** page_out) {
    // Cleared before the early return, so the caller never reads an unset pointer.
    if (page_out) *page_out = nullptr;
    int p = notebook_pages(G_TIDE.NOTEBOOK), s = notebook_pages(G_TIDE.NOTEBOOK2);
    if (index < 0) return FNGETACTIVEEDITORTAB();
    GtkWidget* page = nullptr;
    if (index < p)
        page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), index);
    else if (index < p + s)
        page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK2), index - p);
    if (page_out) *page_out = page;
    return page ? (TEDITORTAB*)g_object_get_data(G_OBJECT(page), "tab_data") : nullptr;
}

static TEDITORTAB* tab_by_global_index(int32_t index) { return FNPLUGINGETTABBYGLOBALINDEX(index, nullptr); }

// Gives the editor behind a tab, or null when there is no tab or its widget is not a Scintilla
// control. The type is tested before the cast, and each caller must handle null.
static ScintillaObject* tab_editor(int32_t index) {
    TEDITORTAB* tab = tab_by_global_index(index);
    if (!tab || !tab->SCIWIDGET || !IS_SCINTILLA(tab->SCIWIDGET)) return nullptr;
    return SCINTILLA(tab->SCIWIDGET);
}

// Building a std::string from a null pointer is undefined, so text from a plug-in passes through
// here when null is allowed.
static std::string cstr(const char* s) { return s ? s : ""; }

namespace {
using S = int32_t;

intptr_t host_sendscintilla(S tab, uint32_t msg, uintptr_t w, intptr_t l) {
    ScintillaObject* sci = tab_editor(tab);
    // Without an editor the result is 0, which can also be a message's own answer. Pointers in the
    // parameters work because plug-in and editor share one address space.
    return sci ? scintilla_send_message(sci, msg, w, l) : 0;
}
S host_gettabcount() { return (S)FNGETTOTALOPENTABS(); }
S host_getactivetabindex() {
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    return tab && tab->SCIWIDGET ? FNPLUGINSFINDTABINDEXBYWIDGET(tab->SCIWIDGET) : -1;
}
S host_setactivetabindex(S tab) {
    int p = notebook_pages(G_TIDE.NOTEBOOK), s = notebook_pages(G_TIDE.NOTEBOOK2);
    // Here a negative number is refused instead of meaning the active tab.
    if (tab < 0 || tab >= p + s) return 0;
    GtkWidget* nb = tab < p ? G_TIDE.NOTEBOOK : G_TIDE.NOTEBOOK2;
    if (!nb) return 0;
    // With 3 pages in the first notebook, tab 4 becomes page 1 of the second.
    int page_num = tab < p ? tab : tab - p;
    gtk_notebook_set_current_page(GTK_NOTEBOOK(nb), page_num);
    // Switching the page does not by itself put the keyboard in the editor, so the focus is moved
    // as well.
    if (GtkWidget* page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), page_num)) gtk_widget_grab_focus(page);
    return 1;
}
GtkWidget* host_gettabscintillawidget(S tab) {
    TEDITORTAB* t = tab_by_global_index(tab);
    return t ? t->SCIWIDGET : nullptr;
}
S host_newtab(const char* title, const char* text) {
    if (!G_TIDE.NOTEBOOK) return -1;
    std::string t = cstr(title), body = cstr(text);
    TEDITORTAB* tab = FNADDEDITORTAB(G_TIDE.NOTEBOOK, t.empty() ? "Untitled" : t, body);
    // The new tab's number is looked up after it is added, because it depends on where the page
    // landed in the notebooks.
    return tab && tab->SCIWIDGET ? FNPLUGINSFINDTABINDEXBYWIDGET(tab->SCIWIDGET) : -1;
}
// The tab showing path, -1 when none does.
static S index_of_tab_with_path(const std::string& path) {
    // The first notebook is searched first, so a file shown in both gives the tab of the first.
    for (GtkWidget* nb : {G_TIDE.NOTEBOOK, G_TIDE.NOTEBOOK2})
        for (int i = 0, n = notebook_pages(nb); i < n; ++i) {
            GtkWidget* page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), i);
            TEDITORTAB* tab = FNGETTABFROMWIDGET(page);
            // Tabs never saved have no path and are passed over.
            if (tab && !tab->FILEPATH.empty() && FNPATHSEQUAL(tab->FILEPATH, path))
                return FNPLUGINSFINDTABINDEXBYWIDGET(page);
        }
    return -1;
}
S host_openfile(const char* path) {
    std::string p = FNTONATIVEPATH(FNTRIMWHITE(cstr(path)));
    if (p.empty()) return -1;
    SUBOPENFILEBYPATH(p);
    // The open call's outcome is judged by its effect: if a tab shows the path afterwards its
    // number is returned, otherwise -1. The same normalised path is used for opening and for
    // searching.
    return index_of_tab_with_path(p);
}
// A plug-in's save never writes over a file that changed on disk since the editor last read or wrote it:
// the plug-in gets 0 and the tab stays modified, without a question.
static bool disk_moved_since_last_io(const TEDITORTAB* tab) {
    // Without a path or a recorded time there is nothing to compare, so the file counts as unmoved
    // and the save may go on.
    if (tab->FILEPATH.empty() || tab->DISKMTIME == 0) return false;
    // Tested for difference, not for newer, so a file restored with an older time also counts as
    // changed.
    return FNGETFILEDISKTIMESTAMP(tab->FILEPATH) != tab->DISKMTIME;
}
S host_savetab(S index, S save_as) {
    TEDITORTAB* tab = tab_by_global_index(index);
    if (!tab) return 0;
    // Save As skips this test, since its target is chosen in the dialog and need not be the tab's
    // present file.
    if (!save_as && disk_moved_since_last_io(tab)) return 0;
    // A plug-in's plain save is its own to report (AutoSave logs a count only when asked to); a Save As
    // runs the file chooser, which the user sees, and keeps the editor's line.
    return FNSAVETAB(tab, save_as != 0, save_as == 0) ? 1 : 0;
}
void host_savealltabs(S project_only) { SUBSAVEALLMODIFIEDTABS(project_only != 0); }
S host_closetab(S index) {
    GtkWidget* page = nullptr;
    TEDITORTAB* tab = FNPLUGINGETTABBYGLOBALINDEX(index, &page);
    // For a negative index the lookup returns the active tab but no page, so its editor widget
    // stands in as the page.
    if (!page && tab) page = tab->SCIWIDGET;
    if (!tab || !page) return 0;
    // Goes through the same handler as the tab's close button. The 1 that follows says the request
    // was passed on; the handler's outcome is not read back.
    CBONCLOSETABCLICKED(nullptr, page);
    return 1;
}
S host_gettabfilepath(S tab, char* dst, S len) {
    TEDITORTAB* t = tab_by_global_index(tab);
    // Without a tab the buffer gets an empty string and the result is 0, which is also the answer
    // for a tab that has no path yet.
    return FNPLUGINCOPYSTRTOBUF(t ? t->FILEPATH : "", dst, len);
}
S host_gettabtitle(S tab, char* dst, S len) {
    TEDITORTAB* t = tab_by_global_index(tab);
    return FNPLUGINCOPYSTRTOBUF(t ? t->DISPLAYNAME : "", dst, len);
}
S host_istabmodified(S tab) {
    TEDITORTAB* t = tab_by_global_index(tab);
    return t && t->MODIFIED ? 1 : 0;
}
S host_gettabencoding(S tab, char* dst, S len) {
    TEDITORTAB* t = tab_by_global_index(tab);
    return FNPLUGINCOPYSTRTOBUF(t ? t->ENCODING : "", dst, len);
}
void host_settabencoding(S index, const char* encoding, S bom) {
    TEDITORTAB* tab = tab_by_global_index(index);
    std::string name = FNTRIMWHITE(cstr(encoding));
    if (!tab || name.empty()) return;
    tab->ENCODING = name;
    // The text has not changed, but the file on disk no longer matches the chosen encoding, so the
    // tab counts as unsaved.
    tab->MODIFIED = true;
    tab->HASBOM = bom != 0;
    // The title, the save-all state and the status bar are refreshed by hand, because setting the
    // fields directly notifies nobody.
    if (tab->SCIWIDGET) SUBUPDATETABTITLEDISPLAY(tab->SCIWIDGET, tab);
    SUBUPDATESAVEALLSTATE();
    SUBUPDATESTATUSBAR();
}
S host_gettabsyntaxmode(S index) {
    TEDITORTAB* tab = tab_by_global_index(index);
    // 0 is also a mode the setter accepts, so this result alone does not prove that the tab
    // exists.
    return tab ? (S)tab->SYNTAXMODE : 0;
}
void host_settabsyntaxmode(S index, S mode) {
    TEDITORTAB* tab = tab_by_global_index(index);
    // Modes outside 0 to 7 are dropped without a sign to the plug-in.
    if (tab && mode >= 0 && mode <= 7) SUBSETTABSYNTAXMODE(tab, mode);
}
S host_gettext(S tab, char* dst, S len) {
    ScintillaObject* sci = tab_editor(tab);
    if (!sci) return FNPLUGINCOPYSTRTOBUF("", dst, len);
    sptr_t n = scintilla_send_message(sci, SCI_GETTEXTLENGTH, 0, 0);
    // A null or empty buffer makes this a size question: the length in bytes is returned, without
    // the closing zero.
    if (!dst || len <= 0) return (S)n;
    if (n == 0) {
        // An empty document needs only the terminator, and len is known to be at least 1 here.
        dst[0] = 0;
    } else if (n < len) {
        // The text goes straight into the plug-in's buffer only when the closing zero fits too: 5
        // bytes need a len of 6 or more.
        scintilla_send_message(sci, SCI_GETTEXT, (uptr_t)n + 1, (sptr_t)dst);
    } else {
        // The buffer is too small, so the whole text is fetched into a temporary and cut by the
        // shared copier. With 10 bytes and a len of 4 the plug-in gets 3 bytes and a zero, and 10
        // as the result.
        std::string text((size_t)n + 1, '\0');
        scintilla_send_message(sci, SCI_GETTEXT, (uptr_t)n + 1, (sptr_t)text.data());
        text.resize((size_t)n);
        FNPLUGINCOPYSTRTOBUF(text, dst, len);
    }
    return (S)n;
}
void host_settext(S tab, const char* text) {
    ScintillaObject* sci = tab_editor(tab);
    if (!sci) return;
    std::string copy = cstr(text);
    // Grouping makes the replacement a single undo step. A null text has become an empty one by
    // now, so it clears the document.
    scintilla_send_message(sci, SCI_BEGINUNDOACTION, 0, 0);
    scintilla_send_message(sci, SCI_SETTEXT, 0, (sptr_t)copy.c_str());
    scintilla_send_message(sci, SCI_ENDUNDOACTION, 0, 0);
}
S host_getselectedtext(S tab, char* dst, S len) {
    ScintillaObject* sci = tab_editor(tab);
    sptr_t n = sci ? scintilla_send_message(sci, SCI_GETSELECTIONEND, 0, 0) -
                         scintilla_send_message(sci, SCI_GETSELECTIONSTART, 0, 0)
                   : 0;
    // An empty selection and a missing editor are answered alike: an empty string and 0.
    if (n <= 0) return FNPLUGINCOPYSTRTOBUF("", dst, len);
    if (dst && len > 0) {
        // Called without a buffer, the message only reports how much room the text needs.
        sptr_t full = scintilla_send_message(sci, SCI_GETSELTEXT, 0, 0);
        // The extra byte leaves room for the terminator whether or not the reported size includes
        // it.
        std::string text((size_t)full + 1, '\0');
        scintilla_send_message(sci, SCI_GETSELTEXT, 0, (sptr_t)text.data());
        // Drops the zero bytes left at the end, so only the selected text goes to the copier.
        text.resize(strlen(text.c_str()));
        FNPLUGINCOPYSTRTOBUF(text, dst, len);
    }
    return (S)n;
}
void host_replaceselection(S tab, const char* text) {
    ScintillaObject* sci = tab_editor(tab);
    if (!sci) return;
    std::string copy = cstr(text);
    scintilla_send_message(sci, SCI_BEGINUNDOACTION, 0, 0);
    // With nothing selected this inserts at the caret; an empty or null text deletes the
    // selection.
    scintilla_send_message(sci, SCI_REPLACESEL, 0, (sptr_t)copy.c_str());
    scintilla_send_message(sci, SCI_ENDUNDOACTION, 0, 0);
}
void host_getcursorpos(S tab, S* line, S* column) {
    ScintillaObject* sci = tab_editor(tab);
    // The defaults are also the answer when the tab has no editor, so the plug-in's variables are
    // set in either case.
    S l = 1, c = 1;
    if (sci) {
        sptr_t pos = scintilla_send_message(sci, SCI_GETCURRENTPOS, 0, 0);
        l = (S)scintilla_send_message(sci, SCI_LINEFROMPOSITION, (uptr_t)pos, 0) + 1;
        // Scintilla counts lines and columns from 0 and plug-ins from 1, hence the + 1. The column
        // is the visual one: behind a tab character of width 4 at the line start, it is 5.
        c = (S)scintilla_send_message(sci, SCI_GETCOLUMN, (uptr_t)pos, 0) + 1;
    }
    if (line) *line = l;
    if (column) *column = c;
}
void host_setcursorpos(S index, S line, S column) {
    TEDITORTAB* tab = tab_by_global_index(index);
    if (!tab || !tab->SCIWIDGET) return;
    // The line is passed on counted from 1, the column counted from 0: column 5 becomes 4. Values
    // below 1 go to the first line or the first column.
    SUBEDITORSCROLLTOLINECOL(tab->SCIWIDGET, line < 1 ? 1 : line, column < 1 ? 0 : column - 1, true);
}
GtkWidget* host_getmainwindow() { return G_TIDE.MAINWINDOW; }
GtkWidget* host_getsidebarnotebook() { return G_TIDE.SIDEBARNOTEBOOK; }
GtkWidget* host_getbottomnotebook() { return G_TIDE.BOTTOMNOTEBOOK; }
GtkWidget* host_getstatusbarbox() { return G_TIDE.STATUSBARBOX; }
S host_addmenuitem(intptr_t handle, S location, const char* label, const char* accel, TPLUGINMENUCALLBACK cb,
                   void* user) {
    // The accelerator may be null, but a label and a callback are required. Refusals give -1,
    // which no real item has as its index.
    if (!plg_valid_handle(handle) || !label || !cb || G_IPLUGINMENUCOUNT >= PLUGIN_MAX_MENU_ITEMS) return -1;
    const TPLUGINENTRY& e = G_APLUGINS[handle - 1];
    std::string text = label, def = FNTRIMWHITE(cstr(accel));
    intptr_t n = 0, same = -1;
    for (intptr_t i = 0; i < G_IPLUGINMENUCOUNT; ++i) {
        const TPLUGINMENUITEM& m = G_APLUGINMENUS[i];
        // Only the plug-in's own items are counted, so n does not depend on which other plug-ins
        // are loaded.
        if (m.PLUGININDEX != handle - 1) continue;
        ++n;
        // One action offered in two menus (Tools and the editor's) is one action: one key, one binding.
        if (same < 0 && m.CALLBACK == cb && m.USERDATA == user && m.LABEL == text) same = i;
    }
    // The third distinct item of a plug-in with the ID "git" gets the key "PLG:git:2". The number
    // follows the order of registration, so a plug-in that adds its items in another order pairs
    // them with other keys.
    std::string key = same >= 0 ? G_APLUGINMENUS[same].INIKEY : "PLG:" + e.ID + ":" + std::to_string(n);
    if (same < 0) SUBSHORTCUTSREGISTERPLUGINACTION(key, e.NAME, text, def);
    TPLUGINMENUITEM& m = G_APLUGINMENUS[G_IPLUGINMENUCOUNT];
    // The accelerator is read through the shortcut manager by key, with the plug-in's default
    // handed along, instead of being taken directly from def.
    m = TPLUGINMENUITEM{handle - 1, location, key, text, FNSHORTCUTSGETACCELBYINIKEY(key, def), cb, user};
    S index = (S)G_IPLUGINMENUCOUNT++;
    SUBPLUGINSREFRESHTOOLSMENU();
    return index;
}
void CBONPLUGINTOOLBARBTNCLICKED(GtkToolButton* button, gpointer) {
    auto cb = (TPLUGINMENUCALLBACK)g_object_get_data(G_OBJECT(button), "plg_cb");
    // The button has no menu index, so -1 is passed. A callback shared by a menu item and a button
    // can tell the two apart by it.
    if (cb) cb(g_object_get_data(G_OBJECT(button), "plg_udata"), -1);
}
// The icon may be an image file or the name of a theme icon. The file is tried first; a name that
// is no file, or a file that cannot be decoded, falls through to the lookup by name.
static GtkWidget* toolbar_image(const std::string& icon) {
    int size = G_TIDE.ICONSIZE > 0 ? (int)G_TIDE.ICONSIZE : 24;
    if (icon.empty()) return FNLOADNAMEDICONWIDGET("application-x-addon", size);
    if (g_file_test(FNUTF8TOOSPATH(icon).c_str(), G_FILE_TEST_IS_REGULAR)) {
        // Fits the picture into a square of the toolbar's icon size and keeps its proportions.
        GdkPixbuf* pix = gdk_pixbuf_new_from_file_at_scale(FNUTF8TOOSPATH(icon).c_str(), size, size, TRUE, nullptr);
        if (pix) {
            GtkWidget* image = gtk_image_new_from_pixbuf(pix);
            // The image widget holds its own reference, so the one from loading is released here.
            g_object_unref(pix);
            return image;
        }
    }
    return FNLOADNAMEDICONWIDGET(icon, size);
}
GtkWidget* host_addtoolbarbutton(intptr_t handle, const char* icon, const char* tooltip, TPLUGINMENUCALLBACK cb,
                                 void* user) {
    if (!plg_valid_handle(handle) || !G_TIDE.TOOLBAR || !cb || G_IPLUGINUICOUNT >= PLUGIN_MAX_UI_ITEMS)
        return nullptr;
    GtkToolItem* button = gtk_tool_button_new(toolbar_image(FNTRIMWHITE(cstr(icon))), nullptr);
    std::string tip = cstr(tooltip);
    if (!tip.empty()) gtk_widget_set_tooltip_text(GTK_WIDGET(button), tip.c_str());
    // The callback and its data are kept on the button itself, so one click handler serves the
    // buttons of every plug-in and no separate record has to be freed.
    g_object_set_data(G_OBJECT(button), "plg_cb", (gpointer)cb);
    g_object_set_data(G_OBJECT(button), "plg_udata", user);
    g_signal_connect(button, "clicked", G_CALLBACK(CBONPLUGINTOOLBARBTNCLICKED), nullptr);
    gtk_toolbar_insert(GTK_TOOLBAR(G_TIDE.TOOLBAR), button, -1);
    gtk_widget_show_all(GTK_WIDGET(button));
    // The entry ties the button to its owner, which is how host_removepluginwidget finds it again.
    G_APLUGINUIITEMS[G_IPLUGINUICOUNT++] = {handle - 1, PLUGIN_UI_TOOLBAR_BUTTON, GTK_WIDGET(button)};
    return GTK_WIDGET(button);
}

// Shared by the side bar and bottom panel slots, which differ only in the notebook and in the kind
// recorded. The kind later decides which notebook the widget is taken out of.
S add_panel_page(intptr_t handle, GtkWidget* widget, const char* title, GtkWidget* notebook, int64_t kind) {
    if (!plg_valid_handle(handle) || !notebook || !widget || G_IPLUGINUICOUNT >= PLUGIN_MAX_UI_ITEMS) return -1;
    std::string label = cstr(title);
    // A page without a title is labelled with the plug-in's name.
    if (label.empty()) label = G_APLUGINS[handle - 1].NAME;
    int page = gtk_notebook_append_page(GTK_NOTEBOOK(notebook), widget, gtk_label_new(label.c_str()));
    gtk_widget_show_all(widget);
    G_APLUGINUIITEMS[G_IPLUGINUICOUNT++] = {handle - 1, kind, widget};
    // This is the page's position at the moment of adding. It can shift when other pages come or
    // go, so removal goes by widget instead.
    return page;
}
S host_addsidebartab(intptr_t handle, GtkWidget* widget, const char* title) {
    return add_panel_page(handle, widget, title, G_TIDE.SIDEBARNOTEBOOK, PLUGIN_UI_SIDEBAR_TAB);
}
S host_addbottomtab(intptr_t handle, GtkWidget* widget, const char* title) {
    return add_panel_page(handle, widget, title, G_TIDE.BOTTOMNOTEBOOK, PLUGIN_UI_BOTTOM_TAB);
}
void host_removepluginwidget(intptr_t handle, GtkWidget* widget) {
    if (!plg_valid_handle(handle) || !widget) return;
    for (intptr_t i = 0; i < G_IPLUGINUICOUNT; ++i) {
        TPLUGINUIITEM& item = G_APLUGINUIITEMS[i];
        // Owner and widget must both match, so a plug-in cannot remove another one's widget
        // through its own handle.
        if (item.PLUGININDEX != handle - 1 || item.WIDGET != widget) continue;
        bool was_main = G_TIDE.MAINWINDOW != nullptr;
        // Taking the widget out may drop its last reference and destroy it. A plug-in that wants
        // to use it again must hold a reference of its own.
        if (was_main) plg_take_out_widget(item);
        // The later entries move down one place, which keeps their order and leaves no gap. The
        // freed last place is then reset.
        for (intptr_t j = i + 1; j < G_IPLUGINUICOUNT; ++j) G_APLUGINUIITEMS[j - 1] = G_APLUGINUIITEMS[j];
        G_APLUGINUIITEMS[--G_IPLUGINUICOUNT] = TPLUGINUIITEM();
        return;
    }
}
void host_logmessage(const char* text) {
    if (text) SUBLOGOUTPUT(text);
}
void host_debuglogmessage(const char* text) {
    // The line break is added here, so plug-ins send the bare text.
    if (text) SUBDBGQUEUELOGMESSAGE(std::string(text) + "\n");
}
void host_clearbuilddiagnostics() {
    // The output list and the marks in the editors are separate, so both have to be cleared.
    if (G_TIDE.BUILDOUTPUTSTORE) gtk_list_store_clear(G_TIDE.BUILDOUTPUTSTORE);
    SUBEDITORCLEARALLBUILDDIAGNOSTICS();
}
void host_addbuilddiagnostic(S severity, const char* file_label, S line, const char* message, const char* path,
                             S clear_first) {
    std::string label = cstr(file_label), text = cstr(message);
    std::string full = path ? FNTONATIVEPATH(path) : "";
    // Without a label the file name is cut from the path, so "src/a.bas" is listed as "a.bas".
    if (label.empty() && !full.empty()) label = FNEXTRACTFILENAME(full);
    // Severities outside 1 to 4 are recorded as 4, so the row never gets an unknown kind.
    intptr_t kind = severity >= 1 && severity <= 4 ? severity : 4;
    SUBBUILDOUTPUTAPPENDROW(kind, label, line, text, full, clear_first != 0, 0);
}
void host_diffopenfiles(const char* left, const char* right) {
    std::string a = FNTONATIVEPATH(FNTRIMWHITE(cstr(left))), b = FNTONATIVEPATH(FNTRIMWHITE(cstr(right)));
    if (!left || !right || a.empty() || b.empty()) return;
    SUBDIFFOPENFILES(a, b);
}
void host_diffopenfilewithtab(const char* path, S index) {
    std::string p = FNTONATIVEPATH(FNTRIMWHITE(cstr(path)));
    TEDITORTAB* tab = tab_by_global_index(index);
    if (p.empty() || !tab) return;
    SUBDIFFOPENFILEWITHTAB(p, tab);
}
S host_isprojectloaded() { return G_TIDE.PROJLOADED ? 1 : 0; }
// The project text getters copy whatever the shared state holds without testing PROJLOADED. A
// plug-in should ask ISPROJECTLOADED first.
S host_getprojectname(char* dst, S len) { return FNPLUGINCOPYSTRTOBUF(G_TIDE.PROJNAME, dst, len); }
S host_getprojectdir(char* dst, S len) { return FNPLUGINCOPYSTRTOBUF(G_TIDE.PROJDIR, dst, len); }
S host_getprojectfbppath(char* dst, S len) { return FNPLUGINCOPYSTRTOBUF(G_TIDE.PROJFILE, dst, len); }
S host_getprojectmainfile(char* dst, S len) { return FNPLUGINCOPYSTRTOBUF(G_TIDE.PROJMAINFILE, dst, len); }
S host_getprojectcompilerflags(char* dst, S len) { return FNPLUGINCOPYSTRTOBUF(G_TIDE.PROJCOMPILERFLAGS, dst, len); }
S host_getprojectitemcount() { return G_TIDE.PROJLOADED ? (S)G_TIDE.PROJITEMCOUNT : 0; }
S host_getprojectiteminfo(S index, char* dst, S len, S* kind) {
    // The index is held against the stored count and the real size of the list, so a difference
    // between the two cannot lead past the end.
    bool ok = G_TIDE.PROJLOADED && index >= 0 && index < G_TIDE.PROJITEMCOUNT &&
              (size_t)index < G_TIDE.PROJITEMS.size();
    if (!ok) {
        // On failure kind is set to 0 and dst is left untouched, so the plug-in must look at the
        // result before reading the buffer.
        if (kind) *kind = 0;
        return 0;
    }
    if (kind) *kind = (S)G_TIDE.PROJITEMS[index].ROLE;
    // The copier's length is dropped because the result is a success flag, so a cut path is not
    // reported.
    FNPLUGINCOPYSTRTOBUF(G_TIDE.PROJITEMS[index].PATH, dst, len);
    return 1;
}
S host_projectadditem(const char* path, S kind) {
    std::string p = FNTRIMWHITE(cstr(path));
    // A kind outside 0 to 3 is added as 0 instead of being refused. The tree is rebuilt only after
    // the project accepted the item.
    if (p.empty() || !FNPROJECTADDITEM(p, kind >= 0 && kind <= 3 ? kind : 0)) return 0;
    SUBREFRESHPROJECTTREE();
    return 1;
}
S host_projectremoveitem(const char* path) {
    std::string p = FNTRIMWHITE(cstr(path));
    if (p.empty() || !FNPROJECTREMOVEITEM(p)) return 0;
    SUBREFRESHPROJECTTREE();
    return 1;
}
S host_projectsave() { return FNPROJECTSAVE("") ? 1 : 0; }
void host_buildproject(S rebuild_all, S run_after) { SUBBUILDPROJECT(rebuild_all != 0, run_after != 0); }
void host_buildcurrentfile(S run_after) { SUBBUILDCURRENTFILE(run_after != 0); }
void host_runtarget() {
    if (G_TIDE.PROJLOADED)
        SUBRUNPROJECTBINARY();
    else
        SUBRUNCURRENTFILEBINARY();
}
S host_getcompilerpath(char* dst, S len) {
    std::string path = FNTRIMCHARS(G_TIDE.COMPILERPATH, " \t");
    // With no compiler configured the bare command name "fbc" is returned, so the result is not
    // necessarily a full path.
    return FNPLUGINCOPYSTRTOBUF(path.empty() ? "fbc" : path, dst, len);
}
S host_expandmacros(const char* text, char* dst, S len) {
    if (!text) return FNPLUGINCOPYSTRTOBUF("", dst, len);
    return FNPLUGINCOPYSTRTOBUF(FNEXTTOOLSEXPANDMACROS(text, nullptr), dst, len);
}
void host_registereventhook(intptr_t handle, S event_id, TPLUGINEVENTCALLBACK cb, void* user) {
    if (!plg_valid_handle(handle) || !cb || G_IPLUGINHOOKCOUNT >= PLUGIN_MAX_HOOKS) return;
    for (intptr_t i = 0; i < G_IPLUGINHOOKCOUNT; ++i) {
        TPLUGINHOOK& h = G_APLUGINHOOKS[i];
        // Registering the same callback again for the same event only replaces its user data. The
        // callback therefore holds one place in the table, not two.
        if (h.PLUGININDEX == handle - 1 && h.EVENTID == event_id && h.CALLBACK == cb) {
            h.USERDATA = user;
            return;
        }
    }
    G_APLUGINHOOKS[G_IPLUGINHOOKCOUNT++] = {handle - 1, event_id, cb, user};
}
void host_unregistereventhook(intptr_t handle, S event_id, TPLUGINEVENTCALLBACK cb) {
    if (!plg_valid_handle(handle)) return;
    plg_remove_where(G_APLUGINHOOKS, G_IPLUGINHOOKCOUNT, [&](const TPLUGINHOOK& h) {
        // Without a callback, each of this plug-in's hooks for the event goes; hooks of other
        // plug-ins stay, in their old order.
        return h.PLUGININDEX == handle - 1 && h.EVENTID == event_id && (!cb || h.CALLBACK == cb);
    });
}
S host_getlanguagecode(char* dst, S len) {
    std::string code = FNASCIILOWER(FNTRIMWHITE(G_TIDE.LANGUAGE));
    return FNPLUGINCOPYSTRTOBUF(code.empty() ? "en" : code, dst, len);
}
S host_getpluginlangstr(intptr_t handle, const char* key, const char* def, char* dst, S len) {
    // The plug-in's default stands unless a translation with text is found, so an unknown key or a
    // bad handle still gives usable text.
    std::string text = cstr(def);
    if (plg_valid_handle(handle) && key) {
        // The wanted key is put in upper case and then compared exactly, so a stored key is found
        // only if it is in upper case too.
        std::string k = FNASCIIUPPER(FNTRIMWHITE(key));
        const TPLUGINENTRY& e = G_APLUGINS[handle - 1];
        if (!k.empty())
            for (int64_t i = 0; i < e.LANGCOUNT; ++i)
                if (e.LANGSTRINGS[i].KEY == k) {
                    if (!e.LANGSTRINGS[i].VALUE.empty()) text = e.LANGSTRINGS[i].VALUE;
                    // The first matching key ends the search, even when its value is empty and the
                    // default stays.
                    break;
                }
    }
    return FNPLUGINCOPYSTRTOBUF(text, dst, len);
}
S host_getpluginconfigdir(intptr_t handle, char* dst, S len) {
    if (!plg_valid_handle(handle)) return FNPLUGINCOPYSTRTOBUF("", dst, len);
    std::string id = FNTRIMWHITE(G_APLUGINS[handle - 1].ID);
    // Plug-ins with a blank ID share the folder "default_plugin"; the others get one named after
    // their ID.
    std::string dir = FNTONATIVEPATH(FNPLUGINSGETUSERBASEDIR() + "/plugins_config/" + (id.empty() ? "default_plugin" : id));
    // The folder is created before its path is handed out, so a plug-in need not make it before
    // writing its settings.
    FNFSMAKEDIRRECURSIVE(dir);
    return FNPLUGINCOPYSTRTOBUF(dir, dst, len);
}
void host_beginexternalchangemute() { SUBEDITORBEGINEXTERNALCHANGEMUTE(); }

// A tab with unsaved edits whose file a plug-in's writer (git, a restore) changed meanwhile.
struct THELDTAB {
    // A serial is kept instead of a pointer, because the tab may be closed before its turn comes.
    uint64_t SERIAL;
    // The time the editor had recorded before the hold, put back once the silent reload is over.
    int64_t DISKMTIME;
};

// The silent reload that ends the mute never takes such a tab: its disk time is moved on so the
// catch-up passes it by, and afterwards the editor's own question about it is asked.
std::vector<THELDTAB> hold_modified_changed_tabs() {
    std::vector<THELDTAB> held;
    for (GtkWidget* nb : {G_TIDE.NOTEBOOK, G_TIDE.NOTEBOOK2})
        for (int i = 0, n = notebook_pages(nb); i < n; ++i) {
            TEDITORTAB* tab = FNGETTABFROMWIDGET(gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), i));
            if (!tab || !tab->MODIFIED || tab->FILEPATH.empty()) continue;
            int64_t now = FNGETFILEDISKTIMESTAMP(tab->FILEPATH);
            // A time of 0 gives nothing to compare, and an equal time means the file has not
            // moved, so neither kind of tab needs holding.
            if (now == 0 || now == tab->DISKMTIME) continue;
            held.push_back({tab->SERIAL, tab->DISKMTIME});
            // With 100 recorded and 160 on disk, the list keeps 100 and the tab now says 160, so
            // the tab looks up to date during the catch-up.
            tab->DISKMTIME = now;
        }
    return held;
}

void host_endexternalchangemute(S reload) {
    std::vector<THELDTAB> held;
    // Only the call that ends the outermost mute, at depth 1, holds tabs. It must happen before
    // the call below, which lowers the depth and does the reload.
    if (reload != 0 && G_IEDITOREXTERNALMUTEDEPTH == 1) held = hold_modified_changed_tabs();
    SUBEDITORENDEXTERNALCHANGEMUTE(reload != 0);
    for (const THELDTAB& h : held) {
        TEDITORTAB* tab = FNFINDEDITORTABBYSERIAL(h.SERIAL);
        // The question for an earlier tab may have closed this one.
        if (!tab) continue;
        // With the old time back, the file counts as changed again. Without this step the check
        // below would find nothing to ask about.
        tab->DISKMTIME = h.DISKMTIME;
        SUBLOGOUTPUT(FNLANGFMT2("LOG_PLUGIN_KEPT_UNSAVED",
                                "Unsaved changes kept in tab '%1': its file was changed on disk: %2", tab->DISPLAYNAME,
                                tab->FILEPATH));
        // The question may close the tab or open others: the next one is found again by its serial.
        SUBEDITORCHECKTABEXTERNALCHANGE(tab->SCIWIDGET);
    }
}
}  // namespace

// Fills the caller's table for one plug-in. The functions are the same for each plug-in, but the
// handle differs, so every plug-in needs a table of its own.
void SUBPLUGINSFILLHOSTAPI(TPLUGINHOSTAPI* api, intptr_t handle) {
    // Zeroing first means that a slot left without an assignment is null and not a stray address.
    memset(api, 0, sizeof *api);
    // Lets a plug-in compare the table's size with the one it was built against before it uses the
    // later slots.
    api->CBSIZE = (int32_t)sizeof(TPLUGINHOSTAPI);
    api->APIVERSION = PLUGIN_API_VERSION;
    api->PLUGINHANDLE = handle;
    // A slot added to the struct also needs its line here. The compiler checks the signatures, but
    // slots of the same shape, such as GETPROJECTNAME and GETPROJECTDIR, can be swapped without an
    // error.
    api->SENDSCINTILLA = host_sendscintilla;
    api->GETTABCOUNT = host_gettabcount;
    api->GETACTIVETABINDEX = host_getactivetabindex;
    api->SETACTIVETABINDEX = host_setactivetabindex;
    api->GETTABSCINTILLAWIDGET = host_gettabscintillawidget;
    api->NEWTAB = host_newtab;
    api->OPENFILE = host_openfile;
    api->SAVETAB = host_savetab;
    api->SAVEALLTABS = host_savealltabs;
    api->CLOSETAB = host_closetab;
    api->GETTABFILEPATH = host_gettabfilepath;
    api->GETTABTITLE = host_gettabtitle;
    api->ISTABMODIFIED = host_istabmodified;
    api->GETTABENCODING = host_gettabencoding;
    api->SETTABENCODING = host_settabencoding;
    api->GETTABSYNTAXMODE = host_gettabsyntaxmode;
    api->SETTABSYNTAXMODE = host_settabsyntaxmode;
    api->GETTEXT = host_gettext;
    api->SETTEXT = host_settext;
    api->GETSELECTEDTEXT = host_getselectedtext;
    api->REPLACESELECTION = host_replaceselection;
    api->GETCURSORPOS = host_getcursorpos;
    api->SETCURSORPOS = host_setcursorpos;
    api->GETMAINWINDOW = host_getmainwindow;
    api->GETSIDEBARNOTEBOOK = host_getsidebarnotebook;
    api->GETBOTTOMNOTEBOOK = host_getbottomnotebook;
    api->GETSTATUSBARBOX = host_getstatusbarbox;
    api->ADDMENUITEM = host_addmenuitem;
    api->ADDTOOLBARBUTTON = host_addtoolbarbutton;
    api->ADDSIDEBARTAB = host_addsidebartab;
    api->ADDBOTTOMTAB = host_addbottomtab;
    api->REMOVEPLUGINWIDGET = host_removepluginwidget;
    api->LOGMESSAGE = host_logmessage;
    api->DEBUGLOGMESSAGE = host_debuglogmessage;
    api->CLEARBUILDDIAGNOSTICS = host_clearbuilddiagnostics;
    api->ADDBUILDDIAGNOSTIC = host_addbuilddiagnostic;
    api->DIFFOPENFILES = host_diffopenfiles;
    api->DIFFOPENFILEWITHTAB = host_diffopenfilewithtab;
    api->ISPROJECTLOADED = host_isprojectloaded;
    api->GETPROJECTNAME = host_getprojectname;
    api->GETPROJECTDIR = host_getprojectdir;
    api->GETPROJECTFBPPATH = host_getprojectfbppath;
    api->GETPROJECTMAINFILE = host_getprojectmainfile;
    api->GETPROJECTCOMPILERFLAGS = host_getprojectcompilerflags;
    api->GETPROJECTITEMCOUNT = host_getprojectitemcount;
    api->GETPROJECTITEMINFO = host_getprojectiteminfo;
    api->PROJECTADDITEM = host_projectadditem;
    api->PROJECTREMOVEITEM = host_projectremoveitem;
    api->PROJECTSAVE = host_projectsave;
    api->BUILDPROJECT = host_buildproject;
    api->BUILDCURRENTFILE = host_buildcurrentfile;
    api->RUNTARGET = host_runtarget;
    api->GETCOMPILERPATH = host_getcompilerpath;
    api->EXPANDMACROS = host_expandmacros;
    api->REGISTEREVENTHOOK = host_registereventhook;
    api->UNREGISTEREVENTHOOK = host_unregistereventhook;
    api->GETLANGUAGECODE = host_getlanguagecode;
    api->GETPLUGINLANGSTR = host_getpluginlangstr;
    api->GETPLUGINCONFIGDIR = host_getpluginconfigdir;
    api->BEGINEXTERNALCHANGEMUTE = host_beginexternalchangemute;
    api->ENDEXTERNALCHANGEMUTE = host_endexternalchangemute;
}

