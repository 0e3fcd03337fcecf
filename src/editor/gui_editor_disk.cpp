// Changes on disk behind the editor's back: the checks and their questions, the mute that other
// writers hold with its catch-up, reloads in place, and the File Encoding dialog.
#include <cctype>
#include <string>
#include <vector>

#include "codeintel/fb_intellisense.h"
#include "editor/gui_editor.h"
#include "editor/gui_editor_private.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/gui_panels.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

using namespace editor_private;

// A depth rather than a flag, so that mutes can nest. While it is above zero the checks return at
// once, and the End that brings it to zero catches up.
int64_t G_IEDITOREXTERNALMUTEDEPTH = 0;

// The order is that of the combo box, and FNENCODINGDIALOGINDEX returns positions in it. UTF-8
// must stay first, as index 0 is the answer for unknown names, and the loop there repeats the
// count of 10.
const char* const EDITOR_ENCODING_CHOICES[10] = {"UTF-8",  "Windows-1251", "Windows-1252", "Windows-1250",
                                                 "CP866",  "CP437",        "KOI8-R",       "UTF-16LE",
                                                 "UTF-32LE", "ISO-8859-1"};

namespace {

// Set while one check with its question runs: focus changes and tab switches meanwhile start none.
bool BINEXTERNALCHECK = false;

// What a reload from disk leaves behind, whoever asked for it.
void take_disk_text(TEDITORTAB* tab, const std::string& text) {
    reload_text_in_place(tab->SCIWIDGET, text);
    tab->MODIFIED = false;
    // Takes the time of the file just read, so the next check finds no difference and asks
    // nothing.
    tab->DISKMTIME = FNGETFILEDISKTIMESTAMP(tab->FILEPATH);
    SUBUPDATETABTITLEDISPLAY(tab->SCIWIDGET, tab);
}

// The text in the editor now differs from what the disk holds, so the tab counts as unsaved even
// if the user typed nothing.
void mark_kept(TEDITORTAB* tab) {
    tab->MODIFIED = true;
    SUBUPDATETABTITLEDISPLAY(tab->SCIWIDGET, tab);
    SUBUPDATESAVEALLSTATE();
}

// The tab's file was read and replaced its text; encoding and BOM come from the loader.
bool reload_from_disk(TEDITORTAB* tab) {
    std::string text, used;
    bool bom = false;
    // The results go to locals first: when the read fails, the tab keeps its text, encoding and
    // BOM flag.
    if (!FNLOADTEXTFILEUTF8(tab->FILEPATH, tab->ENCODING, text, used, bom)) return false;
    take_disk_text(tab, text);
    tab->ENCODING = used;
    tab->HASBOM = bom;
    SUBINTELLISENSEUPDATESINGLEFILE(tab->FILEPATH);
    return true;
}

// Receives a serial and a copy of the path instead of the tab, because the question runs a main
// loop in which the tab can be closed. The tab is looked up again after the answer, and nothing
// happens if it is gone.
void ask_changed(uint64_t serial, const std::string& path, bool modified) {
    std::string question =
        modified ? FNLANGFMT1("DLG_EXT_MOD_DIRTY_PROMPT",
                              "File '%1' was modified externally, and you also have unsaved changes in the "
                              "editor.\n\nReload from disk and discard your unsaved changes?",
                              path)
                 : FNLANGFMT1("DLG_EXT_MOD_PROMPT",
                              "File '%1' was modified externally.\n\nDo you want to reload it from disk?", path);
    int answer = ask(GTK_MESSAGE_QUESTION, question,
                     {{FNLANGSTR("BTN_RELOAD_DISK", "Reload"), GTK_RESPONSE_YES},
                      {FNLANGSTR("BTN_KEEP_EDITOR", "Keep Editor Version"), GTK_RESPONSE_NO}},
                     GTK_RESPONSE_YES);
    TEDITORTAB* tab = FNFINDEDITORTABBYSERIAL(serial);
    if (!tab) return;
    // Closing the question without choosing a button also counts as keeping the editor's version,
    // since anything but Yes leads here.
    if (answer != GTK_RESPONSE_YES) {
        mark_kept(tab);
        return;
    }
    if (!reload_from_disk(tab)) return;
    SUBUPDATESAVEALLSTATE();
    SUBUPDATESTATUSBAR();
    SUBINTELLISENSESYNCACTIVETABNOW();
    SUBLOGOUTPUT(FNLANGFMT1("LOG_EXT_FILE_RELOADED", "Reloaded externally modified file: %1", path));
}

// Follows the same pattern as ask_changed() for a file whose time came back as 0: the serial is
// resolved again after the question, then the tab is saved or marked as unsaved.
void ask_vanished(uint64_t serial, const std::string& path) {
    int answer = ask(GTK_MESSAGE_WARNING,
                     FNLANGFMT1("DLG_EXT_DEL_PROMPT",
                                "File '%1' no longer exists on disk (it may have been deleted or moved).\n\nDo you "
                                "want to save it again from the editor?",
                                path),
                     {{FNLANGSTR("COMMON_SAVE", "Save"), GTK_RESPONSE_YES},
                      {FNLANGSTR("BTN_KEEP_IN_EDITOR", "Keep in Editor"), GTK_RESPONSE_NO}},
                     GTK_RESPONSE_YES);
    TEDITORTAB* tab = FNFINDEDITORTABBYSERIAL(serial);
    if (!tab) return;
    if (answer == GTK_RESPONSE_YES)
        FNSAVETAB(tab, false);
    else
        mark_kept(tab);
}

void check_notebook(GtkWidget* nb) {
    // Serials first: a question may close or move pages while it runs.
    std::vector<uint64_t> serials;
    for (int i = 0, n = page_count(nb); i < n; ++i)
        if (TEDITORTAB* tab = FNGETTABFROMWIDGET(nth_page(nb, i))) serials.push_back(tab->SERIAL);
    // Tabs closed during an earlier question are no longer found and are skipped. Each check
    // finishes its question before the next begins, so the questions come one after another.
    for (uint64_t s : serials)
        if (TEDITORTAB* tab = FNFINDEDITORTABBYSERIAL(s)) SUBEDITORCHECKTABEXTERNALCHANGE(tab->SCIWIDGET);
}

// Brings the tabs up to date after a mute without asking anything. With reload false the new disk
// times are merely accepted, so changes made during the mute raise no question later.
void catch_up_notebook(GtkWidget* nb, bool reload) {
    for (int i = 0, n = page_count(nb); i < n; ++i) {
        GtkWidget* page = nth_page(nb, i);
        TEDITORTAB* tab = FNISSCINTILLAWIDGET(page) ? FNGETTABFROMWIDGET(page) : nullptr;
        if (!tab || tab->FILEPATH.empty()) continue;
        int64_t now = FNGETFILEDISKTIMESTAMP(tab->FILEPATH);
        if (now == tab->DISKMTIME) continue;
        tab->DISKMTIME = now;
        // A time of 0 means there is no file to read, so the text stays in the editor.
        if (reload && now != 0) reload_from_disk(tab);
    }
}

}  // namespace

namespace editor_private {

void reload_text_in_place(GtkWidget* sci, const std::string& text) {
    sptr_t caret = FNSCI(sci, SCI_GETCURRENTPOS);
    sptr_t first = FNSCI(sci, SCI_GETFIRSTVISIBLELINE);
    // The disk is the truth also while a debug target holds the buffers read-only.
    sptr_t read_only = FNSCI(sci, SCI_GETREADONLY);
    // Scintilla ignores a replacement in a read-only document, so the flag is lifted here and put
    // back to its former value below.
    FNSCI(sci, SCI_SETREADONLY, 0);
    // The whole text is replaced as one undo action instead of emptying the history, so a single
    // Undo brings the former text back.
    FNSCI(sci, SCI_BEGINUNDOACTION);
    FNSCI(sci, SCI_SETTARGETSTART, 0);
    FNSCI(sci, SCI_SETTARGETEND, FNSCI(sci, SCI_GETLENGTH));
    FNSCI(sci, SCI_REPLACETARGET, text.size(), (sptr_t)text.data());
    FNSCI(sci, SCI_ENDUNDOACTION);
    // Must follow the replacement: it declares the new text to be the unmodified state.
    FNSCI(sci, SCI_SETSAVEPOINT);
    FNSCI(sci, SCI_SETREADONLY, read_only);
    sptr_t len = FNSCI(sci, SCI_GETLENGTH);
    // The caret keeps its byte position where the new text is long enough; a caret at 500 in a
    // text that is now 320 bytes long goes to 320.
    sptr_t at = caret < len ? caret : len;
    FNSCI(sci, SCI_SETEMPTYSELECTION, at);
    FNSCI(sci, SCI_SETFIRSTVISIBLELINE, first);
}

}  // namespace editor_private

void SUBEDITORBEGINEXTERNALCHANGEMUTE() { ++G_IEDITOREXTERNALMUTEDEPTH; }

// Every Begin needs one End. After two Begins the first End lowers the depth to 1 and returns, and
// the second reaches 0 and catches up; its reload argument decides for the whole muted time. The
// guard keeps a surplus End from making the depth negative.
void SUBEDITORENDEXTERNALCHANGEMUTE(bool reload) {
    if (G_IEDITOREXTERNALMUTEDEPTH > 0) --G_IEDITOREXTERNALMUTEDEPTH;
    if (G_IEDITOREXTERNALMUTEDEPTH != 0) return;
    catch_up_notebook(G_TIDE.NOTEBOOK, reload);
    catch_up_notebook(G_TIDE.NOTEBOOK2, reload);
    SUBUPDATESAVEALLSTATE();
    SUBUPDATESTATUSBAR();
    SUBINTELLISENSESYNCACTIVETABNOW();
}

bool FNEDITORISEXTERNALCHANGEMUTED() { return G_IEDITOREXTERNALMUTEDEPTH > 0; }

void SUBEDITORCHECKTABEXTERNALCHANGE(GtkWidget* editor) {
    // A focus change while one of our questions is open is not the user coming back to the files.
    if (!G_TIDE.MONITOREXTERNALCHANGES || G_IEDITOREXTERNALMUTEDEPTH > 0 || !G_TIDE.MAINWINDOW || BINEXTERNALCHECK ||
        question_open())
        return;
    if (!FNISSCINTILLAWIDGET(editor)) return;
    GtkWidget* parent = gtk_widget_get_parent(editor);
    if (!parent || !GTK_IS_NOTEBOOK(parent)) return;
    TEDITORTAB* tab = FNGETTABFROMWIDGET(editor);
    // A tab without a file, or with no disk time recorded, has nothing to compare with.
    if (!tab || tab->FILEPATH.empty() || tab->DISKMTIME == 0) return;
    int64_t now = FNGETFILEDISKTIMESTAMP(tab->FILEPATH);
    // Any difference counts, not just a later time, so a file replaced by an older copy is noticed
    // too.
    if (now == tab->DISKMTIME) return;
    // The question runs a main loop in which focus changes can call this function again. The flag
    // turns those calls away, and no path may leave before it is cleared below.
    BINEXTERNALCHECK = true;
    // Moved before asking, so the same change is asked about once.
    tab->DISKMTIME = now;
    // Copied because the tab may be closed while the question that shows this path is open.
    std::string path = tab->FILEPATH;
    if (now != 0)
        ask_changed(tab->SERIAL, path, tab->MODIFIED);
    else
        ask_vanished(tab->SERIAL, path);
    BINEXTERNALCHECK = false;
}

void SUBEDITORCHECKALLTABSEXTERNALCHANGES() {
    if (!G_TIDE.MONITOREXTERNALCHANGES || G_IEDITOREXTERNALMUTEDEPTH > 0) return;
    check_notebook(G_TIDE.NOTEBOOK);
    check_notebook(G_TIDE.NOTEBOOK2);
}

// ---------------------------------------------------------------------------------------------
// File Encoding dialog

int FNENCODINGDIALOGINDEX(const std::string& encoding) {
    std::string upper;
    // The comparison ignores case, so "windows-1251" gives index 1. The cast is needed because
    // toupper is undefined for negative char values.
    for (char c : encoding) upper += (char)std::toupper((unsigned char)c);
    for (int i = 0; i < 10; ++i) {
        std::string entry;
        for (const char* p = EDITOR_ENCODING_CHOICES[i]; *p; ++p) entry += (char)std::toupper((unsigned char)*p);
        if (entry == upper) return i;
    }
    // An unknown or empty name selects UTF-8.
    return 0;
}

namespace {

// Without a reload the text stays, and the tab is marked as unsaved because its encoding settings
// changed. With one, the file is decoded again using the chosen encoding, and the user's encoding
// and BOM choices are kept instead of those the loader reports, unlike in reload_from_disk().
void apply_encoding_choice(uint64_t serial, const std::string& chosen, bool bom, bool reload) {
    TEDITORTAB* tab = FNFINDEDITORTABBYSERIAL(serial);
    if (!tab) return;
    tab->ENCODING = chosen;
    tab->HASBOM = bom;
    if (reload && !tab->FILEPATH.empty()) {
        std::string text, used;
        bool loaded_bom = false;
        // When the file cannot be read the text stays as it was, but the tab already carries the
        // new encoding and BOM flag.
        if (!FNLOADTEXTFILEUTF8(tab->FILEPATH, chosen, text, used, loaded_bom)) return;
        // One undo action, as the disk reload: edits made before stay reachable through Undo.
        take_disk_text(tab, text);
        SUBUPDATESAVEALLSTATE();
        SUBLOGOUTPUT(FNLANGFMT1("LOG_ENC_RELOADED", "Reloaded with encoding: %1", chosen));
        return;
    }
    mark_kept(tab);
    SUBLOGOUTPUT(FNLANGFMT1("LOG_ENC_CHANGED", "Tab encoding changed to: %1", chosen));
}

}  // namespace

void SUBDIALOGCHANGETABENCODING() {
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (!tab) return;
    // Kept because the tab can be closed while the dialog runs; apply_encoding_choice() looks it
    // up again.
    uint64_t serial = tab->SERIAL;
    GtkWidget* dlg = gtk_dialog_new_with_buttons(
        FNLANGSTR("DLG_FILE_ENC_TITLE", "File Encoding").c_str(),
        G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr, GTK_DIALOG_MODAL,
        FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL, FNLANGSTR("COMMON_APPLY", "Apply").c_str(),
        GTK_RESPONSE_ACCEPT, nullptr);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    GtkWidget* combo = gtk_combo_box_text_new();
    for (const char* e : EDITOR_ENCODING_CHOICES) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), e);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), FNENCODINGDIALOGINDEX(tab->ENCODING));
    GtkWidget* bom =
        gtk_check_button_new_with_label(FNLANGSTR("DLG_ENC_INCLUDE_BOM", "Include BOM (Byte Order Mark)").c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(bom), tab->HASBOM);
    GtkWidget* reload = gtk_check_button_new_with_label(
        FNLANGSTR("DLG_ENC_RELOAD_DISK", "Reload from disk using selected encoding").c_str());
    // A tab that was never saved has no file to reload, so the box cannot be ticked for it.
    gtk_widget_set_sensitive(reload, !tab->FILEPATH.empty());
    GtkWidget* label = gtk_label_new(FNLANGSTR("DLG_ENC_TARGET_LBL", "Target Encoding:").c_str());
    for (GtkWidget* w : {label, combo, bom, reload}) gtk_box_pack_start(GTK_BOX(area), w, FALSE, FALSE, 4);
    gtk_widget_show_all(dlg);

    if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
        // Returns a newly allocated string, or null when no entry is active; it is copied into
        // chosen and then freed.
        gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
        std::string chosen = text && *text ? text : "UTF-8";
        g_free(text);
        // The check boxes are read here, while the dialog that owns them still exists.
        apply_encoding_choice(serial, chosen, gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(bom)),
                              gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(reload)));
    }
    SUBUPDATESTATUSBAR();
    gtk_widget_destroy(dlg);
}
