/*
 * Builds the preferences page for editing keyword lists and writes the result back. Building
 * copies the word files and the group switches into working arrays, and one editor with two check
 * boxes shows a single group at a time. Changing the group stores the controls in the arrays
 * before loading the next one, so edits survive until they are applied. Applying writes only the
 * changed files, copies the switches to G_TIDE and then reloads the lexer's keywords. Group index,
 * list row and file index are the same number throughout.
 */
#include "editor/keywords_manager.h"

#include <cstdio>

#include <glib/gstdio.h>

#include "debugger/dbg_core.h"
#include "editor/fb_lexer.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

namespace {

// Working state of the page while the dialog lives.
std::string G_AWORKINGKWTEXT[KW_FILE_COUNT];
// Set when a group's text was edited or reset, and cleared only by a successful write or by
// building the page again.
bool G_AWORKINGKWDIRTY[KW_FILE_COUNT]{};
// The switches exist only for the first KW_FB_GROUPS groups, so an index must be checked against
// that limit and not against KW_FILE_COUNT.
bool G_AWORKINGKWHIGHLIGHT[KW_FB_GROUPS]{};
bool G_AWORKINGKWAUTOCOMPLETE[KW_FB_GROUPS]{};
// The group the controls show now, and therefore the one their contents are saved to.
intptr_t G_ISELECTEDKWGROUP = 0;
// True while code fills the controls, so that selecting a row from code is not taken for a choice
// by the user.
bool G_BISPOPULATINGKWCONTROLS = false;
// This and the widget pointers below are borrowed from the page and are null while no page exists,
// so they are tested before use.
GtkWidget* G_PLISTKWGROUPS = nullptr;
GtkWidget* G_PTXTKWEDITOR = nullptr;
GtkTextBuffer* G_PBUFKWEDITOR = nullptr;
GtkWidget* G_PCHKKWHIGHLIGHT = nullptr;
GtkWidget* G_PCHKKWAUTOCOMPLETE = nullptr;
// The text the word editor was given for each group. A file that is not valid UTF-8 is shown with
// replacement characters; only an edit of that shown text marks the group dirty, so merely viewing
// such a group never rewrites its file.
std::string G_ASHOWNKWTEXT[KW_FILE_COUNT];

struct TGROUPTITLE {
    const char* KEY;
    const char* ENGLISH;
};
// The order is the group order: row n of the list stands for group n and its dictionary file. An
// entry moved here alone would put a title over the wrong words.
const TGROUPTITLE kTitles[KW_FILE_COUNT] = {
    {"PREFS_KW_GRP_0", "FreeBASIC: Macros / Preprocessor (keywords0)"},
    {"PREFS_KW_GRP_1", "FreeBASIC: Data Types (keywords1)"},
    {"PREFS_KW_GRP_2", "FreeBASIC: Core / Statements (keywords2)"},
    {"PREFS_KW_GRP_3", "FreeBASIC: User / Libraries 1 (keywords3)"},
    {"PREFS_KW_GRP_4", "FreeBASIC: User / Libraries 2 (keywords4)"},
    {"PREFS_KW_GRP_5", "FreeBASIC: User / Libraries 3 (keywords5)"},
    {"PREFS_KW_GRP_6", "Assembly (keywordsasm)"},
    {"PREFS_KW_GRP_7", "Batch / CMD (keywordsbat)"},
    {"PREFS_KW_GRP_8", "C / C++ (keywordscpp)"},
    {"PREFS_KW_GRP_9", "Windows Resource RC (keywordsrc)"},
    {"PREFS_KW_GRP_10", "Bash / Shell (keywordssh)"},
};

// GTK text buffers accept only valid UTF-8. Valid text comes back unchanged; otherwise the bad
// bytes become replacement characters, so the result may differ from the file and must not be
// written back unless it was edited.
std::string ShownText(const std::string& raw) {
    if (g_utf8_validate(raw.data(), (gssize)raw.size(), nullptr)) return raw;
    gchar* valid = g_utf8_make_valid(raw.data(), (gssize)raw.size());
    std::string out = valid ? valid : "";
    g_free(valid);
    return out;
}

// TRUE includes invisible text, so the result is the full buffer. Without a page it returns an
// empty string, which callers must not mistake for an emptied list.
std::string EditorText() {
    if (!G_PBUFKWEDITOR) return "";
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(G_PBUFKWEDITOR, &a, &b);
    gchar* t = gtk_text_buffer_get_text(G_PBUFKWEDITOR, &a, &b, TRUE);
    std::string out = t ? t : "";
    g_free(t);
    return out;
}

// Clears only the widget pointers. The working texts and switches stay, so they can still be
// applied after the page is gone.
void CBONKWPAGEDESTROY(GtkWidget*, gpointer) {
    G_PLISTKWGROUPS = nullptr;
    G_PTXTKWEDITOR = nullptr;
    G_PBUFKWEDITOR = nullptr;
    G_PCHKKWHIGHLIGHT = nullptr;
    G_PCHKKWAUTOCOMPLETE = nullptr;
}

GtkWidget* BuildGroupList() {
    GtkWidget* list = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_SINGLE);
    for (const TGROUPTITLE& t : kTitles) {
        std::string title = FNLANGSTR(t.KEY, t.ENGLISH);
        GtkWidget* label = gtk_label_new(title.c_str());
        gtk_widget_set_halign(label, GTK_ALIGN_START);
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_widget_set_tooltip_text(label, title.c_str());
        gtk_widget_set_margin_start(label, 6);
        gtk_widget_set_margin_end(label, 6);
        gtk_widget_set_margin_top(label, 4);
        gtk_widget_set_margin_bottom(label, 4);
        // The list box wraps each label in a row of its own, and -1 appends it, which keeps row
        // numbers equal to group numbers.
        gtk_list_box_insert(GTK_LIST_BOX(list), label, -1);
    }
    g_signal_connect(list, "row-selected", G_CALLBACK(CBONKWGROUPROWSELECTED), nullptr);
    return list;
}

}  // namespace

// Returns the bytes as they are, without checking the encoding. A file that cannot be opened gives
// the same empty string as an empty one.
std::string FNREADRAWDICTIONARYFILE(const std::string& path) {
    FILE* f = g_fopen(FNDBGUTF8TOOSPATH(path).c_str(), FOPEN_READ_NOINHERIT);
    if (!f) return "";
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

void SUBCONFIGURECOMPACTSCROLLEDWINDOW(GtkWidget* scrolled, int width, int height) {
    if (!scrolled) return;
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    gtk_widget_set_size_request(scrolled, width, height);
    // Without passing on the natural size, a long word list scrolls inside the frame instead of
    // stretching the dialog. The given width and height act as a minimum.
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scrolled), FALSE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), FALSE);
}

void SUBENABLECHECKBUTTONLABELWRAP(GtkWidget* check) {
    if (!check) return;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(check));
    // The type check also covers a button without a child, since it is false for null.
    if (GTK_IS_LABEL(child)) {
        gtk_label_set_line_wrap(GTK_LABEL(child), TRUE);
        gtk_label_set_xalign(GTK_LABEL(child), 0.0f);
    }
}

// Shows a group's working state in the controls. It overwrites what they hold, so edits must be
// saved with SUBSAVECURRENTKWCONTROLSTOWORKING first. It also ends by clearing the populating
// flag, which the page builder relies on.
void SUBLOADWORKINGTOKWCONTROLS(intptr_t group) {
    if (group < 0 || group >= KW_FILE_COUNT) return;
    G_BISPOPULATINGKWCONTROLS = true;
    G_ISELECTEDKWGROUP = group;
    // Remembers exactly what the editor is given, because the save step compares against this and
    // not against the raw file text.
    G_ASHOWNKWTEXT[group] = ShownText(G_AWORKINGKWTEXT[group]);
    if (G_PBUFKWEDITOR)
        gtk_text_buffer_set_text(G_PBUFKWEDITOR, G_ASHOWNKWTEXT[group].data(), (gint)G_ASHOWNKWTEXT[group].size());
    // The other groups have no switches, so their check boxes are hidden and not read back.
    bool fb = group < KW_FB_GROUPS;
    if (G_PCHKKWHIGHLIGHT) {
        if (fb) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_PCHKKWHIGHLIGHT), G_AWORKINGKWHIGHLIGHT[group]);
        gtk_widget_set_visible(G_PCHKKWHIGHLIGHT, fb);
    }
    if (G_PCHKKWAUTOCOMPLETE) {
        if (fb) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_PCHKKWAUTOCOMPLETE), G_AWORKINGKWAUTOCOMPLETE[group]);
        gtk_widget_set_visible(G_PCHKKWAUTOCOMPLETE, fb);
    }
    G_BISPOPULATINGKWCONTROLS = false;
}

// Copies the controls into the working arrays of the selected group; nothing reaches the disk or
// G_TIDE here.
void SUBSAVECURRENTKWCONTROLSTOWORKING() {
    intptr_t g = G_ISELECTEDKWGROUP;
    if (g < 0 || g >= KW_FILE_COUNT) return;
    if (G_PBUFKWEDITOR) {
        std::string text = EditorText();
        // Compares with the shown text, not the raw bytes. If a file has a broken byte shown as a
        // replacement character, viewing it gives equal texts and the raw bytes stay; after an
        // edit the whole shown text, replacement characters included, becomes the new content.
        if (text != G_ASHOWNKWTEXT[g]) {
            G_AWORKINGKWTEXT[g] = text;
            G_ASHOWNKWTEXT[g] = text;
            G_AWORKINGKWDIRTY[g] = true;
        }
    }
    if (g < KW_FB_GROUPS) {
        if (G_PCHKKWHIGHLIGHT)
            G_AWORKINGKWHIGHLIGHT[g] = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(G_PCHKKWHIGHLIGHT));
        if (G_PCHKKWAUTOCOMPLETE)
            G_AWORKINGKWAUTOCOMPLETE[g] = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(G_PCHKKWAUTOCOMPLETE));
    }
}

// Saving must come before loading, because both work on G_ISELECTEDKWGROUP and loading changes it.
// A null row, sent when the selection is cleared, and the group already shown are ignored.
void CBONKWGROUPROWSELECTED(GtkListBox*, GtkListBoxRow* row, gpointer) {
    if (G_BISPOPULATINGKWCONTROLS || !row) return;
    intptr_t index = gtk_list_box_row_get_index(row);
    if (index < 0 || index >= KW_FILE_COUNT || index == G_ISELECTEDKWGROUP) return;
    SUBSAVECURRENTKWCONTROLSTOWORKING();
    SUBLOADWORKINGTOKWCONTROLS(index);
}

// Takes the list from the keywords folder beside the program and switches both options on. Edits
// still in the editor are dropped on purpose by loading without saving first. The user's own file
// changes only when the page is applied.
void CBONKWRESETDEFAULTCLICKED(GtkButton*, gpointer) {
    intptr_t g = G_ISELECTEDKWGROUP;
    if (g < 0 || g >= KW_FILE_COUNT) return;
    std::string path = FNNORMALIZESLASHES(FNGETEXEDIR()) + "/keywords/" + FNFBLEXERGETDICTFILENAME(g);
    G_AWORKINGKWTEXT[g] = FNREADRAWDICTIONARYFILE(path);
    // Has to be set by hand: the load below makes the shown text equal to the new one, so a later
    // save would see no edit.
    G_AWORKINGKWDIRTY[g] = true;
    if (g < KW_FB_GROUPS) G_AWORKINGKWHIGHLIGHT[g] = G_AWORKINGKWAUTOCOMPLETE[g] = true;
    SUBLOADWORKINGTOKWCONTROLS(g);
}

// Sets up fresh working state, builds the widgets and shows group 0. Edits left from an earlier
// page that were not applied are lost, because the arrays are read again from the files and
// G_TIDE.
GtkWidget* FNKEYWORDSBUILDPREFERENCESPAGE() {
    // Stays true until the final SUBLOADWORKINGTOKWCONTROLS call, so that selecting the first row
    // below does not run the save and load steps on unfinished controls.
    G_BISPOPULATINGKWCONTROLS = true;
    G_ISELECTEDKWGROUP = 0;
    CBONKWPAGEDESTROY(nullptr, nullptr);
    // The folder of user lists has to be prepared before the files are read from it.
    SUBFBLEXERENSUREUSERKEYWORDSDIR();
    std::string dir = FNFBLEXERGETUSERKEYWORDSDIR();
    for (intptr_t g = 0; g < KW_FILE_COUNT; ++g) {
        G_AWORKINGKWTEXT[g] = FNREADRAWDICTIONARYFILE(dir + "/" + FNFBLEXERGETDICTFILENAME(g));
        G_ASHOWNKWTEXT[g] = ShownText(G_AWORKINGKWTEXT[g]);
        G_AWORKINGKWDIRTY[g] = false;
    }
    for (int g = 0; g < KW_FB_GROUPS; ++g) {
        G_AWORKINGKWHIGHLIGHT[g] = G_TIDE.KWHIGHLIGHT[g];
        G_AWORKINGKWAUTOCOMPLETE[g] = G_TIDE.KWAUTOCOMPLETE[g];
    }

    GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_widget_set_name(paned, "fb_kw_paned");
    gtk_paned_set_wide_handle(GTK_PANED(paned), FALSE);
    gtk_container_set_border_width(GTK_CONTAINER(paned), 10);
    gtk_paned_set_position(GTK_PANED(paned), 220);
    // The page's own destruction clears the pointers, so later calls find null instead of freed
    // widgets.
    g_signal_connect(paned, "destroy", G_CALLBACK(CBONKWPAGEDESTROY), nullptr);

    GtkWidget* left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* groupsLabel = gtk_label_new(FNLANGSTR("PREFS_KW_GROUPS_LBL", "Keyword Groups:").c_str());
    gtk_widget_set_halign(groupsLabel, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(left), groupsLabel, FALSE, FALSE, 0);
    GtkWidget* listScroll = gtk_scrolled_window_new(nullptr, nullptr);
    SUBCONFIGURECOMPACTSCROLLEDWINDOW(listScroll, 120, 160);
    G_PLISTKWGROUPS = BuildGroupList();
    gtk_container_add(GTK_CONTAINER(listScroll), G_PLISTKWGROUPS);
    gtk_box_pack_start(GTK_BOX(left), listScroll, TRUE, TRUE, 0);
    gtk_paned_pack1(GTK_PANED(paned), left, FALSE, TRUE);

    GtkWidget* right = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_hexpand(right, TRUE);
    GtkWidget* wordsLabel =
        gtk_label_new(FNLANGSTR("PREFS_KW_WORDS_LBL", "Words (separated by spaces or newlines):").c_str());
    gtk_widget_set_halign(wordsLabel, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(right), wordsLabel, FALSE, FALSE, 0);
    GtkWidget* textScroll = gtk_scrolled_window_new(nullptr, nullptr);
    SUBCONFIGURECOMPACTSCROLLEDWINDOW(textScroll, 140, 140);
    G_PTXTKWEDITOR = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(G_PTXTKWEDITOR), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(G_PTXTKWEDITOR), 4);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(G_PTXTKWEDITOR), 4);
    // The text view owns the buffer, so this pointer ends with the view.
    G_PBUFKWEDITOR = gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_PTXTKWEDITOR));
    gtk_container_add(GTK_CONTAINER(textScroll), G_PTXTKWEDITOR);
    gtk_widget_set_vexpand(textScroll, TRUE);
    gtk_box_pack_start(GTK_BOX(right), textScroll, TRUE, TRUE, 0);

    GtkWidget* bottom = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* checks = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    G_PCHKKWHIGHLIGHT = gtk_check_button_new_with_label(
        FNLANGSTR("PREFS_KW_HIGHLIGHT_CHK", "Highlight this group in the editor").c_str());
    G_PCHKKWAUTOCOMPLETE = gtk_check_button_new_with_label(
        FNLANGSTR("PREFS_KW_AUTOCOMPLETE_CHK", "Include this group in auto-complete (Ctrl+Space)").c_str());
    SUBENABLECHECKBUTTONLABELWRAP(G_PCHKKWHIGHLIGHT);
    SUBENABLECHECKBUTTONLABELWRAP(G_PCHKKWAUTOCOMPLETE);
    gtk_box_pack_start(GTK_BOX(checks), G_PCHKKWHIGHLIGHT, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(checks), G_PCHKKWAUTOCOMPLETE, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bottom), checks, TRUE, TRUE, 0);
    GtkWidget* reset = gtk_button_new_with_label(FNLANGSTR("PREFS_KW_RESET_BTN", "Reset to Default").c_str());
    gtk_widget_set_valign(reset, GTK_ALIGN_END);
    g_signal_connect(reset, "clicked", G_CALLBACK(CBONKWRESETDEFAULTCLICKED), nullptr);
    gtk_box_pack_end(GTK_BOX(bottom), reset, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(right), bottom, FALSE, FALSE, 0);
    gtk_paned_pack2(GTK_PANED(paned), right, TRUE, TRUE);

    // Has to run before the controls are loaded: showing everything afterwards would bring back
    // check boxes that loading had hidden.
    gtk_widget_show_all(paned);
    GtkListBoxRow* first = gtk_list_box_get_row_at_index(GTK_LIST_BOX(G_PLISTKWGROUPS), 0);
    if (first) gtk_list_box_select_row(GTK_LIST_BOX(G_PLISTKWGROUPS), first);
    SUBLOADWORKINGTOKWCONTROLS(0);
    return paned;
}

// Takes over the group still on screen, then writes files and switches. The page must have been
// built before, because the working switches start as false and are copied to G_TIDE as they are.
void SUBKEYWORDSAPPLYPREFERENCESPAGE() {
    if (!G_BISPOPULATINGKWCONTROLS) SUBSAVECURRENTKWCONTROLSTOWORKING();
    SUBFBLEXERENSUREUSERKEYWORDSDIR();
    std::string dir = FNFBLEXERGETUSERKEYWORDSDIR();
    for (intptr_t g = 0; g < KW_FILE_COUNT; ++g) {
        if (!G_AWORKINGKWDIRTY[g]) continue;
        // Replaced through a temporary file: a failed write leaves the old list in place.
        std::string path = dir + "/" + FNFBLEXERGETDICTFILENAME(g);
        // The mark is cleared only after a successful write, so a list that failed is tried again
        // at the next apply, and the other groups are still written.
        if (FNFSWRITEFILEATOMIC(path, G_AWORKINGKWTEXT[g]))
            G_AWORKINGKWDIRTY[g] = false;
        else
            SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_SAVE_ERR", "Error saving file: %1", path));
    }
    for (int g = 0; g < KW_FB_GROUPS; ++g) {
        G_TIDE.KWHIGHLIGHT[g] = G_AWORKINGKWHIGHLIGHT[g];
        G_TIDE.KWAUTOCOMPLETE[g] = G_AWORKINGKWAUTOCOMPLETE[g];
    }
    // Comes last so that the reload finds both the new files and the new switches.
    SUBFBLEXERRELOADKEYWORDS();
}
