// Diff view: building it, reading and comparing the two sources, saving a side and closing.
#include <functional>

#include "codeintel/fb_intellisense.h"
#include "editor/encoding_utils.h"
#include "editor/gui_diff.h"
#include "editor/gui_editor.h"
#include "editor/gui_search.h"
#include "editor/sci_compat.h"
#include "plugins/host/plugin_manager.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/gui_panels.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

namespace {

// Puts a two-pane comparison in place of the editor area, fills each side from an open tab or from
// disk, and writes a side back to its file. Every way of opening ends in SUBDIFFOPENSOURCES, which
// asks about unsaved sides, reads both sources, and only then shows the view, compares the texts
// and renders them. Widgets and side data live in the global G_TDIFF; closing just hides the
// widgets, and SUBDIFFCLEANUPRESOURCES destroys them. The dialogs run the main loop, so tabs are
// kept across them by serial and looked up again. A save also reloads the tabs that show the same
// file.
constexpr int32_t kPluginEventDiffClosed = 12;

// One source as read for a side.
struct TDIFFSOURCE {
    std::string TEXT;
    std::string ENCODING;
    bool BOM{false};
    int64_t EOLMODE{0};
    std::string NAME;
    std::string PATH;
    uint64_t TABSERIAL{0};
};

GtkWindow* main_window() { return G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr; }

// Walks the first notebook, then the second. A visitor that returns false ends the whole walk, not
// just the current notebook. The page count is read once per notebook, so a visitor must not add
// or remove pages.
void for_each_tab(const std::function<bool(TEDITORTAB*)>& visit) {
    for (GtkWidget* nb : {G_TIDE.NOTEBOOK, G_TIDE.NOTEBOOK2}) {
        if (!nb) continue;
        for (int i = 0, n = gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)); i < n; ++i)
            if (TEDITORTAB* tab = FNGETTABFROMWIDGET(gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), i)))
                if (!visit(tab)) return;
    }
}

// Untitled tabs have an empty path and cannot match. If both notebooks show the file, the tab in
// the first one wins.
TEDITORTAB* tab_showing(const std::string& path) {
    TEDITORTAB* found = nullptr;
    if (path.empty()) return nullptr;
    for_each_tab([&](TEDITORTAB* tab) {
        if (!tab->FILEPATH.empty() && FNPATHSEQUAL(tab->FILEPATH, path)) found = tab;
        return found == nullptr;
    });
    return found;
}

// CR LF anywhere makes the side CR LF; otherwise an LF makes it LF.
int64_t eol_mode_of(const std::string& text, int64_t fallback) {
    if (text.find("\r\n") != std::string::npos) return SC_EOL_CRLF;
    if (text.find('\n') != std::string::npos) return SC_EOL_LF;
    // A text without an LF, such as an empty file or a single line, gives nothing to judge by, so
    // the caller's mode stays.
    return fallback;
}

// Takes the text as it stands in the editor, unsaved edits included, and replaces the defaults
// that read_source put in. On false, src is left as it was.
bool read_tab_buffer(TEDITORTAB* tab, TDIFFSOURCE& src) {
    if (!tab || !FNISSCINTILLAWIDGET(tab->SCIWIDGET)) return false;
    GtkWidget* sci = tab->SCIWIDGET;
    sptr_t len = FNSCI(sci, SCI_GETLENGTH);
    // Scintilla's pointer holds only until the document changes, so the bytes are copied at once.
    // The explicit length keeps any NUL bytes inside the text.
    const char* p = len > 0 ? reinterpret_cast<const char*>(FNSCI(sci, SCI_GETCHARACTERPOINTER)) : nullptr;
    src.TEXT = p ? std::string(p, (size_t)len) : std::string();
    src.ENCODING = tab->ENCODING;
    src.BOM = tab->HASBOM;
    src.EOLMODE = FNSCI(sci, SCI_GETEOLMODE);
    src.NAME = tab->DISPLAYNAME;
    src.PATH = tab->FILEPATH;
    src.TABSERIAL = tab->SERIAL;
    return true;
}

// Looks for the text in a fixed order: the given tab, then an open tab showing the path, then the
// disk. A path that is open with unsaved edits is thus compared with those edits, and the side
// gets that tab's serial.
bool read_source(const std::string& path, TEDITORTAB* tab, TDIFFSOURCE& src) {
    src = TDIFFSOURCE();
    src.ENCODING = G_TIDE.DEFAULTENCODING.empty() ? "UTF-8" : G_TIDE.DEFAULTENCODING;
    src.EOLMODE = G_TIDE.DEFAULTEOLMODE;
    // Comes before the test for an empty path, because an untitled tab has no path and can still
    // be compared.
    if (tab) return read_tab_buffer(tab, src);
    if (path.empty()) return false;
    if (TEDITORTAB* open = tab_showing(path)) return read_tab_buffer(open, src);
    std::string encoding;
    bool bom = false;
    // The default encoding goes in, and the encoding to keep for saving comes back in a variable
    // of its own.
    if (!FNLOADTEXTFILEUTF8(path, src.ENCODING, src.TEXT, encoding, bom)) return false;
    src.ENCODING = encoding;
    src.BOM = bom;
    src.PATH = FNTONATIVEPATH(path);
    src.NAME = FNEXTRACTFILENAME(src.PATH);
    // The default mode set above serves only as the fallback: "a\r\nb" gives CR LF whatever the
    // default is, while "a" keeps the default.
    src.EOLMODE = eol_mode_of(src.TEXT, src.EOLMODE);
    return true;
}

// Copies everything but the text, which the caller hands to the comparison itself. It also clears
// the modified flag, so it must run after the user was asked about unsaved edits.
void take_side(const TDIFFSOURCE& s, bool left) {
    (left ? G_TDIFF.LEFTPATH : G_TDIFF.RIGHTPATH) = s.PATH;
    (left ? G_TDIFF.LEFTTABSERIAL : G_TDIFF.RIGHTTABSERIAL) = s.TABSERIAL;
    (left ? G_TDIFF.LEFTNAME : G_TDIFF.RIGHTNAME) = s.NAME;
    (left ? G_TDIFF.LEFTENCODING : G_TDIFF.RIGHTENCODING) = s.ENCODING;
    (left ? G_TDIFF.LEFTBOM : G_TDIFF.RIGHTBOM) = s.BOM;
    (left ? G_TDIFF.LEFTEOLMODE : G_TDIFF.RIGHTEOLMODE) = s.EOLMODE;
    (left ? G_TDIFF.LEFTMODIFIED : G_TDIFF.RIGHTMODIFIED) = false;
}

// A side without a path comes from an untitled tab and goes by the tab's display name.
std::string side_title(const std::string& path, const std::string& name) {
    return path.empty() ? name : FNEXTRACTFILENAME(path);
}

// Widgets of the view clear their own field when GTK destroys them.
void track(GtkWidget*& field, GtkWidget* widget) {
    field = widget;
    // GObject keeps the address of the field, so the field must stay in place as long as the
    // widget lives. The fields passed here are members of the global G_TDIFF.
    g_object_add_weak_pointer(G_OBJECT(widget), (gpointer*)&field);
}

void add_button(GtkWidget* box, GtkWidget*& field, const char* icon, const char* key, const char* english,
                GCallback handler, gpointer data = nullptr) {
    track(field, FNCREATECOMPACTDIFFICONBUTTON(icon, FNLANGSTR(key, english)));
    g_signal_connect(field, "clicked", handler, data);
    gtk_box_pack_start(GTK_BOX(box), field, FALSE, FALSE, 0);
}

void add_separator(GtkWidget* box) {
    gtk_box_pack_start(GTK_BOX(box), gtk_separator_new(GTK_ORIENTATION_VERTICAL), FALSE, FALSE, 3);
}

// Serves both copy buttons: the right one passes 1 as its data, the left one passes the null
// default.
void on_copy_clicked(GtkButton*, gpointer to_right) { SUBDIFFCOPYCURRENTHUNK(to_right != nullptr); }

GtkWidget* build_toolbar() {
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_NONE);
    // With horizontal scrolling the view can become narrower than the row of buttons; otherwise
    // the buttons would set its minimum width.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_NEVER);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_container_set_border_width(GTK_CONTAINER(box), 2);
    gtk_container_add(GTK_CONTAINER(scroller), box);
    add_button(box, G_TDIFF.BTNPREV, "go-up", "DIFF_BTN_PREV", "Prev Diff", G_CALLBACK(CBONDIFFPREVCLICKED));
    add_button(box, G_TDIFF.BTNNEXT, "go-down", "DIFF_BTN_NEXT", "Next Diff", G_CALLBACK(CBONDIFFNEXTCLICKED));
    add_separator(box);
    add_button(box, G_TDIFF.BTNCOPYTORIGHT, "edit-copy", "DIFF_BTN_COPY_RIGHT", "Copy >>", G_CALLBACK(on_copy_clicked),
               GINT_TO_POINTER(1));
    add_button(box, G_TDIFF.BTNCOPYTOLEFT, "edit-copy", "DIFF_BTN_COPY_LEFT", "<< Copy", G_CALLBACK(on_copy_clicked));
    add_separator(box);
    add_button(box, G_TDIFF.BTNSAVELEFT, "media-floppy", "DIFF_BTN_SAVE_LEFT", "Save Left",
               G_CALLBACK(CBONDIFFSAVELEFTCLICKED));
    add_button(box, G_TDIFF.BTNSAVERIGHT, "media-floppy", "DIFF_BTN_SAVE_RIGHT", "Save Right",
               G_CALLBACK(CBONDIFFSAVERIGHTCLICKED));
    add_button(box, G_TDIFF.BTNREFRESH, "view-refresh", "COMMON_REFRESH", "Refresh", G_CALLBACK(CBONDIFFREFRESHCLICKED));
    track(G_TDIFF.COUNTERLABEL, gtk_label_new(""));
    gtk_widget_set_margin_start(G_TDIFF.COUNTERLABEL, 8);
    gtk_widget_set_margin_end(G_TDIFF.COUNTERLABEL, 8);
    // The label expands over the free space between the buttons packed from the start and the
    // close button packed at the end.
    gtk_box_pack_start(GTK_BOX(box), G_TDIFF.COUNTERLABEL, TRUE, TRUE, 0);
    track(G_TDIFF.BTNCLOSE, FNCREATECOMPACTDIFFICONBUTTON("window-close", FNLANGSTR("DIFF_BTN_CLOSE", "Close Diff")));
    g_signal_connect(G_TDIFF.BTNCLOSE, "clicked", G_CALLBACK(CBONDIFFCLOSECLICKED), nullptr);
    gtk_box_pack_end(GTK_BOX(box), G_TDIFF.BTNCLOSE, FALSE, FALSE, 0);
    return scroller;
}

// Builds one side and hands the header and pane back through the two references, which must be
// fields that outlive the widgets because track registers them.
GtkWidget* build_half(GtkWidget*& header, GtkWidget*& sci) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    track(header, gtk_label_new(""));
    gtk_label_set_xalign(GTK_LABEL(header), 0.0f);
    gtk_label_set_ellipsize(GTK_LABEL(header), PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_set_margin_start(header, 6);
    gtk_widget_set_margin_top(header, 3);
    gtk_widget_set_margin_bottom(header, 3);
    track(sci, scintilla_new());
    // Both panes share this handler and pass no data, so only the pane argument tells them apart.
    g_signal_connect(sci, "sci-notify", G_CALLBACK(CBONDIFFSCINOTIFY), nullptr);
    gtk_box_pack_start(GTK_BOX(box), header, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), sci, TRUE, TRUE, 0);
    return box;
}

// Builds the widgets without placing them in the window; show_view_in_editor_area does that.
void build_view() {
    GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    track(G_TDIFF.ROOTBOX, root);
    // Turns the floating reference into one the view owns, independent of any container.
    // SUBDIFFCLEANUPRESOURCES gives it back with g_object_unref.
    g_object_ref_sink(root);
    gtk_box_pack_start(GTK_BOX(root), build_toolbar(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(root), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
    track(G_TDIFF.PANED, gtk_paned_new(GTK_ORIENTATION_HORIZONTAL));
    // Both halves may resize and shrink, so they share a change of window width and the divider
    // can be dragged past a pane's minimum size.
    gtk_paned_pack1(GTK_PANED(G_TDIFF.PANED), build_half(G_TDIFF.LEFTHEADER, G_TDIFF.LEFTSCI), TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(G_TDIFF.PANED), build_half(G_TDIFF.RIGHTHEADER, G_TDIFF.RIGHTSCI), TRUE, TRUE);
    gtk_box_pack_start(GTK_BOX(root), G_TDIFF.PANED, TRUE, TRUE, 0);
}

void show_view_in_editor_area() {
    SUBSEARCHHIDEBAR();
    // Built on the first opening and reused afterwards. If GTK has destroyed the root, its field
    // is null again and the view is built anew.
    if (!G_TDIFF.ROOTBOX) build_view();
    if (G_TIDE.WELCOMEPANEL) gtk_widget_hide(G_TIDE.WELCOMEPANEL);
    // SUBDIFFCLOSEVIEW tests the same split condition to bring the editor back, so the two must
    // stay in step.
    if (G_TIDE.SPLITMODE != 0 && G_TIDE.SPLITPANED)
        gtk_widget_hide(G_TIDE.SPLITPANED);
    else if (G_TIDE.NOTEBOOK)
        gtk_widget_hide(G_TIDE.NOTEBOOK);
    // After an earlier close the root is only hidden and still has its parent; GTK refuses to pack
    // a widget that already has one.
    if (!gtk_widget_get_parent(G_TDIFF.ROOTBOX))
        gtk_box_pack_start(GTK_BOX(G_TIDE.EDITORAREA), G_TDIFF.ROOTBOX, TRUE, TRUE, 0);
    gtk_widget_show_all(G_TDIFF.ROOTBOX);
    G_TIDE.DIFFVIEWACTIVE = true;
    // The new widgets get their size only when the main loop lays them out, so centring the
    // divider has to wait.
    g_idle_add(FNIDLECENTERDIFFPANED, nullptr);
}

// Drops the callbacks that belong to the texts shown so far. Without this, a recalculation or
// history step requested for the old comparison could run on the next one.
void remove_pending_sources() {
    if (G_TDIFF.RECALCTIMERID) g_source_remove(G_TDIFF.RECALCTIMERID);
    if (G_TDIFF.LEADERIDLEID) g_source_remove(G_TDIFF.LEADERIDLEID);
    if (G_TDIFF.HISTORYIDLEID) g_source_remove(G_TDIFF.HISTORYIDLEID);
    // A source id must not be removed twice: GLib complains about an unknown id, and a reused one
    // would belong to another source.
    G_TDIFF.RECALCTIMERID = G_TDIFF.LEADERIDLEID = G_TDIFF.HISTORYIDLEID = 0;
    G_TDIFF.SCROLLLEADER = nullptr;
}

// The Compare Files dialog's list: one entry per open tab, untitled ones by their place and name.
struct TDIFFCHOICE {
    std::string LABEL;
    uint64_t SERIAL{0};
};

std::vector<TDIFFCHOICE> open_tab_choices() {
    std::vector<TDIFFCHOICE> list;
    for_each_tab([&](TEDITORTAB* tab) {
        // The number is the place in the whole list, saved files included: after one saved file,
        // the first untitled tab is "[2] name". It keeps untitled tabs with equal names apart.
        std::string label = !tab->FILEPATH.empty()
                                ? tab->FILEPATH
                                : "[" + std::to_string(list.size() + 1) + "] " + tab->DISPLAYNAME;
        list.push_back({label, tab->SERIAL});
        return true;
    });
    return list;
}

GtkWidget* add_source_row(GtkWidget* grid, int row, const std::string& label, const std::vector<TDIFFCHOICE>& list,
                          size_t initial) {
    GtkWidget* caption = gtk_label_new(label.c_str());
    gtk_label_set_xalign(GTK_LABEL(caption), 0.0f);
    GtkWidget* combo = gtk_combo_box_text_new_with_entry();
    gtk_widget_set_hexpand(combo, TRUE);
    for (const TDIFFCHOICE& c : list) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), c.LABEL.c_str());
    GtkWidget* entry = gtk_bin_get_child(GTK_BIN(combo));
    // Enter in the field triggers the dialog's default response, which the caller sets to Compare.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    // An index past the end leaves the field empty. With one open tab, the left row (0) is filled
    // in and the right row (1) is blank.
    if (initial < list.size()) gtk_entry_set_text(GTK_ENTRY(entry), list[initial].LABEL.c_str());
    GtkWidget* browse = gtk_button_new_with_label(FNLANGSTR("COMMON_BROWSE", "Browse...").c_str());
    g_signal_connect(browse, "clicked", G_CALLBACK(CBONDIFFBROWSEFILECLICKED), combo);
    gtk_grid_attach(GTK_GRID(grid), caption, 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), combo, 1, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), browse, 2, row, 1, 1);
    return combo;
}

// A side chosen in the dialog: a list entry names its tab, anything else is a path.
void resolve_choice(GtkWidget* combo, const std::vector<TDIFFCHOICE>& list, std::string& path, TEDITORTAB*& tab) {
    // Reads the entry rather than the selected item, so picked, typed and browsed values all take
    // the same way.
    path = FNTRIMWHITE(gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo)))));
    tab = nullptr;
    for (const TDIFFCHOICE& c : list)
        if (c.LABEL == path) {
            // The tab may have closed while the dialog ran. The lookup then gives null and the
            // text is left to be treated as a path.
            tab = FNFINDEDITORTABBYSERIAL(c.SERIAL);
            // An untitled tab makes the path empty, so callers must test the tab as well as the
            // path.
            if (tab) path = tab->FILEPATH;
            // Needed because path may have just changed and must not be compared with the
            // remaining labels. Of equal labels, the first entry counts.
            break;
        }
}

// Returns GTK's raw response. Closing the dialog without a button gives a value other than these
// three, so callers should take anything but YES and NO as a cancel.
int ask_save_modified_sides() {
    GtkWidget* dlg = gtk_message_dialog_new(
        main_window(), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
        FNLANGSTR("DIFF_SAVE_MODIFIED_PROMPT", "Save modified files in Diff view before closing?").c_str());
    gtk_dialog_add_button(GTK_DIALOG(dlg), FNLANGSTR("COMMON_SAVE_ALL", "Save All").c_str(), GTK_RESPONSE_YES);
    gtk_dialog_add_button(GTK_DIALOG(dlg), FNLANGSTR("COMMON_DONT_SAVE", "Don't Save").c_str(), GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(dlg), FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL);
    int answer = gtk_dialog_run(GTK_DIALOG(dlg));
    gtk_widget_destroy(dlg);
    return answer;
}

// Returns true only with a non-empty path; a cancelled dialog leaves the caller's path unchanged.
bool choose_save_path(std::string& path) {
    GtkWidget* dlg = gtk_file_chooser_dialog_new(
        FNLANGSTR("DLG_SAVE_FILE_AS_TITLE", "Save File As").c_str(), main_window(), GTK_FILE_CHOOSER_ACTION_SAVE,
        FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL, FNLANGSTR("COMMON_SAVE", "Save").c_str(),
        GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dlg), TRUE);
    bool chosen = false;
    if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT)
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg))) {
            // GTK hands over a string in the file name encoding that the caller must free, so it
            // is converted and copied before g_free.
            path = FNTONATIVEPATH(FNOSTOUTF8PATH(name));
            g_free(name);
            chosen = !path.empty();
        }
    gtk_widget_destroy(dlg);
    return chosen;
}

// A tab showing the saved file takes the new text, unless it holds edits of its own that the side did
// not come from: those wait for the changes-on-disk check.
void reload_tab_from_disk(TEDITORTAB* tab, uint64_t side_serial) {
    if (tab->MODIFIED && tab->SERIAL != side_serial) return;
    std::string text, encoding;
    bool bom = false;
    // If the file cannot be read back, the tab keeps its text, flags and timestamp.
    if (!FNLOADTEXTFILEUTF8(tab->FILEPATH, tab->ENCODING, text, encoding, bom)) return;
    GtkWidget* sci = tab->SCIWIDGET;
    FNSCI(sci, SCI_SETTEXT, 0, (sptr_t)text.c_str());
    // SCI_SETTEXT counts as an edit that can be undone. Emptying the buffer keeps Ctrl+Z from
    // going back to the text before the reload, and the save point then marks the new text as
    // unmodified.
    FNSCI(sci, SCI_EMPTYUNDOBUFFER);
    FNSCI(sci, SCI_SETSAVEPOINT);
    tab->MODIFIED = false;
    // Brings the stored time up to the file just loaded, so that the save made here does not look
    // like a later change on disk.
    tab->DISKMTIME = FNGETFILEDISKTIMESTAMP(tab->FILEPATH);
    SUBUPDATETABTITLEDISPLAY(sci, tab);
}

}  // namespace

GtkWidget* FNCREATECOMPACTDIFFICONBUTTON(const std::string& icon_name, const std::string& tooltip) {
    GtkWidget* button = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    // A click leaves the keyboard focus where it was, so a pane goes on receiving keys.
    gtk_widget_set_focus_on_click(button, FALSE);
    gtk_widget_set_tooltip_text(button, tooltip.c_str());
    if (GtkWidget* image = FNLOADNAMEDICONWIDGET(icon_name, G_TIDE.ICONSIZE)) {
        gtk_button_set_image(GTK_BUTTON(button), image);
        // GTK can hide button images through a desktop setting; this button has no text to fall
        // back on.
        gtk_button_set_always_show_image(GTK_BUTTON(button), TRUE);
    }
    return button;
}

// Runs once, since FALSE removes the idle source. The widgets are tested again because they may be
// gone by then. A width of 1000 puts the divider at 500; at 40 or less it stays where it is.
gboolean FNIDLECENTERDIFFPANED(gpointer) {
    if (G_TDIFF.PANED && G_TIDE.EDITORAREA) {
        int width = gtk_widget_get_allocated_width(G_TIDE.EDITORAREA);
        if (width > 40) gtk_paned_set_position(GTK_PANED(G_TDIFF.PANED), width / 2);
    }
    return FALSE;
}

// A given tab takes precedence over its path, which then serves only for the error message.
// Returning early, on a cancel or a failed read, leaves the current comparison on screen.
void SUBDIFFOPENSOURCES(const std::string& left_path, TEDITORTAB* left_tab, const std::string& right_path,
                        TEDITORTAB* right_tab) {
    // The serials must be read before the question, while the tab pointers are known to be valid.
    uint64_t lserial = left_tab ? left_tab->SERIAL : 0, rserial = right_tab ? right_tab->SERIAL : 0;
    if (!FNDIFFCONFIRMDISCARDSIDES()) return;
    // The question ran the main loop: a tab named by the caller may be gone.
    if ((lserial && !(left_tab = FNFINDEDITORTABBYSERIAL(lserial))) ||
        (rserial && !(right_tab = FNFINDEDITORTABBYSERIAL(rserial))))
        return;
    // Both sources go into locals first, so a failure on the right side does not leave the view
    // with a new left side and an old right one.
    TDIFFSOURCE left, right;
    if (!read_source(left_path, left_tab, left)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_OPEN_ERR", "Error opening file: %1", left_path));
        return;
    }
    if (!read_source(right_path, right_tab, right)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_OPEN_ERR", "Error opening file: %1", right_path));
        return;
    }
    if (G_TIDE.EDITORAREA) show_view_in_editor_area();
    // Must come before the new texts are rendered, as the pending callbacks were meant for the old
    // ones.
    remove_pending_sources();
    take_side(left, true);
    take_side(right, false);
    SUBDIFFAPPLYSCIVISUALTHEME(G_TDIFF.LEFTSCI);
    SUBDIFFAPPLYSCIVISUALTHEME(G_TDIFF.RIGHTSCI);
    SUBDIFFCOMPUTEDOCUMENTS(left.TEXT, right.TEXT, G_TDIFF.RESULT);
    // Starts at the first difference; -1 means that the texts have none.
    G_TDIFF.CURRENTHUNK = G_TDIFF.RESULT.HUNKS.empty() ? -1 : 0;
    if (G_TDIFF.LEFTSCI && G_TDIFF.RIGHTSCI) SUBDIFFRENDERRESULTTOEDITORS(0);
    // The history starts from what the panes show, so it has to follow the rendering.
    SUBDIFFRESETHISTORY();
    // Comes after the rendering has scrolled to the top, so the view ends up at the first
    // difference.
    if (G_TDIFF.CURRENTHUNK == 0) SUBDIFFJUMPTOHUNK(0);
    SUBDIFFUPDATEHEADERLABELS();
    SUBDIFFUPDATETOOLBARCOUNTER();
    if (G_TIDE.MAINWINDOW) {
        std::string title = "Diff: " + side_title(G_TDIFF.LEFTPATH, G_TDIFF.LEFTNAME) + " <-> " +
                            side_title(G_TDIFF.RIGHTPATH, G_TDIFF.RIGHTNAME) + " \xE2\x80\x94 Zunvar";
        gtk_window_set_title(GTK_WINDOW(G_TIDE.MAINWINDOW), title.c_str());
    }
}

// Passes no tabs, yet read_source still prefers the buffer of an open tab showing either path.
void SUBDIFFOPENFILES(const std::string& left_path, const std::string& right_path) {
    SUBDIFFOPENSOURCES(left_path, nullptr, right_path, nullptr);
}

void SUBDIFFOPENFILEWITHTAB(const std::string& left_path, TEDITORTAB* right_tab) {
    if (!right_tab) return;
    SUBDIFFOPENSOURCES(left_path, nullptr, right_tab->FILEPATH, right_tab);
}

// When the split view shows two files and both halves have a current tab, those are compared at
// once. In every other case the dialog asks for the two sides.
void SUBDIFFOPENDIALOGORACTIVEPAIR() {
    if (G_TIDE.SPLITMODE != 0 && G_TIDE.SPLITTWOFILES == 1 && G_TIDE.NOTEBOOK && G_TIDE.NOTEBOOK2) {
        auto current_tab = [](GtkWidget* nb) {
            int page = gtk_notebook_get_current_page(GTK_NOTEBOOK(nb));
            // GTK reports page -1 for a notebook without pages; the null that results leads on to
            // the dialog.
            return page < 0 ? nullptr : FNGETTABFROMWIDGET(gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), page));
        };
        TEDITORTAB *left = current_tab(G_TIDE.NOTEBOOK), *right = current_tab(G_TIDE.NOTEBOOK2);
        if (left && right) {
            SUBDIFFOPENSOURCES(left->FILEPATH, left, right->FILEPATH, right);
            return;
        }
    }
    std::vector<TDIFFCHOICE> list = open_tab_choices();
    GtkWidget* dlg = gtk_dialog_new_with_buttons(
        FNLANGSTR("DIFF_DLG_SELECT_TITLE", "Compare Files (Diff)").c_str(), main_window(),
        (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(),
        GTK_RESPONSE_CANCEL, FNLANGSTR("DIFF_BTN_COMPARE", "Compare").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_ACCEPT);
    SUBAPPLYADAPTIVEDIALOGSIZE(dlg, 580, 175);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
    GtkWidget* left = add_source_row(grid, 0, FNLANGSTR("DIFF_DLG_LEFT_LBL", "Left File (Original):"), list, 0);
    GtkWidget* right = add_source_row(grid, 1, FNLANGSTR("DIFF_DLG_RIGHT_LBL", "Right File (Modified):"), list, 1);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dlg))), grid, TRUE, TRUE, 0);
    gtk_widget_show_all(dlg);
    if (gtk_dialog_run(GTK_DIALOG(dlg)) != GTK_RESPONSE_ACCEPT) {
        gtk_widget_destroy(dlg);
        return;
    }
    std::string lpath, rpath;
    TEDITORTAB *ltab = nullptr, *rtab = nullptr;
    // The entries belong to the dialog, so both must be read before it is destroyed.
    resolve_choice(left, list, lpath, ltab);
    resolve_choice(right, list, rpath, rtab);
    gtk_widget_destroy(dlg);
    // Each side needs a path or a tab; an untitled tab has only the latter.
    if ((!lpath.empty() || ltab) && (!rpath.empty() || rtab)) SUBDIFFOPENSOURCES(lpath, ltab, rpath, rtab);
}

void CBONDIFFBROWSEFILECLICKED(GtkButton* button, gpointer combo) {
    GtkWidget* entry = combo ? gtk_bin_get_child(GTK_BIN(combo)) : nullptr;
    if (!entry) return;
    // Makes the chooser belong to the window holding the button, here the Compare dialog. For a
    // widget outside any window GTK returns the topmost ancestor, hence the GTK_IS_WINDOW test
    // below.
    GtkWidget* top = button ? gtk_widget_get_toplevel(GTK_WIDGET(button)) : nullptr;
    GtkWidget* dlg = gtk_file_chooser_dialog_new(
        FNLANGSTR("DLG_OPEN_FILE_TITLE", "Open File").c_str(), GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
        GTK_FILE_CHOOSER_ACTION_OPEN, FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
        FNLANGSTR("COMMON_OPEN", "Open").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    std::string start = FNUTF8TOOSPATH(G_TIDE.LASTDIR);
    if (!G_TIDE.LASTDIR.empty() && g_file_test(start.c_str(), G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dlg), start.c_str());
    if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT)
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg))) {
            std::string path = FNTONATIVEPATH(FNOSTOUTF8PATH(name));
            g_free(name);
            gtk_entry_set_text(GTK_ENTRY(entry), path.c_str());
            std::string dir = FNEXTRACTDIR(path);
            if (!dir.empty()) G_TIDE.LASTDIR = dir;
        }
    gtk_widget_destroy(dlg);
}

// Returns false when the user cancels the file chooser or the write fails. The side then keeps its
// path and its modified flag, so a caller about to close can stop.
bool FNDIFFSAVESIDE(int64_t side) {
    bool left = side == 0;
    // Works on a copy: a path picked in the chooser reaches G_TDIFF only once the file has been
    // written.
    std::string path = left ? G_TDIFF.LEFTPATH : G_TDIFF.RIGHTPATH;
    const std::string encoding = left ? G_TDIFF.LEFTENCODING : G_TDIFF.RIGHTENCODING;
    const bool bom = left ? G_TDIFF.LEFTBOM : G_TDIFF.RIGHTBOM;
    if (path.empty() && !choose_save_path(path)) return false;

    // Takes the real text, without the phantom lines that a pane holds for alignment and that must
    // not reach the file.
    const std::string text = FNDIFFEXTRACTREALDOCUMENTTEXT(side);
    SUBEDITORREPORTINTERRUPTEDSAVES(path);
    if (!FNSAVETEXTFILEFROMUTF8(path, text, encoding, bom)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_SAVE_ERR", "Error saving file: %1", path));
        return false;
    }
    const uint64_t serial = left ? G_TDIFF.LEFTTABSERIAL : G_TDIFF.RIGHTTABSERIAL;
    const std::string name = FNEXTRACTFILENAME(path);
    if (TEDITORTAB* source = serial ? FNFINDEDITORTABBYSERIAL(serial) : nullptr)
        if (source->FILEPATH.empty()) {
            source->FILEPATH = path;
            source->DISPLAYNAME = name;
        }
    (left ? G_TDIFF.LEFTPATH : G_TDIFF.RIGHTPATH) = path;
    (left ? G_TDIFF.LEFTNAME : G_TDIFF.RIGHTNAME) = name;
    (left ? G_TDIFF.LEFTMODIFIED : G_TDIFF.RIGHTMODIFIED) = false;
    // Has to follow the naming above: an untitled tab just given its path is now found by it,
    // reloaded and no longer modified. The walk covers all tabs, since the file may be open in
    // both notebooks.
    for_each_tab([&](TEDITORTAB* tab) {
        if (!tab->FILEPATH.empty() && FNPATHSEQUAL(tab->FILEPATH, path)) reload_tab_from_disk(tab, serial);
        return true;
    });
    SUBUPDATESAVEALLSTATE();
    SUBINTELLISENSEUPDATESINGLEFILE(path);
    SUBDIFFUPDATEHEADERLABELS();
    SUBLOGOUTPUT(FNLANGFMT2("LOG_FILE_SAVED", "Saved file: %1 [%2]", path, encoding));
    return true;
}

void CBONDIFFSAVELEFTCLICKED(GtkButton*, gpointer) { FNDIFFSAVESIDE(0); }
void CBONDIFFSAVERIGHTCLICKED(GtkButton*, gpointer) { FNDIFFSAVESIDE(1); }

// Saves the sides one after the other. If the left is written and the right fails, the left stays
// saved and the result is false, so the caller keeps the view open.
bool FNDIFFCONFIRMDISCARDSIDES() {
    // The flags stay set after "Don't Save", so once the view is closed they may speak of
    // discarded edits; the active test keeps those from being asked about again.
    if (!G_TIDE.DIFFVIEWACTIVE || (!G_TDIFF.LEFTMODIFIED && !G_TDIFF.RIGHTMODIFIED)) return true;
    int answer = ask_save_modified_sides();
    if (answer == GTK_RESPONSE_NO) return true;
    // Covers Cancel as well as a dialog closed without a button.
    if (answer != GTK_RESPONSE_YES) return false;
    if (G_TDIFF.LEFTMODIFIED && !FNDIFFSAVESIDE(0)) return false;
    if (G_TDIFF.RIGHTMODIFIED && !FNDIFFSAVESIDE(1)) return false;
    return true;
}

// Asks before it changes anything, so a cancel leaves the view as it was, pending callbacks
// included.
void SUBDIFFCLOSEVIEW() {
    if (!G_TIDE.DIFFVIEWACTIVE) return;
    if (!FNDIFFCONFIRMDISCARDSIDES()) return;
    remove_pending_sources();
    G_TIDE.DIFFVIEWACTIVE = false;
    // Hidden rather than destroyed, so the next opening reuses the panes.
    if (G_TDIFF.ROOTBOX) gtk_widget_hide(G_TDIFF.ROOTBOX);
    if (G_TIDE.SPLITMODE != 0 && G_TIDE.SPLITPANED)
        gtk_widget_show_all(G_TIDE.SPLITPANED);
    else
        SUBUPDATEEDITOREMPTYSTATE();
    SUBUPDATEMAINWINDOWTITLE();
    SUBUPDATESTATUSBAR();
    SUBINTELLISENSESYNCACTIVETABNOW();
    SUBPLUGINSNOTIFYPROJECTEVENT(kPluginEventDiffClosed, "");
}

void CBONDIFFCLOSECLICKED(GtkButton*, gpointer) { SUBDIFFCLOSEVIEW(); }

// Frees everything without asking about modified sides, so a caller that cares for them must call
// FNDIFFCONFIRMDISCARDSIDES first.
void SUBDIFFCLEANUPRESOURCES() {
    remove_pending_sources();
    G_TDIFF.LEFTPHANTOM.clear();
    G_TDIFF.RIGHTPHANTOM.clear();
    G_TDIFF.PHANTOMCOUNT = 0;
    G_TDIFF.LEFTHISTORY = TDIFFSIDEHISTORY();
    G_TDIFF.RIGHTHISTORY = TDIFFSIDEHISTORY();
    SUBDIFFRESULTFREE(G_TDIFF.RESULT);
    if (GtkWidget* root = G_TDIFF.ROOTBOX) {
        // Must name the same field address that track registered, and must run while the field
        // still holds the root. The local copy is used from here on.
        g_object_remove_weak_pointer(G_OBJECT(root), (gpointer*)&G_TDIFF.ROOTBOX);
        G_TDIFF.ROOTBOX = nullptr;
        // Destroys the child widgets too, and their weak pointers set the other widget fields to
        // null, ready for build_view to fill again.
        gtk_widget_destroy(root);
        // Releases the reference that build_view took with g_object_ref_sink.
        g_object_unref(root);
    }
    G_TIDE.DIFFVIEWACTIVE = false;
}
