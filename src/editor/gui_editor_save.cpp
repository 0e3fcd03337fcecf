/*
 * Saves editor tabs to disk and runs the modal questions that go with it. A save checks for
 * outside changes, may ask for a file name, reads the text from Scintilla, recases keywords if
 * wanted, tells the plugins, writes the file, and then brings the tab, titles, menus, project tree
 * and code index up to date. Dialogs run a nested main loop in which the tab can go away, so the
 * save finds it again by serial before going on. Saving many tabs repeats the same path for each
 * changed one. The questions share a counter of open dialogs, so that other code can tell when one
 * is showing.
 */
#include "editor/gui_editor.h"
#include "editor/gui_editor_private.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "codeintel/fb_intellisense.h"
#include "debugger/dbg_core.h"
#include "editor/callbacks.h"
#include "editor/encoding_utils.h"
#include "editor/sci_compat.h"
#include "plugins/host/plugin_manager.h"
#include "project/callbacks.h"
#include "project/gui_project.h"
#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/gui_panels.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

using namespace editor_private;

// ---------------------------------------------------------------------------------------------
// Saving documents

// Provided by the FreeBASIC lexer: re-cases the keywords of a text in place.
void SUBFBLEXERFORMATKEYWORDSCASE(char* buffer, int64_t length, intptr_t keyword_case);

namespace {

// The saving event goes out before the write, the saved event only after the tab's state is
// updated. A failed write therefore sends the first without the second.
constexpr int kPluginEventFileSaving = 2;
constexpr int kPluginEventFileSaved = 3;

// Null before the main window exists; GTK then opens the dialog without a parent.
GtkWindow* main_window() { return G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr; }

// True means "go on and write", also when there was nothing to ask.
bool confirm_overwrite_changed_on_disk(const TEDITORTAB* tab) {
    // A recorded time of 0 means there is nothing to compare the file on disk with.
    if (tab->FILEPATH.empty() || !G_TIDE.MONITOREXTERNALCHANGES || FNEDITORISEXTERNALCHANGEMUTED() ||
        tab->DISKMTIME == 0)
        return true;
    int64_t now = FNGETFILEDISKTIMESTAMP(tab->FILEPATH);
    // Any difference counts, also an older time, as when a previous copy of the file was put back.
    if (now == 0 || now == tab->DISKMTIME) return true;
    int answer = ask(GTK_MESSAGE_WARNING,
                     FNLANGFMT1("DLG_EXT_OVERWRITE_PROMPT",
                                "File '%1' was modified externally on disk since you opened it.\n\nOverwrite it with "
                                "your version from the editor?",
                                tab->FILEPATH),
                     {{FNLANGSTR("BTN_OVERWRITE_DISK", "Overwrite"), GTK_RESPONSE_YES},
                      {FNLANGSTR("COMMON_CANCEL", "Cancel"), GTK_RESPONSE_CANCEL}});
    // Escape or the window's close button gives another response id, so it counts as a refusal.
    return answer == GTK_RESPONSE_YES;
}

// Asked for every existing name the chooser gives: its own check only saw the typed name (not the
// added extension), and its name entry may still complete the text after the answer.
bool confirm_replace_existing(const std::string& path) {
    if (!FNFSFILEEXISTS(path)) return true;
    int answer = ask(GTK_MESSAGE_QUESTION,
                     FNLANGFMT1("DLG_FILE_EXISTS_REPLACE", "A file named '%1' already exists.\n\nDo you want to replace it?",
                                FNEXTRACTFILENAME(path)),
                     {{FNLANGSTR("COMMON_CANCEL", "Cancel"), GTK_RESPONSE_CANCEL},
                      {FNLANGSTR("BTN_REPLACE_FILE", "Replace"), GTK_RESPONSE_YES}});
    return answer == GTK_RESPONSE_YES;
}

// Start folder in order of preference: the tab's own, the open project's, the last one used. If
// none applies, the chooser keeps its own default.
void set_chooser_start(GtkWidget* dlg, const TEDITORTAB* tab) {
    GtkFileChooser* fc = GTK_FILE_CHOOSER(dlg);
    // GLib and GTK take file names in the system's encoding, while the paths kept here are UTF-8,
    // hence the conversion before each call.
    auto is_dir = [](const std::string& d) {
        return !d.empty() && g_file_test(FNUTF8TOOSPATH(d).c_str(), G_FILE_TEST_IS_DIR);
    };
    if (!tab->FILEPATH.empty()) {
        std::string dir = FNEXTRACTDIR(tab->FILEPATH);
        // If the folder is gone, the file's name is still offered, just in another folder.
        if (is_dir(dir)) gtk_file_chooser_set_current_folder(fc, FNUTF8TOOSPATH(dir).c_str());
        gtk_file_chooser_set_current_name(fc, FNEXTRACTFILENAME(tab->FILEPATH).c_str());
        return;
    }
    if (G_TIDE.PROJLOADED && !G_TIDE.PROJDIR.empty())
        gtk_file_chooser_set_current_folder(fc, FNUTF8TOOSPATH(G_TIDE.PROJDIR).c_str());
    else if (is_dir(G_TIDE.LASTDIR))
        gtk_file_chooser_set_current_folder(fc, FNUTF8TOOSPATH(G_TIDE.LASTDIR).c_str());
    gtk_file_chooser_set_current_name(fc, tab->DISPLAYNAME.c_str());
}

// Asks for a file name; false when the user cancels. path keeps its value when GTK gives no local name.
bool choose_save_path(const TEDITORTAB* tab, std::string& path) {
    GtkWidget* dlg = gtk_file_chooser_dialog_new(
        FNLANGSTR("DLG_SAVE_FILE_AS_TITLE", "Save File As").c_str(), main_window(), GTK_FILE_CHOOSER_ACTION_SAVE,
        FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL, FNLANGSTR("COMMON_SAVE", "Save").c_str(),
        GTK_RESPONSE_ACCEPT, nullptr);
    // Both filter pointers are kept to compare with the active filter later, which decides the
    // extension to add.
    GtkFileFilter* src = add_filter(dlg, FNLANGSTR("FILTER_FB_SOURCE", "FreeBASIC Source (*.bas)"), {"*.bas", "*.BAS"});
    GtkFileFilter* hdr =
        add_filter(dlg, FNLANGSTR("FILTER_FB_HEADER", "FreeBASIC Header (*.bi, *.h)"), {"*.bi", "*.BI", "*.h"});
    add_filter(dlg, FNLANGSTR("FILTER_ALL_FILES", "All Files (*)"), {"*"});
    std::string probe = tab->FILEPATH.empty() ? tab->DISPLAYNAME : tab->FILEPATH;
    // Only ".bi" preselects the header filter; any other extension, or none, starts with the
    // source filter.
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dlg), FNEXTRACTFILEEXT(probe) == ".bi" ? hdr : src);
    set_chooser_start(dlg, tab);

    bool accepted = gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT;
    if (accepted) {
        // Read while the dialog still exists; the widget may not be queried once destroyed.
        GtkFileFilter* active = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dlg));
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg))) {
            std::string chosen = FNTONATIVEPATH(FNOSTOUTF8PATH(name));
            g_free(name);
            // A name typed without an extension gets one from the filter: "main" becomes
            // "main.bas" or "main.bi". Under "All Files" it stays "main", and "main.h" is kept
            // under every filter.
            if (FNEXTRACTFILEEXT(chosen).empty() && (active == src || active == hdr))
                chosen += active == src ? ".bas" : ".bi";
            std::string dir = FNEXTRACTDIR(chosen);
            // Remembered even if the user then declines to replace the file.
            if (!dir.empty()) G_TIDE.LASTDIR = dir;
            // Closed before the replace question, so that question stands over the main window
            // alone. This branch returns, so the destroy below is not reached a second time.
            gtk_widget_destroy(dlg);
            if (!confirm_replace_existing(chosen)) return false;
            path = chosen;
            return true;
        }
    }
    gtk_widget_destroy(dlg);
    // Accepted without a local name returns true with the path unchanged; FNSAVETAB stops if that
    // path is empty.
    return accepted;
}

// Copies the text out at once, because Scintilla's pointer holds only until the document next
// changes. The length is passed on, so zero bytes inside the text do not cut it short.
std::string editor_text(GtkWidget* sci) {
    sptr_t len = FNSCI(sci, SCI_GETLENGTH);
    if (len <= 0) return "";
    const char* p = reinterpret_cast<const char*>(FNSCI(sci, SCI_GETCHARACTERPOINTER));
    return p ? std::string(p, (size_t)len) : std::string();
}

// The extension tested is that of the path being written, which in Save As can differ from the
// tab's present file.
bool wants_keyword_recasing(const TEDITORTAB* tab, const std::string& path, const std::string& text) {
    if (tab->SYNTAXMODE != SYNTAXMODE_FREEBASIC || !G_TIDE.CONVERTKEYWORDSONSAVE || text.empty()) return false;
    // Only 1 to 3 ask for a change; 0 and values out of range leave the text as typed.
    if (G_TIDE.KEYWORDCASE < 1 || G_TIDE.KEYWORDCASE > 3) return false;
    std::string ext = FNEXTRACTFILEEXT(path);
    return ext == ".bas" || ext == ".bi";
}

// Replaces each run of differing bytes in the editor, as one undo step, keeping selection and scroll.
void apply_recased_runs(GtkWidget* sci, const std::string& before, const std::string& after) {
    // These byte positions stay right because each run is replaced by one of the same length.
    sptr_t anchor = FNSCI(sci, SCI_GETANCHOR), caret = FNSCI(sci, SCI_GETCURRENTPOS);
    sptr_t first = FNSCI(sci, SCI_GETFIRSTVISIBLELINE);
    FNSCI(sci, SCI_BEGINUNDOACTION);
    size_t n = before.size() < after.size() ? before.size() : after.size();
    for (size_t i = 0; i < n;) {
        // For "Dim as" recased to "DIM AS" the equal bytes 0 and 3 are skipped, and the runs 1 to
        // 3 and 4 to 6 (end excluded) are replaced.
        if (before[i] == after[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && before[j] != after[j]) ++j;
        FNSCI(sci, SCI_SETTARGETSTART, i);
        FNSCI(sci, SCI_SETTARGETEND, j);
        // The new bytes fill the target exactly, so offsets into the old text still fit the
        // document for the next run.
        FNSCI(sci, SCI_REPLACETARGET, j - i, (sptr_t)(after.data() + i));
        i = j;
    }
    // Setting the selection can scroll to the caret, so the first visible line is restored after
    // it.
    FNSCI(sci, SCI_SETSEL, anchor, caret);
    FNSCI(sci, SCI_SETFIRSTVISIBLELINE, first);
    FNSCI(sci, SCI_ENDUNDOACTION);
}

// Changes the editor and the caller's text together, so that the file gets what the view shows.
void recase_keywords_if_wanted(TEDITORTAB* tab, const std::string& path, std::string& text) {
    if (!wants_keyword_recasing(tab, path, text)) return;
    // The formatter works in place; the untouched original is needed to find the runs that differ.
    std::string recased = text;
    SUBFBLEXERFORMATKEYWORDSCASE(recased.data(), (int64_t)recased.size(), G_TIDE.KEYWORDCASE);
    // Without this, a save that changes nothing would still touch the undo history.
    if (recased == text) return;
    apply_recased_runs(tab->SCIWIDGET, text, recased);
    text.swap(recased);
}

// Logs the encoding problem, if that was the cause, and then the general error line in every case.
void log_save_failure(const std::string& path, const std::string& encoding, ESAVEFAILURE why) {
    if (why == ESAVEFAILURE::UNREPRESENTABLE)
        SUBLOGOUTPUT(FNLANGFMT2("LOG_FILE_SAVE_ENC_LOSS",
                                "The text holds characters that %2 cannot represent; %1 was left unchanged.", path,
                                encoding));
    else if (why == ESAVEFAILURE::UNKNOWN_ENCODING)
        SUBLOGOUTPUT(FNLANGFMT2("LOG_FILE_SAVE_ENC_UNKNOWN", "Unknown encoding %2; %1 was left unchanged.", path,
                                encoding));
    else if (why == ESAVEFAILURE::INVALID_TEXT)
        SUBLOGOUTPUT(FNLANGFMT2("LOG_FILE_SAVE_ENC_INVALID",
                                "The text holds bytes that are not valid UTF-8 and cannot be written as %2; %1 was "
                                "left unchanged.",
                                path, encoding));
    SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_SAVE_ERR", "Error saving file: %1", path));
}

// Runs only after the write succeeded. The path and name are set first, since the title, tree and
// index updates below depend on them.
void after_successful_save(TEDITORTAB* tab, const std::string& path, bool save_as, bool quiet, intptr_t index) {
    tab->FILEPATH = path;
    tab->DISPLAYNAME = FNEXTRACTFILENAME(path);
    tab->INPROJECT = FNISPATHINSIDEPROJECT(path);
    tab->MODIFIED = false;
    // Read after the write, so that our own save is not taken for an outside change next time.
    tab->DISKMTIME = FNGETFILEDISKTIMESTAMP(path);
    if (save_as) {
        // Save As may have brought another extension and with it another language; an equal mode
        // skips the switch.
        int64_t mode = FNDETECTSYNTAXMODEBYPATH(path);
        if (mode != tab->SYNTAXMODE) SUBSETTABSYNTAXMODE(tab, mode);
    }
    // Scintilla now counts this text as the saved one, also when undo later returns to it.
    FNSCI(tab->SCIWIDGET, SCI_SETSAVEPOINT);
    SUBUPDATETABTITLEDISPLAY(tab->SCIWIDGET, tab);
    SUBUPDATEMAINWINDOWTITLE();
    SUBUPDATESAVEALLSTATE();
    SUBUPDATEPROJECTTREEOPENSTATES();
    SUBADDRECENTFILE(path);
    SUBINTELLISENSEUPDATESINGLEFILE(path);
    SUBINTELLISENSESYNCACTIVETABNOW();
    SUBPLUGINSNOTIFYFILEEVENT(kPluginEventFileSaved, path, index);
    // Quiet drops only this success line; failures are logged all the same.
    if (!quiet) SUBLOGOUTPUT(FNLANGFMT2("LOG_FILE_SAVED", "Saved file: %1 [%2]", path, tab->ENCODING));
}

}  // namespace

// False covers both a cancelled question and a failed write; callers can't tell them apart by the
// result.
bool FNSAVETAB(TEDITORTAB* tab, bool save_as, bool quiet) {
    if (!tab || !FNISSCINTILLAWIDGET(tab->SCIWIDGET)) return false;
    // Copied before any dialog runs, because afterwards the tab may be gone and its fields can't
    // be read.
    uint64_t serial = tab->SERIAL;
    // Save As skips this, as choose_save_path asks its own question about an existing file.
    if (!save_as && !confirm_overwrite_changed_on_disk(tab)) return false;
    std::string path = tab->FILEPATH;
    if ((save_as || path.empty()) && !choose_save_path(tab, path)) return false;
    // The dialogs ran the main loop: the tab may have been closed meanwhile.
    if (FNFINDEDITORTABBYSERIAL(serial) != tab || path.empty()) return false;

    // Taken after the dialogs, so it is the text the editor holds at this moment.
    std::string text = editor_text(tab->SCIWIDGET);
    recase_keywords_if_wanted(tab, path, text);
    // The tab keeps the encoding its text was read in: unchanged text is written back as it was read.

    intptr_t index = FNPLUGINSFINDTABINDEXBYWIDGET(tab->SCIWIDGET);
    // Plugin code runs here, hence the second look for the tab below.
    SUBPLUGINSNOTIFYFILEEVENT(kPluginEventFileSaving, path, index);
    if (FNFINDEDITORTABBYSERIAL(serial) != tab) return false;
    SUBEDITORREPORTINTERRUPTEDSAVES(path);
    ESAVEFAILURE why = ESAVEFAILURE::NONE;
    // On failure the tab keeps its old path and save point. A recasing done above stays in the
    // editor and can be undone.
    if (!FNSAVETEXTFILEFROMUTF8(path, text, tab->ENCODING, tab->HASBOM, &why)) {
        log_save_failure(path, tab->ENCODING, why);
        return false;
    }
    after_successful_save(tab, path, save_as, quiet, index);
    return true;
}

// Goes on after a failed or cancelled save, so one bad tab doesn't keep the others from being
// written; the result is false if any failed.
bool SUBSAVETABSINNOTEBOOK(GtkWidget* notebook, bool project_only) {
    bool all = true;
    int n = page_count(notebook);
    for (int i = 0; i < n; ++i) {
        TEDITORTAB* tab = FNGETTABFROMWIDGET(nth_page(notebook, i));
        // For a project-only save, tabs outside the project and those whose changes were given up
        // at closing are passed over.
        if (!tab || !tab->MODIFIED || (project_only && (!tab->INPROJECT || tab->CLOSEDISCARDED))) continue;
        if (!FNSAVETAB(tab, false)) all = false;
    }
    return all;
}

bool SUBSAVEALLMODIFIEDTABS(bool project_only) {
    // Both calls are made before the results are combined: joined directly by &&, a failure in the
    // first notebook would skip the second.
    bool first = SUBSAVETABSINNOTEBOOK(G_TIDE.NOTEBOOK, project_only);
    bool second = SUBSAVETABSINNOTEBOOK(G_TIDE.NOTEBOOK2, project_only);
    return first && second;
}

void SUBEDITORREPORTINTERRUPTEDSAVES(const std::string& path) {
    // Looks for leftovers of the file a link leads to, not of the link itself.
    std::string target = FNFSRESOLVELINKS(FNUTF8TOOSPATH(path));
    if (target.empty()) return;
    // Stale temporary files go first; the complete copies found next are only reported, and the
    // user decides about them.
    FNFSREMOVESTALETEMPS(target);
    for (const std::string& copy : FNFSINTERRUPTEDCOPIES(target))
        SUBLOGOUTPUT(FNLANGFMT2("LOG_FILE_SAVE_COPY_LEFT",
                                "An interrupted save of %1 left a complete copy of the new text in %2.", path, copy));
}

void SUBUPDATESAVEALLSTATE() {
    bool any = FNGETTOTALOPENTABS() > 0;
    bool modified = FNHASANYMODIFIEDTABS();
    // These need just an open tab, while Save All below needs a changed one. Widgets not yet
    // created are skipped.
    for (GtkWidget* w : {G_TIDE.MNUSAVE, G_TIDE.MNUSAVEAS, G_TIDE.MNUCLOSE, G_TIDE.MNUCLOSEALL})
        if (w) gtk_widget_set_sensitive(w, any);
    for (GtkWidget* w : {G_TIDE.MNUSAVEALL, G_TIDE.TBSAVEALLBUTTON})
        if (w) gtk_widget_set_sensitive(w, modified);
}

// ---------------------------------------------------------------------------------------------
// Questions over the main window

namespace editor_private {

namespace {
// A counter, not a flag, because a dialog's nested loop can open another: with two open, closing
// the inner one leaves 1, still "open".
int questions_open = 0;
}

int run_question(GtkDialog* dialog) {
    // Raised before the nested loop starts, since timers and idle handlers run inside it and may
    // ask question_open().
    ++questions_open;
    int answer = gtk_dialog_run(dialog);
    --questions_open;
    return answer;
}

bool question_open() { return questions_open > 0; }

int ask(GtkMessageType type, const std::string& text, std::initializer_list<std::pair<std::string, int>> buttons,
        int default_response) {
    // The text goes through "%s", so a percent sign in a file name is not read as a format.
    GtkWidget* dlg = gtk_message_dialog_new(G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr,
                                            GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", text.c_str());
    for (const auto& b : buttons) gtk_dialog_add_button(GTK_DIALOG(dlg), b.first.c_str(), b.second);
    if (default_response != 0) gtk_dialog_set_default_response(GTK_DIALOG(dlg), default_response);
    int answer = run_question(GTK_DIALOG(dlg));
    // gtk_dialog_run only hides nothing and frees nothing by itself; the dialog has to be
    // destroyed here.
    gtk_widget_destroy(dlg);
    return answer;
}

// Closing the dialog by other means gives a response that is none of the three, so callers should
// go on only for yes or no.
int ask_save_before_close(const std::string& display_name) {
    return ask(GTK_MESSAGE_WARNING,
               FNLANGFMT1("DLG_SAVE_BEFORE_CLOSE", "Save changes to '%1' before closing?", display_name),
               {{FNLANGSTR("COMMON_SAVE", "Save"), GTK_RESPONSE_YES},
                {FNLANGSTR("COMMON_DONT_SAVE", "Don't Save"), GTK_RESPONSE_NO},
                {FNLANGSTR("COMMON_CANCEL", "Cancel"), GTK_RESPONSE_CANCEL}});
}

}  // namespace editor_private
