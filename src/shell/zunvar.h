// The IDE state record and the program's start-up and shut-down.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "project/project_core.h"
#include "settings/theme_manager.h"

struct TBUILDPRESET {
    std::string NAME;
    std::string FLAGS;
};

// Describes a toolbar entry without any widget, so it can be filled before a toolbar exists;
// TTOOLBARBUTTONSLOT is the live counterpart.
struct TTOOLBARITEMCONFIG {
    std::string ACTIONID;
    std::string ICONFILE;
    std::string TOOLTIP;
};

// Keeps a button together with the file and name pair that FNLOADICONWIDGET takes.
struct TTOOLBARBUTTONSLOT {
    GtkWidget* BUTTON{nullptr};
    std::string ICONFILE;
    std::string ICONNAME;
};

// These capacities size the fixed arrays of TIDESTATE. Indexing a std::array with [] is unchecked,
// so code that adds an entry must compare the count with the capacity first: with 20 recent files
// the valid indexes are 0 to 19.
constexpr int RECENT_FILES_CAPACITY = 20;
constexpr int RECENT_PROJECTS_CAPACITY = 10;
constexpr int BUILD_PRESET_CAPACITY = 32;
constexpr int TOOLBAR_ITEM_CAPACITY = 128;
constexpr int TOOLBAR_BUTTON_CAPACITY = 128;
constexpr int PROJECT_CONFIG_CAPACITY = 16;
constexpr int KEYWORD_SWITCH_GROUPS = 6;

// Widgets are non-owning handles, null while the widget does not exist.
struct TIDESTATE {
    // Main window and layout.
    GtkWidget* MAINWINDOW{nullptr};
    // Holds, from top to bottom, the menu bar, the toolbar, VPANED and the status bar.
    GtkWidget* MAINVBOX{nullptr};
    // Upper child: HPANED with the search panel beneath it. Lower child: the bottom panel.
    GtkWidget* VPANED{nullptr};
    // Editor area on the left, side panel on the right.
    GtkWidget* HPANED{nullptr};

    // Editor area.
    GtkWidget* EDITORAREA{nullptr};
    GtkWidget* WELCOMEPANEL{nullptr};
    GtkWidget* WELCOMERECENTPROJECTSBOX{nullptr};
    GtkWidget* WELCOMERECENTFILESBOX{nullptr};
    GtkWidget* WELCOMESHORTCUTSGRID{nullptr};
    GtkWidget* SPLITPANED{nullptr};
    // Tested for null before its last page is selected after a batch of files has been opened.
    GtkWidget* NOTEBOOK{nullptr};
    GtkWidget* NOTEBOOK2{nullptr};
    GtkWidget* CLONENOTEBOOK{nullptr};
    GtkWidget* CLONETITLELABEL{nullptr};
    GtkWidget* CLONESCI{nullptr};
    // No widget, so destroying the window does not release it; CBONWINDOWDESTROY calls
    // SUBRELEASECLONEDOC separately.
    void* CLONEDOC{nullptr};
    intptr_t SPLITMODE{0};
    intptr_t SPLITTWOFILES{0};
    bool DIFFVIEWACTIVE{false};

    // Menu items.
    GtkWidget* MNUSPLITFILESH{nullptr};
    GtkWidget* MNUSPLITFILESV{nullptr};
    GtkWidget* MNUSPLITCLONEH{nullptr};
    GtkWidget* MNUSPLITCLONEV{nullptr};
    GtkWidget* MNUWORDWRAP{nullptr};
    GtkWidget* MNUSHOWWHITESPACE{nullptr};
    GtkWidget* MNUSHOWEOL{nullptr};
    GtkWidget* MNUFOLDALL{nullptr};
    GtkWidget* MNUUNFOLDALL{nullptr};
    GtkWidget* MNUSAVE{nullptr};
    GtkWidget* MNUSAVEAS{nullptr};
    GtkWidget* MNUSAVEALL{nullptr};
    GtkWidget* MNUCLOSE{nullptr};
    GtkWidget* MNUCLOSEALL{nullptr};
    GtkWidget* TBSAVEALLBUTTON{nullptr};
    GtkWidget* MNURECENTFILES{nullptr};
    GtkWidget* MNURECENTPROJECTS{nullptr};
    GtkWidget* MNUBUILDPRESETS{nullptr};
    GtkWidget* MNUACTIVECOMPILER{nullptr};
    GtkWidget* MNUTOOLS{nullptr};
    GtkWidget* MNUSTOPEXTTOOL{nullptr};
    GtkWidget* MNUHELP{nullptr};
    GtkWidget* MNUPROJNEW{nullptr};
    GtkWidget* MNUPROJOPEN{nullptr};
    GtkWidget* MNUPROJFROMFILES{nullptr};
    GtkWidget* MNUPROJFROMFOLDER{nullptr};
    GtkWidget* MNUPROJNEWMODULE{nullptr};
    GtkWidget* MNUPROJNEWFILE{nullptr};
    GtkWidget* MNUPROJADDMODULES{nullptr};
    GtkWidget* MNUPROJADDFILES{nullptr};
    GtkWidget* MNUPROJPROPERTIES{nullptr};
    GtkWidget* MNUPROJCLOSE{nullptr};

    // Panels, menu bar and toolbar.
    GtkWidget* SIDEBARNOTEBOOK{nullptr};
    GtkWidget* INSPECTORBOX{nullptr};
    GtkWidget* BOTTOMNOTEBOOK{nullptr};
    GtkWidget* MENUBAR{nullptr};
    // Reset to null when the window is destroyed, like the side and bottom notebooks, so test it
    // before use.
    GtkWidget* TOOLBAR{nullptr};
    GtkWidget* TBPRESETBUTTON{nullptr};
    GtkWidget* TBPRESETLABEL{nullptr};
    GtkWidget* TBPRESETMENU{nullptr};
    GtkWidget* TBPROJCONFIGITEM{nullptr};
    GtkWidget* TBPROJCONFIGBUTTON{nullptr};
    GtkWidget* TBPROJCONFIGLABEL{nullptr};
    GtkWidget* TBPROJCONFIGMENU{nullptr};
    std::array<TTOOLBARBUTTONSLOT, TOOLBAR_BUTTON_CAPACITY> TBBUTTONS;
    // Slots from this index on are unused; it may not exceed TOOLBAR_BUTTON_CAPACITY.
    intptr_t TBBUTTONCOUNT{0};

    // Settings.
    std::string LANGUAGE;
    intptr_t ICONSIZE{0};
    // Applied to TOOLBAR after the whole window has been shown.
    bool SHOWTOOLBAR{false};
    bool WIN32EXPERIMENTALOLE2DND{false};
    bool SORTSYMBOLSALPHA{false};
    // Width while not maximized. Anything below 380, including the initial 0, counts as no saved
    // value and opens the window at 1150.
    intptr_t WINDOWWIDTH{0};
    // Height while not maximized; below 300 the window opens at 750.
    intptr_t WINDOWHEIGHT{0};
    // While set, configure events leave WINDOWWIDTH and WINDOWHEIGHT alone, so they still hold the
    // size to restore.
    bool WINDOWMAXIMIZED{false};
    // Distance in pixels from the left edge of HPANED to its divider, which is the editor's width.
    // Values below 100 are neither applied nor recorded; the window then starts with 850.
    intptr_t PANEDHORIZPOS{0};
    // Distance from the top of VPANED to its divider, with the same lower limit of 100 and a
    // starting value of 520.
    intptr_t PANEDVERTPOS{0};
    intptr_t PREFSDLGWIDTH{0};
    intptr_t PREFSDLGHEIGHT{0};
    intptr_t PROJPROPSDLGWIDTH{0};
    intptr_t PROJPROPSDLGHEIGHT{0};
    // SUBBUILDMAINWINDOW overwrites this from ACTIVETHEME, so a value set before that call does
    // not last.
    std::string EDITORFONT;
    intptr_t TABWIDTH{0};
    intptr_t LINESPACING{0};
    bool USESPACESFORTABS{false};
    bool SHOWLINENUMBERS{false};
    bool SHOWINDENTATIONGUIDES{false};
    bool HIGHLIGHTSELECTIONMATCHES{false};
    bool HIGHLIGHTMATCHINGBLOCKS{false};
    bool SHOWCHANGEHISTORY{false};
    bool ENABLECODEFOLDING{false};
    bool AUTOINDENTONENTER{false};
    bool AUTOCLOSEBLOCKS{false};
    bool ENABLEAUTOCOMPLETE{false};
    bool ENABLECALLTIPS{false};
    bool CONVERTKEYWORDSONSAVE{false};
    // Read at every focus-in of the main window, so a change takes effect the next time the window
    // gains focus.
    bool MONITOREXTERNALCHANGES{false};
    intptr_t KEYWORDCASE{0};
    bool DEFAULTWORDWRAP{false};
    bool DEFAULTSHOWWHITESPACE{false};
    std::string DEFAULTENCODING;
    bool DEFAULTBOM{false};
    intptr_t DEFAULTEOLMODE{0};
    std::string COMPILERPATH;
    std::string COMPILERPATH1;
    std::string COMPILERPATH2;
    intptr_t ACTIVECOMPILERIDX{0};
    std::string DEFAULTFLAGS;
    std::string DEFAULTLINKERFLAGS;
    std::string EXTRARUNPATH;
    std::string TERMINALPATH;
    bool KEEPCONSOLEOPEN{false};

    // Build presets.
    std::array<TBUILDPRESET, BUILD_PRESET_CAPACITY> BUILDPRESETS;
    // Entries from this index on are unused; at most BUILD_PRESET_CAPACITY.
    intptr_t BUILDPRESETCOUNT{0};
    intptr_t ACTIVEBUILDPRESET{0};

    // Recent lists, newest first.
    std::array<std::string, RECENT_FILES_CAPACITY> RECENTFILES;
    // The newest file is at index 0 and the oldest at this count minus one, so a full list has to
    // drop its last entry before a new one goes in front.
    intptr_t RECENTFILECOUNT{0};
    std::array<std::string, RECENT_PROJECTS_CAPACITY> RECENTPROJECTS;
    intptr_t RECENTPROJECTCOUNT{0};

    // Global folders.
    std::vector<std::string> INCLUDEDIRS;
    // Kept apart from the vector's own size(): changing one does not change the other, so code
    // that alters the list must keep the two in step. The same holds for the other lists here that
    // have a separate count.
    intptr_t INCLUDEDIRCOUNT{0};
    std::vector<std::string> LIBDIRS;
    intptr_t LIBDIRCOUNT{0};

    // Toolbar configuration.
    bool TBCUSTOMIZED{false};
    std::array<TTOOLBARITEMCONFIG, TOOLBAR_ITEM_CAPACITY> TBITEMS;
    intptr_t TBITEMCOUNT{0};

    // Keyword groups.
    bool KWHIGHLIGHT[KEYWORD_SWITCH_GROUPS]{};
    // Has one flag per group, as KWHIGHLIGHT has, so a group can be switched separately for each
    // use.
    bool KWAUTOCOMPLETE[KEYWORD_SWITCH_GROUPS]{};

    // Active theme.
    TIDETHEME ACTIVETHEME;

    // Open project, meaningful only while PROJLOADED is set.
    bool PROJLOADED{false};
    bool PROJMODIFIED{false};
    std::string PROJFILE;
    std::string PROJDIR;
    std::string PROJNAME;
    intptr_t PROJBUILDMODE{0};
    intptr_t PROJTARGETTYPE{0};
    std::string PROJOUTPUTNAME;
    std::string PROJENCODING;
    std::string PROJCOMPILERFLAGS;
    std::string PROJLINKERFLAGS;
    std::string PROJMAINFILE;
    std::string PROJRUNARGS;
    std::string PROJRUNWORKDIR;
    std::string PROJRUNENVPATH;
    bool PROJUSEBUILDCONFIGS{false};
    std::array<TPROJECTBUILDCONFIG, PROJECT_CONFIG_CAPACITY> PROJCONFIGS;
    // At most PROJECT_CONFIG_CAPACITY, the fixed length of PROJCONFIGS.
    intptr_t PROJCONFIGCOUNT{0};
    intptr_t PROJACTIVECONFIG{0};
    std::vector<TPROJECTITEM> PROJITEMS;
    intptr_t PROJITEMCOUNT{0};
    // A plain number beside the vector; setting it reserves no memory in PROJITEMS.
    intptr_t PROJITEMCAPACITY{0};
    std::vector<std::string> PROJSESSIONTABS;
    intptr_t PROJSESSIONTABCOUNT{0};
    std::string PROJACTIVEFILE;
    std::vector<std::string> PROJINCLUDEDIRS;
    intptr_t PROJINCLUDEDIRCOUNT{0};
    std::vector<std::string> PROJLIBDIRS;
    intptr_t PROJLIBDIRCOUNT{0};

    // Remaining widgets and the chooser folder.
    GtkWidget* PROJTREEVIEW{nullptr};
    std::string LASTDIR;
    GtkWidget* LOGVIEW{nullptr};
    GtkWidget* BUILDOUTPUTVIEW{nullptr};
    // A GObject data model and not a widget, so gtk_widget calls do not apply to it.
    GtkListStore* BUILDOUTPUTSTORE{nullptr};
    GtkWidget* DEBUGVIEW{nullptr};
    GtkWidget* STATUSBARBOX{nullptr};
    GtkWidget* STATUSPOSLABEL{nullptr};
    GtkWidget* STATUSSELLABEL{nullptr};
    GtkWidget* STATUSMODELABEL{nullptr};
    GtkWidget* STATUSEOLLABEL{nullptr};
    GtkWidget* STATUSENCLABEL{nullptr};
    // Holds no reference, so it must be cleared or replaced when the editor it points to is
    // destroyed.
    GtkWidget* LASTFOCUSEDEDITOR{nullptr};
};

// The one shared instance. It has no lock and is full of GTK handles, so use it from the main
// thread.
extern TIDESTATE G_TIDE;

// Folder of the running executable, in "/" form, without a trailing "/".
std::string FNGETEXEDIR();

// Start-up and shut-down.
int FNZUNVARMAIN(int argc, char** argv);
void SUBBUILDMAINWINDOW();
// Call after SUBBUILDMAINWINDOW, since it opens tabs and selects a notebook page. argv[0] is
// skipped.
void SUBOPENCOMMANDLINEPATHS(int argc, char** argv);
// cwd is used only for a relative arg. The file need not exist; that is tested when the path is
// handled.
std::string FNCOMMANDLINEARGTOPATH(const std::string& arg, const std::string& cwd);
// from_drop decides whether a valid project file brings up a modal question (true) or opens
// without asking (false). While a project is open, another is refused with a log line.
void SUBHANDLEDROPPEDORCLIPATH(const std::string& path, bool from_drop);
void SUBSAVEMAINWINDOWGEOMETRYANDSPLITTERS();
// Call once the main loop has returned; it also flushes preference changes made after the window's
// own save.
void SUBFINALSHUTDOWN();
gboolean CBONWINDOWDELETEEVENT(GtkWidget* widget, GdkEvent* event, gpointer data);
void CBONWINDOWDESTROY(GtkWidget* widget, gpointer data);
gboolean CBONMAINWINDOWKEYPRESS(GtkWidget* widget, GdkEventKey* event, gpointer data);
gboolean CBONMAINWINDOWSTATEEVENT(GtkWidget* widget, GdkEventWindowState* event, gpointer data);
gboolean CBONMAINWINDOWCONFIGURE(GtkWidget* widget, GdkEventConfigure* event, gpointer data);
gboolean CBONMAINWINDOWFOCUSIN(GtkWidget* widget, GdkEventFocus* event, gpointer data);
// Opens the files that dropped URIs name as the command line's paths are opened; false when none.
bool FNOPENDROPPEDURIS(gchar** uris);
void CBONMAINWINDOWDRAGDATARECEIVED(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                    GtkSelectionData* data, guint info, guint time, gpointer user);
// Both idle callbacks return FALSE and so run once per g_idle_add; queue them again for another
// run.
gboolean FNIDLEAPPLYSAVEDSPLITTERS(gpointer data);
gboolean FNIDLECHECKEXTERNALFILECHANGES(gpointer data);
