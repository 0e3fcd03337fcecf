// Editor tabs and documents on Scintilla views.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtk/gtk.h>

constexpr int64_t SYNTAXMODE_FREEBASIC = 0;
constexpr int64_t SYNTAXMODE_ASM = 1;
constexpr int64_t SYNTAXMODE_CPP = 2;
constexpr int64_t SYNTAXMODE_RC = 3;
constexpr int64_t SYNTAXMODE_TEXT = 4;
constexpr int64_t SYNTAXMODE_BATCH = 5;
constexpr int64_t SYNTAXMODE_SHELL = 6;
constexpr int64_t SYNTAXMODE_MAKEFILE = 7;

// One open document, attached to its Scintilla widget as "tab_data".
struct TEDITORTAB {
    GtkWidget* SCIWIDGET{nullptr};
    std::string FILEPATH;
    std::string DISPLAYNAME;
    std::string ENCODING;
    bool HASBOM{false};
    bool INPROJECT{false};
    bool MODIFIED{false};
    int64_t DISKMTIME{0};
    int64_t PRIMARYPAGEINDEX{-1};
    int64_t SYNTAXMODE{0};
    int64_t PENDINGCARETPOS{-1};
    int64_t PENDINGFIRSTLINE{-1};
    // "Don't Save" or "Discard All" was answered for the close in progress: the project's close
    // that follows leaves the tab unsaved.
    bool CLOSEDISCARDED{false};
    // Never reused: what outlives a call keeps this, not the pointer.
    uint64_t SERIAL{0};
};

// Nesting depth of bulk tab openings; per-tab refreshes wait for the end while it is above 0.
extern int64_t G_IBATCHTABOPENDEPTH;

// Editor area and tabs.
GtkWidget* FNCREATEEDITORAREA();
TEDITORTAB* FNADDEDITORTAB(GtkWidget* notebook, const std::string& display_name, const std::string& text);
void SUBADDEDITORTAB(GtkWidget* notebook, const std::string& display_name, const std::string& text);
void SUBUPDATEEDITOREMPTYSTATE();
void SUBCLEANUPEDITORRESOURCES();
// Frees a tab that has left its notebook: record key cleared, page removed, widget and record released.
void SUBDESTROYEDITORTAB(GtkWidget* page);

// Lookups; null, 0 or false when there is nothing.
TEDITORTAB* FNGETTABFROMWIDGET(GtkWidget* widget);
TEDITORTAB* FNFINDEDITORTABBYSERIAL(uint64_t serial);
GtkWidget* FNGETCURRENTFOCUSEDEDITORWIDGET();
GtkWidget* FNGETTARGETSCINTILLAFORVIEW();
TEDITORTAB* FNGETACTIVEEDITORTAB();
int64_t FNGETTOTALOPENTABS();
bool FNNOTEBOOKHASMODIFIEDTABS(GtkWidget* notebook);
bool FNHASANYMODIFIEDTABS();
bool FNISPATHINSIDEPROJECT(const std::string& path);
bool FNISSCINTILLAWIDGET(GtkWidget* widget);

// Syntax mode and line ends.
int64_t FNDETECTSYNTAXMODEBYPATH(const std::string& path);
// Scintilla line-end mode (0 CR LF, 2 LF) for a text, default_mode when it has no line end.
int64_t FNDETECTEOLMODE(const std::string& text, int64_t default_mode);
void SUBSETTABSYNTAXMODE(TEDITORTAB* tab, int64_t mode);
void SUBEDITORSETALLBUFFERSREADONLY(bool read_only);

// Bulk openings.
void SUBBEGINBATCHTABOPEN();
void SUBENDBATCHTABOPEN();
bool FNISBATCHTABOPENACTIVE();

// Tab headers, titles and tab switching.
GtkWidget* FNCREATETABHEADER(const std::string& title, GtkWidget* editor);
// The markup a tab header's title shows.
std::string FNGETTABTITLEMARKUP(GtkWidget* header);
void SUBUPDATETABTITLEDISPLAY(GtkWidget* editor, TEDITORTAB* tab);
void SUBREFRESHNOTEBOOKTABVISUALS(GtkWidget* notebook);
void SUBREFRESHALLTABHEADERSVISUALS();
void SUBUPDATEMAINWINDOWTITLE();
void SUBAPPLYPENDINGTABSCROLL(GtkWidget* editor);
void CBONPRIMARYTABSWITCHED(GtkNotebook* notebook, GtkWidget* page, guint page_num, gpointer data);
void CBONSECONDARYTABSWITCHED(GtkNotebook* notebook, GtkWidget* page, guint page_num, gpointer data);
gboolean FNIDLEREFRESHTABVISUALS(gpointer widget);

// Opening files.
void SUBOPENFILEBYPATH(const std::string& path);
void SUBDIALOGOPENFILE();
// A new tab in the primary notebook for a file already read (text is taken), replacing a lone empty
// untitled tab; null when the tab cannot be made.
TEDITORTAB* FNADDLOADEDFILETAB(const std::string& path, std::string& text, const std::string& encoding, bool bom,
                               bool in_project);
// Reads path (decoded from requested) into a new tab as FNADDLOADEDFILETAB does; a large file is read
// on a worker while the main loop turns. Null with unreadable set when it cannot be read, null alone
// when the tab cannot be made or a tab came to hold the file meanwhile.
TEDITORTAB* FNOPENFILEINNEWTAB(const std::string& path, const std::string& requested, bool in_project,
                               std::string& encoding, bool& unreadable);
// The tab of either notebook holding path, or null.
TEDITORTAB* FNFINDEDITORTABBYPATH(const std::string& path);

// Larger dialogs: a size within the monitor's work area, and a scrolled wrapper for their content.
void SUBAPPLYADAPTIVEDIALOGSIZE(GtkWidget* window, int64_t width, int64_t height);
GtkWidget* FNWRAPWIDGETINDIALOGSCROLL(GtkWidget* child);
// Widens a dialog, when it is narrower, to show its whole title.
void SUBFITDIALOGTOTITLE(GtkWidget* dialog);
// Entries that take a path or a file name show this many characters.
constexpr int kPathEntryChars = 48;
// An open-file chooser with Cancel and Select, one named filter of the given patterns (chosen) and
// "All Files (*)"; the caller runs and destroys it.
GtkWidget* FNNEWFILTEREDOPENCHOOSER(GtkWidget* near, const std::string& title, const std::string& filter_name,
                                    const std::vector<const char*>& patterns);

// Scintilla view configuration and the View commands 406 to 413.
void SUBAPPLYEDITORPREFERENCES(GtkWidget* widget);
void SUBAPPLYALLEDITORSPREFERENCES();
void SUBAPPLYSCISTYLEFROMTHEME(GtkWidget* widget, int style, const std::string& fore, const std::string& back,
                               bool bold, bool italic);
void SUBEDITORAPPLYVIEWCOMMAND(int command);
void SUBAPPLYVIEWSETTINGTOSCI(GtkWidget* widget, int command, intptr_t value);
// Scintilla styles (and finds fold points) only as far as it draws: style the text up to pos
// (-1: the end) before reading styles or fold levels there.
void SUBEDITORENSURESTYLEDTO(GtkWidget* widget, intptr_t pos);
void SUBSYNCVIEWMENUCHECKSFROMACTIVEEDITOR();
gboolean FNIDLEAPPLYDEFAULTWRAPTOSCI(gpointer widget);
// The editor font text split into family and size ("Monospace" 11 when it says nothing usable).
void SUBPARSEEDITORFONT(const std::string& font, std::string& family, int& size);

// Saving documents.
// quiet: no "Saved file" Log line (saves a plug-in makes and reports itself); failures are always logged.
bool FNSAVETAB(TEDITORTAB* tab, bool save_as, bool quiet = false);
// Save every modified tab (of the project only, with the flag); true when none failed or was cancelled.
bool SUBSAVETABSINNOTEBOOK(GtkWidget* notebook, bool project_only);
bool SUBSAVEALLMODIFIEDTABS(bool project_only);
// Removes temporary files that killed saves left beside path and logs each complete copy an interrupted
// in-place save left (those are kept).
void SUBEDITORREPORTINTERRUPTEDSAVES(const std::string& path);
void SUBUPDATESAVEALLSTATE();

// Writes by other subsystems to files the editor may hold, and the checks for changes on disk.
extern int64_t G_IEDITOREXTERNALMUTEDEPTH;
void SUBEDITORBEGINEXTERNALCHANGEMUTE();
// At depth 0 the tabs catch up silently: new time stamps, and with reload the changed files' text.
void SUBEDITORENDEXTERNALCHANGEMUTE(bool reload = false);
bool FNEDITORISEXTERNALCHANGEMUTED();
void SUBEDITORCHECKTABEXTERNALCHANGE(GtkWidget* editor);
void SUBEDITORCHECKALLTABSEXTERNALCHANGES();
// The File Encoding dialog's entries and the one shown for an encoding name.
extern const char* const EDITOR_ENCODING_CHOICES[10];
int FNENCODINGDIALOGINDEX(const std::string& encoding);

// Closing everything: one question for one modified tab, the Save Modified Files list for more.
bool FNCONFIRMCLOSEALLTABS();
// One modified tab; the serial finds it again after a dialog ran the main loop.
struct TMODIFIEDTABENTRY {
    GtkWidget* NOTEBOOK{nullptr};
    GtkWidget* PAGE{nullptr};
    uint64_t SERIAL{0};
};
void SUBAPPENDNOTEBOOKMODIFIEDTABS(GtkWidget* notebook, std::vector<TMODIFIEDTABENTRY>& list);

// Editing commands: a whitespace command applied to one run of blanks and tabs.
std::string FNTRANSFORMEDGERUN(const std::string& run, intptr_t command, intptr_t tab_width);

// Editor notifications.
void CBONSCINTILLANOTIFY(GtkWidget* widget, gint id, gpointer notification, gpointer data);
void CBONCLONESCINTILLANOTIFY(GtkWidget* widget, gint id, gpointer notification, gpointer data);
bool FNISBRACECHAR(int ch);
void SUBEDITORUPDATEBRACEHIGHLIGHT(GtkWidget* widget);
// The brace highlight last set: a -1 when none, b -1 for a bad (unmatched) brace at a.
bool FNEDITORGETBRACEHIGHLIGHT(GtkWidget* widget, intptr_t& a, intptr_t& b);
void SUBEDITORUPDATESELECTIONHIGHLIGHT(GtkWidget* widget);

// The editor's context menu, built anew for each right click, and Ctrl+click on an include line.
gboolean CBONEDITORBUTTONPRESS(GtkWidget* widget, GdkEventButton* event, gpointer data);
GtkWidget* FNBUILDEDITORCONTEXTMENU(GtkWidget* widget);
std::string FNFORMATCTXMENULABELWITHSHORTCUT(const std::string& label, intptr_t command_id);
void CBONEDITORCTXCUT(GtkMenuItem* item, gpointer widget);
void CBONEDITORCTXCOPY(GtkMenuItem* item, gpointer widget);
void CBONEDITORCTXPASTE(GtkMenuItem* item, gpointer widget);
void CBONEDITORCTXDELETE(GtkMenuItem* item, gpointer widget);
void CBONEDITORCTXSELECTALL(GtkMenuItem* item, gpointer widget);
void CBONEDITORCTXGOTODEF(GtkMenuItem* item, gpointer data);
void CBONEDITORCTXNAVBACK(GtkMenuItem* item, gpointer data);
void CBONEDITORCTXSHOWSYMTYPE(GtkMenuItem* item, gpointer data);
void CBONEDITORCTXFORMATINDENT(GtkMenuItem* item, gpointer data);
void CBONEDITORCTXDBGTOGGLEBP(GtkMenuItem* item, gpointer data);
void CBONEDITORCTXDBGRUNTOCURSOR(GtkMenuItem* item, gpointer data);
// The Edit Breakpoint entry; the data is the breakpoint's GDB number.
void CBONEDITORCTXDBGEDITBP(GtkMenuItem* item, gpointer number);
void CBONEDITORCTXSETSYNTAXMODE(GtkCheckMenuItem* item, gpointer mode);

// Build diagnostic and debugger markers; lines are 1-based, kinds 1 error and 2 warning.
struct TEDITORTAB;
void SUBEDITORADDBUILDDIAGNOSTICMARKER(const std::string& path, TEDITORTAB* tab, intptr_t line, intptr_t kind);
void SUBEDITORSHOWACTIVEBUILDDIAGNOSTIC(GtkWidget* widget, intptr_t line, intptr_t kind, const std::string& message);
void SUBCLEARBUILDDIAGNOSTICSINSCI(GtkWidget* widget, bool markers);
void SUBCLEARBUILDDIAGNOSTICSINNOTEBOOK(GtkWidget* notebook, bool markers);
gboolean CBONEDITORAFTERDRAW(GtkWidget* widget, cairo_t* cr, gpointer data);
void SUBDBGREDRAWMARKERSINNOTEBOOK(GtkWidget* notebook);
// The debugger's markers in a tab just made, whose document has none yet; the other tabs keep theirs.
void SUBDBGDRAWMARKERSINNEWTAB(GtkWidget* editor);
bool FNDBGTRYACTIVATEEXISTINGTAB(GtkWidget* notebook, const std::string& path, intptr_t line);
void SUBAPPLYSCILINECOLIMMEDIATE(GtkWidget* widget, intptr_t line, intptr_t column, bool focus);
gboolean FNIDLEEDITORSCROLLTOLINECOL(gpointer pending);

// Welcome page.
GtkWidget* FNCREATEWELCOMEPANEL();
void SUBREFRESHWELCOMEPAGE();
// The same while the page is shown; a hidden page is filled when it is shown again.
void SUBREFRESHSHOWNWELCOMEPAGE();
GtkWidget* FNCREATEWELCOMEACTIONBUTTON(const std::string& icon, const std::string& label, intptr_t command,
                                       GtkSizeGroup* group);
// A flat button for one recent entry; the handler gets the index into the recent list, not the path.
GtkWidget* FNCREATEWELCOMERECENTBUTTON(const std::string& icon, const std::string& path, GCallback handler,
                                       intptr_t index);
void SUBAPPENDWELCOMESHORTCUTROW(GtkWidget* grid, int row, const std::string& label, intptr_t command);
void SUBCLEARWELCOMEBOXCHILDREN(GtkWidget* container);

// Split views and the clone view.
void SUBUPDATESPLITMENUSTATE();
void SUBRELEASECLONEDOC();
void SUBSYNCCLONEBUFFER();
void SUBAPPLYEDITORSPLITMODE(int64_t mode, int64_t two_files);

// Services of other modules that the editor provides later.
void SUBCLOSEACTIVETAB();
void SUBCLOSEALLTABSWITHPROMPT();
void SUBEDITORUNDO();
void SUBEDITORREDO();
void SUBEDITORCOMMENTBLOCK(bool uncomment);
void SUBSMARTEDITFORMATINDENTATION();
void SUBEDITORCONVERTSELECTIONCASE(bool upper);
void SUBEDITORTRANSFORMWHITESPACE(intptr_t id);
void SUBDIALOGCHANGETABENCODING();
void SUBDIALOGGOTOLINE();
void SUBEDITORTOGGLEBOOKMARK();
void SUBEDITORPREVBOOKMARK();
void SUBEDITORNEXTBOOKMARK();
void SUBEDITORCLEARBOOKMARKS();
void SUBEDITORCLEARALLBUILDDIAGNOSTICS();
void SUBDBGCLEAREXECHIGHLIGHT();
void SUBDBGREDRAWALLMARKERS();
void SUBDBGTOGGLEBREAKPOINTINACTIVETAB();
bool FNLOADTEXTFILEUTF8(const std::string& path, const std::string& encoding, std::string& text,
                        std::string& encoding_out, bool& has_bom);
void SUBDBGHIGHLIGHTLOCATION(const std::string& path, int line);
bool FNDBGGETACTIVETABFILEANDLINE(std::string& path, int& line);
void SUBUPDATETABTITLEDISPLAY(GtkWidget* sci, TEDITORTAB* tab);

// Code intelligence moves the caret through this.
void SUBEDITORSCROLLTOLINECOL(GtkWidget* editor, intptr_t line, intptr_t column, bool focus);
