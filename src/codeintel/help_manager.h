// CHM help and its keyword index.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtk/gtk.h>

// One configured help file.
struct THELPFILEENTRY {
    std::string TITLE;
    std::string FILEPATH;  // as entered; "$A" stands for the program's folder
    std::string ENCODING;
};

constexpr int HELP_FILE_CAPACITY = 64;
extern THELPFILEENTRY G_AHELPFILES[HELP_FILE_CAPACITY];
extern intptr_t G_IHELPFILECOUNT;

void SUBHELPSYSTEMINIT();
void SUBHELPSHUTDOWN();

void SUBHELPOPENCONTEXT();
void SUBHELPREFRESHMENU();
std::string FNHELPGETINIPATH();
// Reads the "[Help]" section of the settings file chosen at start-up.
void SUBHELPLOADFROMINI();
// Reads the help list from settings text (the body of SUBHELPLOADFROMINI).
void SUBHELPREADINITEXT(const std::string& ini_text);
// ini_text with its "[Help]" section replaced by the current help list, which ends the text.
std::string FNHELPAPPLYTOINITEXT(const std::string& ini_text);
void SUBHELPSAVETOINI();

// Keyword index: the lower-cased keywords of each file's ".hhk" units, in reading order.
struct THELPKEYWORDLIST {
    std::vector<std::string> KEYWORDS;
};
extern THELPKEYWORDLIST G_AHELPINDEXES[HELP_FILE_CAPACITY];
// Expands "$A" (the program's folder); "" for a blank path.
std::string FNHELPRESOLVEMACROPATH(const std::string& path);
// The menu title a file gets without one: its name without the extension.
std::string FNHELPTITLEFROMFILE(const std::string& path);
// The keywords of ".hhk" text (the units of one file joined by line feeds).
std::vector<std::string> FNHELPSCANHHKTEXT(const std::string& text);
void SUBHELPREBUILDINDEX();
void SUBHELPCLEARINDEXSLOT(intptr_t slot);
// The entry whose index holds the word (ignoring case), else 0.
intptr_t FNHELPFINDENTRYFORWORD(const std::string& word);
// F1's word: a one-line selection of 1-255 bytes, else the word at (or just left of) the caret.
std::string FNHELPCONTEXTWORD(GtkWidget* editor);
void SUBHELPOPENBYINDEX(intptr_t index);
void SUBHELPOPENSLOTWITHKEYWORD(intptr_t index, const std::string& keyword);
// The existing help file of a slot, its macros expanded; "" (logged when a file was named) otherwise.
std::string FNHELPSLOTFILETOOPEN(intptr_t index);
// The viewer's argument vector for one entry: viewer, ["-e" enc], ["-k" keyword], file.
std::vector<std::string> FNHELPVIEWERARGV(const std::string& viewer, const std::string& encoding,
                                          const std::string& keyword, const std::string& file);
std::string FNHELPVIEWERPATH();
void CBONHELPMENUITEMACTIVATED(GtkMenuItem* item, gpointer data);

// The Help page of the preferences dialog, over a working copy of the list.
extern THELPFILEENTRY G_AWORKINGHELPFILES[HELP_FILE_CAPACITY];
extern intptr_t G_IWORKINGHELPCOUNT;
extern GtkListStore* G_PSTOREHELPFILES;
extern GtkWidget* G_PTREEHELPFILES;
extern GtkWidget* G_PBTNHELPEDIT;
extern GtkWidget* G_PBTNHELPREMOVE;
extern GtkWidget* G_PBTNHELPUP;
extern GtkWidget* G_PBTNHELPDOWN;
GtkWidget* FNHELPBUILDPREFERENCESPAGE();
void SUBHELPAPPLYPREFERENCESPAGE();
void SUBREFRESHHELPTREESTORE(intptr_t selected);
intptr_t FNGETSELECTEDWORKINGHELPINDEX();
// A chosen file's path as stored: "$A/..." when it lies under the program's folder (case ignored).
std::string FNHELPMACROFORPATH(const std::string& path);
// The modal entry dialog; true (and the three values replaced) when confirmed with a path.
bool FNPROMPTHELPFILEENTRYDIALOG(GtkWidget* parent, const std::string& dialog_title, std::string& title,
                                 std::string& file_path, std::string& encoding);
void CBONHELPADDCLICKED(GtkButton* button, gpointer data);
void CBONHELPEDITCLICKED(GtkButton* button, gpointer data);
void CBONHELPREMOVECLICKED(GtkButton* button, gpointer data);
void CBONHELPMOVEUPCLICKED(GtkButton* button, gpointer data);
void CBONHELPMOVEDOWNCLICKED(GtkButton* button, gpointer data);
void CBONHELPROWACTIVATED(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* column, gpointer data);
void CBONHELPBROWSEFILECLICKED(GtkButton* button, gpointer entry);
