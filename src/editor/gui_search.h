// Find and replace: the search engine, replacing, the find bar and the Search Results page.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <glib.h>
#include <gtk/gtk.h>

struct TEDITORTAB;

// Widgets are filled by the panel builders and cleared when destroyed; any may be null.
struct TSEARCHSTATE {
    GtkWidget* BAR{nullptr};
    GtkWidget* TOGGLEREPLACEBUTTON{nullptr};
    GtkWidget* FINDENTRY{nullptr};
    GtkWidget* MATCHCASETOGGLE{nullptr};
    GtkWidget* WHOLEWORDTOGGLE{nullptr};
    GtkWidget* REGEXTOGGLE{nullptr};
    GtkWidget* SCOPEBUTTON{nullptr};
    GtkWidget* SCOPELABEL{nullptr};
    GtkWidget* SCOPEMENU{nullptr};
    int64_t SCOPE{0};  // 0 file, 1 procedure, 2 open files, 3 project; others act as 0
    GtkWidget* REPLACEROW{nullptr};
    GtkWidget* REPLACEENTRY{nullptr};
    GtkWidget* REPLACEBUTTON{nullptr};
    GtkWidget* REPLACEALLBUTTON{nullptr};
    GtkWidget* STATUSLABEL{nullptr};
    bool REPLACEEXPANDED{false};
    GtkTreeModel* RESULTSSTORE{nullptr};  // a search results model
    GtkWidget* RESULTSVIEW{nullptr};
    int64_t RESULTCOUNT{0};
    bool RESULTSBUSY{false};
};

extern TSEARCHSTATE G_TSEARCH;

// One match: byte offsets into the UTF-8 text, the 1-based line of its start and that line's display text.
struct TSEARCHMATCH {
    int64_t STARTPOS{0};
    int64_t ENDPOS{0};
    int64_t LINE{0};
    std::string LINETEXT;
};

// A Search Results row of a file's rows: its line text is TEXTS[TEXTOFS, TEXTOFS + TEXTLEN).
struct TSEARCHRESULTROW {
    int32_t LINE{0};
    int32_t START{0};
    int32_t END{0};
    uint32_t TEXTOFS{0};
    uint32_t TEXTLEN{0};
};

// The rows of one file, built where the file is searched (on any thread) and handed to the model whole.
struct TSEARCHFILEROWS {
    std::string FILE;
    std::string PATH;
    uint64_t TABSERIAL{0};
    std::vector<TSEARCHRESULTROW> ROWS;
    std::string TEXTS;
};

// Columns of G_TSEARCH.RESULTSSTORE.
enum {
    SEARCHCOL_FILE = 0,   // string: file name, tab text or stored project path
    SEARCHCOL_LINE,       // int
    SEARCHCOL_TEXT,       // string: matched line, or the per-file message of replace all
    SEARCHCOL_PATH,       // string: full path, "" for an unsaved document
    SEARCHCOL_START,      // int
    SEARCHCOL_END,        // int
    SEARCHCOL_TABSERIAL,  // uint64: serial of the row's tab, 0 for none
    SEARCHCOL_COUNT
};

// The Search Results model: read-only rows of the columns above, appended in order.
GtkTreeModel* FNSEARCHRESULTSMODELNEW();
void SUBSEARCHRESULTSMODELAPPEND(GtkTreeModel* model, const std::string& file, int64_t line, const std::string& text,
                                 const std::string& path, int64_t start, int64_t end, uint64_t tab_serial);
// Appends the rows of a file, taking them over.
void SUBSEARCHRESULTSMODELAPPENDFILE(GtkTreeModel* model, TSEARCHFILEROWS&& rows);
void SUBSEARCHRESULTSMODELCLEAR(GtkTreeModel* model);
// Empties the model without telling its view: only right before the view lets the model go.
void SUBSEARCHRESULTSMODELDROPBEFOREDETACH(GtkTreeModel* model);

// One open editor tab with its place.
struct TSEARCHOPENTAB {
    TEDITORTAB* TAB{nullptr};
    GtkWidget* NOTEBOOK{nullptr};
    int PAGE{-1};
};

// Engine (no widgets).
GRegex* FNSEARCHCOMPILEREGEX(const std::string& find, bool match_case, bool whole_word, bool regex, std::string& error);
int64_t FNSEARCHCOLLECTMATCHESINRANGE(GRegex* pattern, const std::string& text, int64_t from, int64_t to,
                                      std::vector<TSEARCHMATCH>& matches);
// Appends a row per match of [from, to) to rows, matches on one line sharing its text; the rows added.
int64_t FNSEARCHCOLLECTROWSINRANGE(GRegex* pattern, const std::string& text, int64_t from, int64_t to,
                                   TSEARCHFILEROWS& rows);
std::string FNSEARCHBUILDREPLACEMENTFORMATCH(GRegex* pattern, const std::string& text, int64_t start, int64_t end,
                                             const std::string& replacement, bool regex, std::string& error);
bool FNSEARCHREPLACEINSTRING(GRegex* pattern, const std::string& text, int64_t from, int64_t to,
                             const std::string& replacement, bool regex, std::string& new_text, int64_t& count,
                             std::string& error, int64_t* first_start = nullptr);
// A text file by its first 2,048 bytes: empty, a UTF-16 mark, or no zero byte.
bool FNSEARCHISTEXTRESOURCEFILE(const std::string& path);
// The display text of the line holding pos (trimmed, at most 300 bytes else 200 characters and "...").
std::string FNSEARCHLINETEXTAT(const std::string& text, int64_t pos);

// Scopes and finding.
std::string FNSEARCHGETFINDTEXT();
std::string FNSEARCHGETREPLACETEXT();
std::string FNSEARCHGETSCIUTF8BUFFER(GtkWidget* sci);
GtkWidget* FNSEARCHGETTARGETSCINTILLA(TEDITORTAB** tab);
std::vector<TSEARCHOPENTAB> FNSEARCHCOLLECTALLOPENTABS();
// The first open tab whose path is the same file as path (path identity of the file system).
TEDITORTAB* FNSEARCHFINDOPENTABBYPATH(const std::string& path, GtkWidget** notebook, int* page);
bool FNSEARCHFINDENCLOSINGPROCBYTERANGE(GtkWidget* sci, const std::string& text, int64_t& start, int64_t& end);
bool FNSEARCHINSINGLETAB(GRegex* pattern, TEDITORTAB* tab, bool forward, bool from_caret, bool proc_scope,
                         int64_t& index, int64_t& count);
void SUBSEARCHCENTERLINEIFNEEDED(GtkWidget* sci, int64_t line);
void SUBSEARCHEXECUTEFIND(bool forward);
void SUBSEARCHFINDNEXT();
void SUBSEARCHFINDPREV();
void SUBSEARCHFINDALL();
void SUBSEARCHAPPENDRESULTROW(const std::string& file, int64_t line, const std::string& text, const std::string& path,
                              int64_t start, int64_t end, uint64_t tab_serial);
void SUBSEARCHCLEARRESULTS();
void SUBSEARCHSETSTATUS(const std::string& text, bool error);
// GRegex from the bar's find text and toggles; null (status set) when empty or invalid.
GRegex* FNSEARCHCOMPILEFROMBAR(bool& regex_mode);
bool FNSEARCHOPTIONACTIVE(GtkWidget* toggle);

// Replacing.
void SUBSEARCHAPPLYINCREMENTALREPLACETOSCI(GtkWidget* sci, const std::string& old_text, const std::string& new_text);
void SUBSEARCHREPLACEONE();
void SUBSEARCHREPLACEALL();
void CBONSEARCHREPLACEONECLICKED(GtkButton* button, gpointer data);
void CBONSEARCHREPLACEALLCLICKED(GtkButton* button, gpointer data);

// The find bar.
GtkWidget* FNCREATESEARCHPANEL();
void SUBSEARCHSHOWBAR(bool with_replace);
void SUBSEARCHHIDEBAR();
void SUBSEARCHSETREPLACEROWEXPANDED(bool expanded);
void SUBSEARCHUPDATEDEBUGGERSTATE();
gboolean CBONSEARCHBARKEYPRESS(GtkWidget* widget, GdkEventKey* event, gpointer data);
void CBONSEARCHSCOPEPOPUPTOGGLED(GtkCheckMenuItem* item, gpointer index);

// The Search Results page.
GtkWidget* FNCREATESEARCHRESULTSPANEL();
void SUBSEARCHJUMPTORESULTPATH(GtkTreePath* path, bool grab_focus);
void SUBSEARCHAPPLYSELECTIONANDSCROLL(GtkWidget* sci, int64_t line, int64_t start, int64_t end, bool grab_focus);
void SUBSEARCHCOPYRESULTSTOCLIPBOARD(bool text_only, bool all_rows);
std::string FNFORMATSEARCHRESULTITERLINE(GtkTreeModel* model, GtkTreeIter* row, bool text_only);
gboolean CBONSEARCHRESULTBUTTONPRESS(GtkWidget* view, GdkEventButton* event, gpointer data);
gboolean CBONSEARCHRESULTKEYPRESS(GtkWidget* view, GdkEventKey* event, gpointer data);
