/*
 * Routes numbered commands from GTK signals to the editor, project, build, debugger and tool
 * functions, and writes lines to the Log page. CBONCOMMANDACTION takes the number from the
 * signal's data, drops it if the diff view bars it, and asks one dispatch function per area in
 * turn. The first to return true ends the search, so a number must belong to one area; a number
 * that none knows is logged. What a command does often depends on the shared state in G_TIDE and
 * G_TDBG. Logging also works from worker threads, whose lines are passed to the main loop.
 */
#include "shell/callbacks.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codeintel/fb_intellisense.h"
#include "codeintel/help_manager.h"
#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "debugger/dbg_lowlevel.h"
#include "editor/gui_diff.h"
#include "editor/gui_editor.h"
#include "editor/gui_search.h"
#include "editor/sci_compat.h"
#include "plugins/host/plugin_manager.h"
#include "project/external_tools.h"
#include "project/gui_project.h"
#include "project/project_builder.h"
#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "shell/lang_manager.h"
#include <gtk/gtk.h>

#include "shell/zunvar.h"

// Owns the string that SUBLOGOUTPUT allocated and frees it after use. The second call to
// SUBLOGOUTPUT runs in the main loop and therefore takes the direct way.
static gboolean log_line_on_gui_thread(gpointer data) {
    auto* line = static_cast<std::string*>(data);
    SUBLOGOUTPUT(*line);
    delete line;
    return G_SOURCE_REMOVE;
}

// Lines before the Log page exists or after the window is gone are dropped.
void SUBLOGOUTPUT(const std::string& line) {
    // GTK belongs to the main thread; a line from a worker is handed over instead of touching it.
#ifdef __linux__
    const bool on_worker = gettid() != getpid();
#else
    // No cheap main-thread test here: the GUI thread is the one that owns the default main context.
    const bool on_worker = !g_main_context_is_owner(g_main_context_default());
#endif
    // On Linux the main thread has the process id as its thread id, so different ids mean a
    // worker.
    if (on_worker) {
        // The line is copied to the heap because the caller's string may be gone by the time the
        // main loop gets to it.
        g_idle_add(log_line_on_gui_thread, new std::string(line));
        return;
    }
    // The window's destroy handler clears the notebook, so this also drops lines after it.
    if (!G_TIDE.BOTTOMNOTEBOOK) return;
    // A GtkTextBuffer accepts only valid UTF-8, while program output may hold any bytes; invalid
    // ones are replaced before the insert.
    gchar* valid = g_utf8_make_valid(line.data(), (gssize)line.size());
    std::string text = std::string(valid) + "\n";
    g_free(valid);
    if (G_TIDE.LOGVIEW) {
        GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TIDE.LOGVIEW));
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buf, &end);
        gtk_text_buffer_insert(buf, &end, text.data(), (gint)text.size());
    }
    // Names a file that gets a copy of each line, even if there is no log view. Opening and
    // closing it per line puts the text on record at once, so it is there if the program ends
    // abruptly.
    const char* mirror = getenv("ZUNVAR_LOG_MIRROR");
    if (mirror && *mirror) {
        if (FILE* f = fopen(mirror, "a")) {
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
    }
}

// ---- Command dispatcher ----

// Numbers new untitled files for the whole run; never reset.
static int64_t IUNTITLEDCOUNTER = 0;

// While the diff view replaces the editor area these would act on the hidden editor,
// the build or the debugger.
static bool refused_while_diff_view(int64_t id) {
    // Whole ranges are barred, so a new build, split or debugger command inside them is covered,
    // while one with a number outside has to be added here.
    return id == 207 || id == 210 || id == 213 || (id >= 401 && id <= 405) || (id >= 501 && id <= 509) ||
           (id >= 551 && id <= 558);
}

static bool active_tab_belongs_to_project() {
    // Decides for commands 501, 505 and 506 between the project and the single file. A loaded
    // project is not enough: with a foreign file in front, that file is meant.
    if (!G_TIDE.PROJLOADED) return false;
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    return tab && tab->INPROJECT;
}

static void new_untitled_file() {
    // Counted up before use, so the first name is Untitled1. Closing a tab does not free its
    // number.
    ++IUNTITLEDCOUNTER;
    std::string name = "Untitled" + std::to_string(IUNTITLEDCOUNTER);
    SUBADDEDITORTAB(G_TIDE.NOTEBOOK, name, "");
    SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_NEW_CREATED", "Created new file: %1", name));
}

static void save_active_tab(bool save_as) {
    if (TEDITORTAB* tab = FNGETACTIVEEDITORTAB()) FNSAVETAB(tab, save_as);
}

static void exit_program() {
    // The three questions come before anything is shut down, so a refusal at any of them leaves
    // the program fully working.
    if (!FNDIFFCONFIRMDISCARDSIDES()) return;
    if (!FNCONFIRMCLOSEALLTABS()) return;
    // A project that could not be closed (a failed save of one of its tabs) keeps the program running.
    if (!FNCLOSECURRENTPROJECTWITHPROMPT()) return;
    SUBEXTTOOLSSTOPRUNNING();
    // Needs the window and its splitters still in place, so it comes before the shut-down calls.
    SUBSAVEMAINWINDOWGEOMETRYANDSPLITTERS();
    SUBHELPSHUTDOWN();
    SUBDBGSHUTDOWN();
    SUBCLEANUPEDITORRESOURCES();
    // gtk_main_quit is valid only while a main loop runs; without this test a call outside one
    // would make GTK complain.
    if (gtk_main_level() > 0) gtk_main_quit();
}

// Like the other dispatch functions, returns true if the number is known, not if the action
// succeeded.
static bool dispatch_file(int64_t id) {
    switch (id) {
        case 101: new_untitled_file(); return true;
        case 102: SUBDIALOGOPENFILE(); return true;
        case 103: save_active_tab(false); return true;
        case 104: save_active_tab(true); return true;
        case 105: SUBSAVEALLMODIFIEDTABS(false); return true;
        case 106: SUBCLOSEACTIVETAB(); return true;
        case 107: SUBCLOSEALLTABSWITHPROMPT(); return true;
        case 108: exit_program(); return true;
    }
    return false;
}

static void send_to_focused_editor(unsigned int message) {
    // Uses the editor with the focus, which matters when the view is split. If no editor has it,
    // the command does nothing.
    if (GtkWidget* sci = FNGETFOCUSEDSCINTILLA()) scintilla_send_message(SCINTILLA(sci), message, 0, 0);
}

static bool dispatch_edit(int64_t id) {
    // The number itself is passed on and selects the operation there, so these numbers cannot be
    // changed here alone.
    if (id >= 216 && id <= 230) {
        SUBEDITORTRANSFORMWHITESPACE((intptr_t)id);
        return true;
    }
    switch (id) {
        case 201: SUBEDITORUNDO(); return true;
        case 202: SUBEDITORREDO(); return true;
        case 203: send_to_focused_editor(SCI_CUT); return true;
        case 204: send_to_focused_editor(SCI_COPY); return true;
        case 205: send_to_focused_editor(SCI_PASTE); return true;
        case 206: send_to_focused_editor(SCI_SELECTALL); return true;
        case 207: SUBSEARCHSHOWBAR(false); return true;
        case 208: SUBSEARCHFINDNEXT(); return true;
        case 209: SUBSEARCHFINDPREV(); return true;
        case 210: SUBSEARCHSHOWBAR(true); return true;
        case 211: SUBEDITORCOMMENTBLOCK(false); return true;
        case 212: SUBEDITORCOMMENTBLOCK(true); return true;
        case 213: SUBSMARTEDITFORMATINDENTATION(); return true;
        case 214: SUBEDITORCONVERTSELECTIONCASE(true); return true;
        case 215: SUBEDITORCONVERTSELECTIONCASE(false); return true;
        case 231: SUBDIALOGCHANGETABENCODING(); return true;
        case 232: SUBDIALOGGOTOLINE(); return true;
        case 233: SUBINTELLISENSEGOTODEFINITION(); return true;
        case 234: SUBINTELLISENSENAVIGATEBACK(); return true;
        case 235: SUBINTELLISENSESHOWSYMBOLTYPETIP(); return true;
        case 236: SUBINTELLISENSETRIGGERAUTOCOMPLETE(); return true;
        case 237: SUBINTELLISENSETRIGGERCALLTIP(); return true;
        case 301: SUBEDITORTOGGLEBOOKMARK(); return true;
        case 302: SUBEDITORPREVBOOKMARK(); return true;
        case 303: SUBEDITORNEXTBOOKMARK(); return true;
        case 304: SUBEDITORCLEARBOOKMARKS(); return true;
    }
    return false;
}

// One split command: ORIENTATION is 0 for a single view, 1 for left and right, 2 for top and
// bottom. TWOFILES tells two separate editors from two views of the same file. LOGTEXT is the
// English text that goes with LOGKEY.
struct TSPLITCOMMAND {
    int64_t ID;
    intptr_t ORIENTATION;
    intptr_t TWOFILES;
    const char* LOGKEY;
    const char* LOGTEXT;
};

static const TSPLITCOMMAND SPLIT_COMMANDS[] = {
    {401, 0, 0, "LOG_SPLIT_NONE", "Editor mode: Single view"},
    {402, 1, 0, "LOG_SPLIT_CLONE_HORIZ", "Split current file: Left / Right"},
    {403, 2, 0, "LOG_SPLIT_CLONE_VERT", "Split current file: Top / Bottom"},
    {404, 1, 1, "LOG_SPLIT_FILES_HORIZ", "Two editors: Left / Right"},
    {405, 2, 1, "LOG_SPLIT_FILES_VERT", "Two editors: Top / Bottom"},
};

static bool dispatch_view(int64_t id) {
    for (const auto& s : SPLIT_COMMANDS) {
        if (s.ID != id) continue;
        SUBAPPLYEDITORSPLITMODE(s.ORIENTATION, s.TWOFILES);
        // Logged whatever the split did: a refused or cancelled split still reports the command.
        SUBLOGOUTPUT(FNLANGSTR(s.LOGKEY, s.LOGTEXT));
        return true;
    }
    if (id >= 406 && id <= 413) {
        SUBEDITORAPPLYVIEWCOMMAND((intptr_t)id);
        return true;
    }
    return false;
}

static bool dispatch_project(int64_t id) {
    switch (id) {
        case 451: SUBDIALOGNEWPROJECT(); return true;
        case 452: SUBDIALOGOPENPROJECT(); return true;
        case 453: SUBDIALOGCREATEPROJECTFROMFILES(); return true;
        case 454: SUBDIALOGCREATEPROJECTFROMFOLDER(); return true;
        // The answer is not needed here: if the user cancels, the project simply stays open.
        // exit_program has to look at it.
        case 455: FNCLOSECURRENTPROJECTWITHPROMPT(); return true;
        case 456: SUBDIALOGPROJECTPROPERTIES(); return true;
        case 457: SUBDIALOGNEWPROJECTFILE(1); return true;
        case 458: SUBDIALOGNEWPROJECTFILE(0); return true;
        case 459: SUBDIALOGADDPROJECTITEMS(1); return true;
        case 460: SUBDIALOGADDPROJECTITEMS(0); return true;
    }
    return false;
}

static void build_and_debug() {
    // Refused before anything of the running session is touched.
    if (FNBUILDERREFUSEWHILEBUSY()) return;
    SUBEDITORCLEARALLBUILDDIAGNOSTICS();
    // With a session present, the program is restarted without a build only if no tab is modified,
    // its path is known and it is not older than its sources. If one of these fails, the session
    // is ended and a build comes first.
    if (G_TDBG.TARGETSTATE != 0) {
        // A source saved after the program was built (AutoSave too) makes the build come first.
        if (!FNHASANYMODIFIEDTABS() && !G_TDBG.EXEPATH.empty() && !FNDEBUGTARGETOLDERTHANSOURCES(G_TDBG.EXEPATH)) {
            SUBDBGSTARTORRESTARTSESSION();
            return;
        }
        SUBDBGSTOPGDB();
        // Back to the state without a session, so that the debug start below does not meet
        // leftovers of the old one.
        G_TDBG.ISRUNNING = false;
        G_TDBG.TARGETSTATE = 0;
    }
    SUBDEBUGCURRENTFILEORPROJECT();
}

static bool dispatch_build(int64_t id) {
    switch (id) {
        case 501:
            // Builds what the user is looking at, while 502 builds the project whichever tab is in
            // front.
            if (active_tab_belongs_to_project())
                SUBBUILDPROJECT(false, false);
            else
                SUBBUILDCURRENTFILE(false);
            return true;
        case 502: SUBBUILDPROJECT(false, false); return true;
        case 503: SUBBUILDPROJECT(true, false); return true;
        case 504: SUBBUILDPROJECT(false, true); return true;
        case 505:
            if (active_tab_belongs_to_project())
                SUBRUNPROJECTBINARY();
            else
                SUBRUNCURRENTFILEBINARY();
            return true;
        case 506:
            if (active_tab_belongs_to_project())
                SUBBUILDPROJECT(false, true);
            else
                SUBBUILDCURRENTFILE(true);
            return true;
        case 507: SUBQUICKRUNCURRENTFILE(); return true;
        case 508: build_and_debug(); return true;
        case 509:
            SUBEDITORCLEARALLBUILDDIAGNOSTICS();
            SUBDEBUGWITHOUTBUILD();
            return true;
    }
    return false;
}

static void stop_debugging() {
    SUBDBGPERFORMSTOPSEQUENCE(true);
    SUBDBGSYNCTOOLBARBUTTONSUI();
}

// The step commands test this first, because GDB can step only a target that is stopped.
// TARGETSTATE 2 alone does not say so, as it also holds while the program runs.
static bool debugger_paused() { return G_TDBG.TARGETSTATE == 2 && !G_TDBG.ISRUNNING; }

// One command with three meanings: in state 2 it interrupts a running target or continues a
// stopped one, and in state 1 it starts the session. In other states nothing happens.
static void continue_or_pause() {
    if (G_TDBG.TARGETSTATE == 2) {
        if (G_TDBG.ISRUNNING)
            SUBDBGINTERRUPTTARGET();
        else
            SUBDBGSENDCOMMAND("-exec-continue");
    } else if (G_TDBG.TARGETSTATE == 1) {
        SUBDBGSTARTORRESTARTSESSION();
    }
}

static bool dispatch_debugger(int64_t id) {
    switch (id) {
        case 551: SUBDBGTOGGLEBREAKPOINTINACTIVETAB(); return true;
        case 552: continue_or_pause(); return true;
        case 553:
            // Without a session nothing is done, but true is still returned, or the command would
            // be logged as unknown.
            if (G_TDBG.TARGETSTATE != 0) SUBDBGSTARTORRESTARTSESSION();
            return true;
        case 554:
            if (G_TDBG.TARGETSTATE != 0) stop_debugging();
            return true;
        case 555:
            if (debugger_paused()) SUBDBGSENDCOMMAND("-exec-step");
            return true;
        case 556:
            if (debugger_paused()) SUBDBGSENDCOMMAND("-exec-next");
            return true;
        case 557:
            if (debugger_paused()) SUBDBGSENDCOMMAND("-exec-finish");
            return true;
        case 558: SUBDBGRUNTOACTIVECURSOR(); return true;
    }
    return false;
}

// Hides the stand-in picture GTK shows in place of a missing logo.
static void hide_missing_logo(GtkWidget* widget, gpointer) {
    if (GTK_IS_IMAGE(widget) && gtk_image_get_storage_type(GTK_IMAGE(widget)) == GTK_IMAGE_ICON_NAME) {
        const gchar* name = nullptr;
        gtk_image_get_icon_name(GTK_IMAGE(widget), &name, nullptr);
        if (name && strcmp(name, "image-missing") == 0) {
            // Hiding alone would not last, since a later gtk_widget_show_all on the dialog would
            // bring the image back.
            gtk_widget_set_no_show_all(widget, TRUE);
            gtk_widget_hide(widget);
        }
    } else if (GTK_IS_CONTAINER(widget)) {
        // gtk_container_forall also visits internal children, which gtk_container_foreach leaves
        // out; the dialog's logo image is one of them.
        gtk_container_forall(GTK_CONTAINER(widget), hide_missing_logo, nullptr);
    }
}

static void show_about_dialog() {
    GtkWidget* dlg = gtk_about_dialog_new();
    if (!dlg) return;
    if (G_TIDE.MAINWINDOW) {
        gtk_window_set_transient_for(GTK_WINDOW(dlg), GTK_WINDOW(G_TIDE.MAINWINDOW));
        gtk_window_set_modal(GTK_WINDOW(dlg), TRUE);
    }
    GtkAboutDialog* about = GTK_ABOUT_DIALOG(dlg);
    gtk_about_dialog_set_program_name(about, "Zunvar");
    gtk_about_dialog_set_version(about, "1.3.0");
    gtk_about_dialog_set_comments(
        about, FNLANGSTR("ABOUT_COMMENTS", "Integrated Development Environment for FreeBASIC").c_str());
    std::string logo_path = FNDBGUTF8TOOSPATH(FNNORMALIZESLASHES(FNGETEXEDIR()) + "/res/zunvar.png");
    // Fits the picture into 64 by 64 and keeps its proportions, so a 128 by 64 image becomes 64 by
    // 32. The result is null if the file is missing or unreadable.
    GdkPixbuf* logo = gdk_pixbuf_new_from_file_at_scale(logo_path.c_str(), 64, 64, TRUE, nullptr);
    if (logo) {
        gtk_about_dialog_set_logo(about, logo);
        // The dialog holds a reference of its own, so ours is given back here.
        g_object_unref(logo);
    } else {
        hide_missing_logo(dlg, nullptr);
    }
    // Blocks in a nested main loop until the dialog is answered, so it can be destroyed right
    // after.
    gtk_dialog_run(GTK_DIALOG(dlg));
    gtk_widget_destroy(dlg);
}

static bool dispatch_tools_and_help(int64_t id) {
    switch (id) {
        case 581: SUBDIFFOPENDIALOGORACTIVEPAIR(); return true;
        case 582: SUBEXTTOOLSSTOPRUNNING(); return true;
        case 583: SUBSHOWEXTERNALTOOLSDIALOG(); return true;
        case 584: SUBSHOWPLUGINSMANAGERDIALOG(); return true;
        case 601: SUBSHOWPREFERENCESDIALOG(); return true;
        case 701: SUBHELPOPENCONTEXT(); return true;
        case 702: show_about_dialog(); return true;
    }
    return false;
}

void CBONCOMMANDACTION(GtkWidget*, gpointer data) {
    // The number is stored in the pointer itself and not behind it, so data must not be
    // dereferenced.
    int64_t id = (int64_t)(intptr_t)data;
    // Refused without a message. The test stands before the dispatch functions because they do not
    // look at the diff view themselves.
    if (G_TIDE.DIFFVIEWACTIVE && refused_while_diff_view(id)) return;
    if (dispatch_file(id) || dispatch_edit(id) || dispatch_view(id) || dispatch_project(id) ||
        dispatch_build(id) || dispatch_debugger(id) || dispatch_tools_and_help(id))
        return;
    SUBLOGOUTPUT(FNLANGFMT1("LOG_CMD_EXECUTED", "Executed command ID: %1", std::to_string(id)));
}
