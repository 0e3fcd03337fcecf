// The side-by-side diff view: two Scintilla panes in place of the editor area.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "editor/diff_engine.h"

struct TEDITORTAB;

// Widgets are null until the first opening builds them. A side read from a tab keeps the tab's serial
// (0 for a file) and finds the tab again only when it needs it.
// Earlier and undone real texts of one side, each one undo step, and BASE, the real text the pane's
// own undo history goes back to.
struct TDIFFSIDEHISTORY {
    std::vector<std::string> UNDO;
    std::vector<std::string> REDO;
    std::string BASE;
    int PENDINGSTEP{0};  // the step the pending idle turn takes: -1 back, 1 forward, 0 none
};

struct TDIFFVIEWSTATE {
    GtkWidget* ROOTBOX{nullptr};
    GtkWidget* PANED{nullptr};
    GtkWidget* LEFTSCI{nullptr};
    GtkWidget* RIGHTSCI{nullptr};
    GtkWidget* LEFTHEADER{nullptr};
    GtkWidget* RIGHTHEADER{nullptr};
    GtkWidget* COUNTERLABEL{nullptr};
    GtkWidget* BTNPREV{nullptr};
    GtkWidget* BTNNEXT{nullptr};
    GtkWidget* BTNCOPYTORIGHT{nullptr};
    GtkWidget* BTNCOPYTOLEFT{nullptr};
    GtkWidget* BTNSAVELEFT{nullptr};
    GtkWidget* BTNSAVERIGHT{nullptr};
    GtkWidget* BTNREFRESH{nullptr};
    GtkWidget* BTNCLOSE{nullptr};
    std::string LEFTPATH;
    std::string RIGHTPATH;
    uint64_t LEFTTABSERIAL{0};
    uint64_t RIGHTTABSERIAL{0};
    std::string LEFTNAME;
    std::string RIGHTNAME;
    std::string LEFTENCODING;
    std::string RIGHTENCODING;
    bool LEFTBOM{false};
    bool RIGHTBOM{false};
    int64_t LEFTEOLMODE{0};  // Scintilla line-end mode: 0 CR LF, anything else LF
    int64_t RIGHTEOLMODE{0};
    bool LEFTMODIFIED{false};
    bool RIGHTMODIFIED{false};
    // One entry per pane line, 1 for a phantom line; lines beyond the array are real. Each side's
    // array follows its own pane's edits.
    std::vector<uint8_t> LEFTPHANTOM;
    std::vector<uint8_t> RIGHTPHANTOM;
    int64_t PHANTOMCOUNT{0};  // rows of the last rendering
    TDIFFRESULT RESULT;
    int64_t CURRENTHUNK{-1};
    bool RENDERING{false};
    bool SYNCINGSCROLL{false};
    GtkWidget* SCROLLLEADER{nullptr};
    guint LEADERIDLEID{0};
    guint RECALCTIMERID{0};
    // Undo across the replacements of a pane's text, which wipe the pane's own undo history.
    TDIFFSIDEHISTORY LEFTHISTORY;
    TDIFFSIDEHISTORY RIGHTHISTORY;
    guint HISTORYIDLEID{0};  // the pending step back or forward through a side's history
};

extern TDIFFVIEWSTATE G_TDIFF;

// Panes.
void SUBDIFFAPPLYSCIVISUALTHEME(GtkWidget* pane);
void SUBDIFFRENDERRESULTTOEDITORS(int64_t keep);  // -1 keeps the scroll position, 0 scrolls to the top
std::string FNDIFFEXTRACTREALDOCUMENTTEXT(int64_t side);  // 0 left, 1 right
void SUBDIFFUPDATEHEADERLABELS();
void SUBDIFFUPDATETOOLBARCOUNTER();
void SUBDIFFJUMPTOHUNK(int64_t index);
void CBONDIFFNEXTCLICKED(GtkButton* button, gpointer data);
void CBONDIFFPREVCLICKED(GtkButton* button, gpointer data);
void CBONDIFFSCINOTIFY(GtkWidget* pane, gint id, gpointer notification, gpointer data);
gboolean FNDIFFRELEASESCROLLLEADERIDLE(gpointer data);
gboolean FNDIFFLIVERECALCTIMER(gpointer data);
// Idle callback, runs once: the step back or forward that Ctrl+Z or Ctrl+Y asked of a side's history.
gboolean FNDIFFHISTORYSTEPIDLE(gpointer data);
void CBONDIFFREFRESHCLICKED(GtkButton* button, gpointer data);
void SUBDIFFCOPYCURRENTHUNK(bool to_right);
void SUBDIFFREFRESHTOOLBARICONS();
void SUBDIFFREFRESHTHEME();
// Both sides start a history of their own from the texts the panes show.
void SUBDIFFRESETHISTORY();

// Opening, saving and closing.
void SUBDIFFOPENFILES(const std::string& left_path, const std::string& right_path);
void SUBDIFFOPENFILEWITHTAB(const std::string& left_path, TEDITORTAB* right_tab);
void SUBDIFFOPENDIALOGORACTIVEPAIR();
void SUBDIFFOPENSOURCES(const std::string& left_path, TEDITORTAB* left_tab, const std::string& right_path,
                        TEDITORTAB* right_tab);
bool FNDIFFSAVESIDE(int64_t side);
void CBONDIFFSAVELEFTCLICKED(GtkButton* button, gpointer data);
void CBONDIFFSAVERIGHTCLICKED(GtkButton* button, gpointer data);
void SUBDIFFCLOSEVIEW();
void CBONDIFFCLOSECLICKED(GtkButton* button, gpointer data);
// Asks about modified sides (Save All, Don't Save, Cancel); true when the view's edits may go.
bool FNDIFFCONFIRMDISCARDSIDES();
void SUBDIFFCLEANUPRESOURCES();
void CBONDIFFBROWSEFILECLICKED(GtkButton* button, gpointer combo);
GtkWidget* FNCREATECOMPACTDIFFICONBUTTON(const std::string& icon_name, const std::string& tooltip);
gboolean FNIDLECENTERDIFFPANED(gpointer data);
