// Quick Run of the editor text, and the builds that hand a program to the debugger.

#include <string>
#include <vector>

#include <glib.h>
#include <gtk/gtk.h>

#include "debugger/dbg_core.h"
#include "editor/encoding_utils.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "plugins/host/plugin_manager.h"
#include "shell/ui_icons.h"
#include "project/callbacks.h"
#include "project/project_builder.h"
#include "project/project_builder_private.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

using namespace builder_private;

namespace {

// Set only while a quick-run compile runs.
std::string G_SQUICKRUNTEMPBAS;
// The tab is remembered by serial, not by pointer, because it can be closed while the compiler
// runs; 0 means no tab.
uint64_t G_UQUICKRUNTABSERIAL = 0;

constexpr int kMaxTempNames = 1000;

// The buffer has one byte more than the text because SCI_GETTEXT also writes a terminating NUL,
// which the final resize drops again. An empty document returns early.
std::string editor_text(GtkWidget* sci) {
    sptr_t len = FNSCI(sci, SCI_GETLENGTH);
    if (len <= 0) return "";
    std::string text((size_t)len + 1, '\0');
    FNSCI(sci, SCI_GETTEXT, (uptr_t)len + 1, (sptr_t)text.data());
    text.resize((size_t)len);
    return text;
}

// The first free pair FBTEMP.bas / FBTEMP, FBTEMP2.bas / FBTEMP2, ... in dir, the source created empty so
// that nobody else's file is ever replaced or removed; "" when none could be made.
std::string reserve_temp_source(const std::string& dir) {
    for (int n = 1; n <= kMaxTempNames; ++n) {
        std::string base = n == 1 ? std::string("FBTEMP") : "FBTEMP" + std::to_string(n);
        std::string source = FNTONATIVEPATH(dir + "/" + base + ".bas");
        // The program name counts as taken too, because the compile would write to it and the
        // cleanup would delete it. If FBTEMP exists, FBTEMP.bas is not even created and FBTEMP2 is
        // tried.
        if (FNFSFILEEXISTS(FNGETSINGLEFILEEXEPATH(source))) continue;
        if (FNFSCREATEEXCLUSIVE(source)) return source;
    }
    return "";
}

// A tab whose path has no folder part also falls back to the private folder, since FNEXTRACTDIR
// gives "" for it.
std::string quick_run_folder(const TEDITORTAB* tab) {
    std::string dir = tab->FILEPATH.empty() ? "" : FNEXTRACTDIR(tab->FILEPATH);
    // An untitled tab's files go in the program's private folder, never under fixed names in a shared one.
    return dir.empty() ? FNPRIVATETEMPDIR() : dir;
}

void remove_if_present(const std::string& path) {
    if (FNFSFILEEXISTS(path)) FNFSREMOVEFILE(path);
}

// GTK does not switch a notebook to a page whose child is hidden, so the tabs are made visible
// before page 3 is selected.
void start_debugging(const std::string& exe) {
    SUBDBGSETBOTTOMTABSVISIBLE(true);
    if (G_TIDE.BOTTOMNOTEBOOK) gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), 3);
    SUBDBGLOADTARGETEXECUTABLE(exe, true);
}

bool is_library_project() { return G_TIDE.PROJTARGETTYPE == 2 || G_TIDE.PROJTARGETTYPE == 3; }

// The extension comes back with its dot and in lower case, so "Main.BAS" passes and "bas" without
// a dot does not.
bool is_bas(const std::string& path) { return FNASCIILOWER(FNEXTRACTFILEEXT(path)) == ".bas"; }

// Refusals come first, so a project that cannot be debugged is neither saved nor built. After that
// each step must succeed before the next one starts.
void debug_project_build() {
    if (is_library_project()) {
        SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_DBG_NO_LIB", "Debugging is not available for libraries."));
        return;
    }
    if (FNTRIMWHITE(G_TIDE.PROJMAINFILE).empty()) {
        SUBLOGOUTPUT(
            FNLANGSTR("BLD_ERR_NO_MAIN_MODULE", "Error: project has no main module specified (MainFile)."));
        return;
    }
    // The compiler reads the sources from disk, so the edited tabs must be written before the
    // build.
    SUBSAVEALLMODIFIEDTABS(true);
    if (G_TIDE.PROJMODIFIED && !FNPROJECTSAVE("")) return;
    // Not a forced full build, no run afterwards, but a debug build.
    if (!FNBUILDPROJECTINTERNAL(false, false, true)) return;
    std::string exe = FNGETPROJECTOUTPUTFULLPATH();
    if (!exe.empty() && FNFSFILEEXISTS(exe)) start_debugging(exe);
}

void debug_single_file(TEDITORTAB* tab) {
    uint64_t serial = tab->SERIAL;
    // An untitled or edited tab has to reach the disk first; if the save fails or is given up,
    // nothing is compiled.
    if (tab->FILEPATH.empty() || tab->MODIFIED) {
        if (!FNSAVETAB(tab, false)) return;
        // The save may have run dialogs and the main loop: find the tab again.
        tab = FNFINDEDITORTABBYSERIAL(serial);
        if (!tab) return;
    }
    if (!is_bas(tab->FILEPATH)) {
        SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_ONLY_BAS_DEBUG", "Error: only .bas files can be debugged."));
        return;
    }
    // Copies, so the compile does not depend on the tab staying open.
    std::string path = tab->FILEPATH;
    std::string name = tab->DISPLAYNAME;
    std::string exe, options;
    bool built;
    {
        // The inner scope ends the busy mark before the debugger starts, so the build commands are
        // available again by then.
        TBUILDRUN running;
        built = compile_source_file(path, name, true, exe, options);
    }
    if (built) start_debugging(exe);
}

// The sources Build and Debug would compile now: the project's modules, includes and main file, or
// the active tab's file.
std::vector<std::string> debug_build_sources() {
    // The choice between project and tab must match SUBDEBUGCURRENTFILEORPROJECT, or the age check
    // would look at other files than the ones that get built.
    std::vector<std::string> out;
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (G_TIDE.PROJLOADED && (!tab || tab->INPROJECT)) {
        // The main file is usually listed among the modules as well; the repeat only costs a
        // second stamp lookup.
        if (!FNTRIMWHITE(G_TIDE.PROJMAINFILE).empty()) out.push_back(FNRESOLVEPROJECTPATH(G_TIDE.PROJMAINFILE));
        for (intptr_t i = 0; i < G_TIDE.PROJITEMCOUNT && i < (intptr_t)G_TIDE.PROJITEMS.size(); ++i) {
            const TPROJECTITEM& it = G_TIDE.PROJITEMS[(size_t)i];
            // Resource items are left out, so a changed resource alone does not make the program
            // count as old.
            if (it.ROLE == PROJITEM_MODULE || it.ROLE == PROJITEM_INCLUDE)
                out.push_back(FNRESOLVEPROJECTPATH(it.PATH));
        }
    } else if (tab && !tab->FILEPATH.empty()) {
        out.push_back(tab->FILEPATH);
    }
    return out;
}

}  // namespace

bool FNDEBUGTARGETOLDERTHANSOURCES(const std::string& exe) {
    // The disk stamp is 0 for a missing file: a missing program is out of date, a missing source is not newer.
    int64_t built = FNGETFILEDISKTIMESTAMP(exe);
    if (built == 0) return true;
    // Only a strictly newer source counts: with the program at stamp 100, a source at 100 is up to
    // date and one at 101 is not.
    for (const std::string& source : debug_build_sources())
        if (FNGETFILEDISKTIMESTAMP(source) > built) return true;
    return false;
}

// When the tab was closed during the compile the result is false, yet TEMPSOURCE is filled; with
// no quick run going on, out holds only defaults.
bool FNBUILDERGETQUICKRUNTAB(TQUICKRUNTARGET& out) {
    out = TQUICKRUNTARGET{};
    if (G_SQUICKRUNTEMPBAS.empty()) return false;
    out.TEMPSOURCE = G_SQUICKRUNTEMPBAS;
    // A tab closed while its compile runs is never handed out.
    TEDITORTAB* tab = G_UQUICKRUNTABSERIAL ? FNFINDEDITORTABBYSERIAL(G_UQUICKRUNTABSERIAL) : nullptr;
    if (!tab) return false;
    out.TABSERIAL = tab->SERIAL;
    out.DISPLAYNAME = tab->DISPLAYNAME;
    out.FILEPATH = tab->FILEPATH;
    return true;
}

// Compiles the text as it stands in the editor, saved or not, through a temporary source, so the
// user's own file is not written. The temporary files are removed here on failure and handed to
// the launch on success.
void SUBQUICKRUNCURRENTFILE() {
    // This test must come before the TBUILDRUN below, which marks a build as running itself.
    if (FNBUILDERREFUSEWHILEBUSY()) return;
    TBUILDRUN running;
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (!tab || !tab->SCIWIDGET) {
        SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_NO_TAB_QUICKRUN", "No active tab for Quick Run."));
        return;
    }
    std::string dir = quick_run_folder(tab);
    std::string source = dir.empty() ? "" : reserve_temp_source(dir);
    if (source.empty()) {
        SUBLOGOUTPUT(FNLANGFMT1("BLD_LOG_TEMP_FILE_ERR", "Error creating temporary file: %1",
                                FNTONATIVEPATH((dir.empty() ? FNEXTRACTDIR(tab->FILEPATH) : dir) + "/FBTEMP.bas")));
        return;
    }
    FNFSCHDIR(dir);
    std::string exe = FNGETSINGLEFILEEXEPATH(source);
    std::string encoding = tab->ENCODING.empty() ? "UTF-8" : tab->ENCODING;
    if (!FNSAVETEXTFILEFROMUTF8(source, editor_text(tab->SCIWIDGET), encoding, tab->HASBOM)) {
        // The reserved source already exists on disk, so a failed write has to take it away again.
        FNFSREMOVEFILE(source);
        SUBLOGOUTPUT(FNLANGFMT1("BLD_LOG_TEMP_FILE_ERR", "Error creating temporary file: %1", source));
        return;
    }
    std::string name = tab->DISPLAYNAME;
    show_build_output_page();
    double start = seconds_now();

    std::string compiler = FNGETCOMPILERPROGRAM();
    // The false arguments leave out the project's folders; a quick run uses the global ones even
    // when a project is open.
    std::string options = join_options({FNBUILDINCLUDEDIRFLAGS(false), FNBUILDLIBDIRFLAGS(false),
                                        FNGETTOOLBARSELECTEDFLAGS(), FNTRIMWHITE(G_TIDE.DEFAULTLINKERFLAGS)});
    TCOMMANDLINE args;
    // Paths go in as words, so a blank in a folder name cannot split them; the option texts are
    // split by shell-word rules.
    SUBCMDADDWORD(args, source);
    SUBCMDADDOPTIONS(args, "-x");
    SUBCMDADDWORD(args, exe);
    SUBCMDADDOPTIONS(args, options);

    // Both values are set just around the compile and cleared right after it, which is what
    // FNBUILDERGETQUICKRUNTAB relies on to tell whether a quick run is compiling.
    G_UQUICKRUNTABSERIAL = tab->SERIAL;
    G_SQUICKRUNTEMPBAS = source;
    SUBBUILDOUTPUT(FNLANGFMT1("BLD_HDR_QUICKRUN", "=== Quick Run: %1 ===", name), true, BUILDKIND_INFO);
    bool ok = FNRUNCOMPILERPIPE(compiler, args);
    std::string elapsed = elapsed_text(start);
    G_UQUICKRUNTABSERIAL = 0;
    G_SQUICKRUNTEMPBAS.clear();
    if (!ok) {
        SUBBUILDOUTPUT(
            FNLANGFMT1("BLD_HDR_QUICKRUN_FAIL", "=== Quick Run: compilation failed (%1 sec) ===", elapsed), false,
            BUILDKIND_ERROR);
        // A compile that failed may or may not have left a program, so both files are checked
        // before removal.
        remove_if_present(source);
        remove_if_present(exe);
        return;
    }
    SUBBUILDOUTPUT(FNLANGFMT1("BLD_HDR_QUICKRUN_OK", "=== Quick Run: build succeeded (%1 sec) ===", elapsed), false,
                   BUILDKIND_SUCCESS);
    if (!FNFSFILEEXISTS(exe)) {
        // Nothing to run: the launch below refuses, so the files made for it go now.
        remove_if_present(source);
    }
    // Passing the source as the extra temporary file and true for delete_exe leaves the cleanup to
    // the run. The last false keeps the project's run settings out of it.
    SUBLAUNCHEXECUTABLEINTERMINAL(exe, contains_nocase_padded(options, "-s gui"), source, true, false);
}

void SUBDEBUGCURRENTFILEORPROJECT() {
    if (FNBUILDERREFUSEWHILEBUSY()) return;
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    // The project wins when no tab is active or the active tab belongs to it; a tab from outside
    // the project is debugged on its own even while a project is open.
    if (G_TIDE.PROJLOADED && (!tab || tab->INPROJECT)) {
        debug_project_build();
        return;
    }
    if (!tab) {
        SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_NO_FILE_DEBUG", "No open file to debug."));
        return;
    }
    debug_single_file(tab);
}

// Picks its target like SUBDEBUGCURRENTFILEORPROJECT but saves and compiles nothing, so the
// program found on disk is started even if the editor text has changed since.
void SUBDEBUGWITHOUTBUILD() {
    if (FNBUILDERREFUSEWHILEBUSY()) return;
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (!G_TIDE.PROJLOADED && !tab) {
        SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_NO_FILE_DEBUG", "No open file to debug."));
        return;
    }
    if (G_TIDE.PROJLOADED && (!tab || tab->INPROJECT)) {
        if (is_library_project()) {
            SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_DBG_NO_LIB", "Debugging is not available for libraries."));
            return;
        }
        std::string exe = FNGETPROJECTOUTPUTFULLPATH();
        if (!exe.empty() && FNFSFILEEXISTS(exe))
            start_debugging(exe);
        else
            SUBLOGOUTPUT(FNLANGFMT1("BLD_LOG_PROJ_EXE_MISSING",
                                    "Project executable not found (%1). Build the project first.",
                                    FNGETPROJECTOUTPUTRELPATH()));
        return;
    }
    if (tab->FILEPATH.empty()) {
        SUBLOGOUTPUT(
            FNLANGSTR("BLD_LOG_FILE_UNSAVED_NO_EXE", "File is not saved on disk yet and has no executable."));
        return;
    }
    if (!is_bas(tab->FILEPATH)) {
        SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_ONLY_BAS_DEBUG", "Error: only .bas files can be debugged."));
        return;
    }
    std::string exe = FNGETSINGLEFILEEXEPATH(tab->FILEPATH);
    if (FNFSFILEEXISTS(exe))
        start_debugging(exe);
    else
        SUBLOGOUTPUT(
            FNLANGFMT1("BLD_LOG_EXE_MISSING_BUILD", "Executable not found (%1). Build the file first.", exe));
}
