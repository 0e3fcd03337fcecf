// Editor helpers shared by the code-intelligence modules.
#pragma once
#include <gtk/gtk.h>

#include <array>
#include <string>

#include "editor/gui_editor.h"
#include "editor/sci_compat.h"

inline bool is_sci(GtkWidget* w) { return w && IS_SCINTILLA(w); }

inline sptr_t sci_call(GtkWidget* w, unsigned int msg, uptr_t wp = 0, sptr_t lp = 0) {
    return scintilla_send_message(SCINTILLA(w), msg, wp, lp);
}

// The Scintilla widget of the active tab, or null.
inline GtkWidget* active_tab_editor() {
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    return tab && is_sci(tab->SCIWIDGET) ? tab->SCIWIDGET : nullptr;
}

// Drops an Objects page still waiting to be shown (the shown rows stay).
void SUBISDROPPENDINGSYMBOLSPAGE();

// The Objects page of a parse, built on the parse worker from the table it made: the filter and
// order shown when the parse was asked for go with the request.
struct TFBSYMBOLTABLE;
struct TSYMPAGE;
struct TISSYMPAGEFORM {
    bool WANTED{false};  // the page is on screen
    std::string FILTER;  // lower case
    bool ALPHA{false};
    std::array<std::string, 4> GROUPNAMES;
};
// GUI thread.
TISSYMPAGEFORM FNISSYMBOLSPAGEFORM();
// Any thread; t is not changed meanwhile. The page's symbols are those of the document at path.
TSYMPAGE* FNISBUILDSYMBOLSPAGE(const TFBSYMBOLTABLE& t, const std::string& path, const TISSYMPAGEFORM& form);
void SUBISFREESYMBOLSPAGE(TSYMPAGE* page);
// Any thread: the page holds the rows of the active-file table as it was at stamp (see
// FNISACTIVETABLESTAMP). A page without a stamp counts as older than every table.
void SUBISSTAMPSYMBOLSPAGE(TSYMPAGE* page, int64_t stamp);
// Any thread: the stamp of the page last given to the view, -1 before the first.
int64_t FNISSHOWNSYMBOLSPAGESTAMP();
// Moves on at every change of G_TACTIVEFILETABLE; read while holding G_HISMUTEX.
class THISHELD;
int64_t FNISACTIVETABLESTAMP(const THISHELD& held);
// GUI thread: shows the page (taken) built with form, or builds it again when the page is now
// filtered, sorted or named otherwise.
void SUBISSHOWBUILTSYMBOLSPAGE(TSYMPAGE* page, const TISSYMPAGEFORM& form);
// GUI thread: has the active worker build the page of the table as it is and show it from an idle
// turn; false when the worker is not running.
bool FNISREQUESTSYMBOLSPAGE(const TISSYMPAGEFORM& form);
// GUI thread: the page again as the table is, built on the worker when the page is shown (else
// only marked to be); at once when the worker is not running.
void SUBISREBUILDSYMBOLSPAGEONWORKER();

// Room for at least len bytes of a buffer's text, its pages mapped (the spare storage when large
// enough).
std::string FNISTAKETEXTROOM(size_t len);
// Queues a whole text of the editor for the active worker, which keeps it for the deltas after it.
void SUBISREQUESTKEPTPARSE(GtkWidget* editor, uint64_t tab, const std::string& path, std::string text);
// Copies the editor's len bytes a slice per idle turn, then queues them as SUBISREQUESTKEPTPARSE does.
void SUBISSTARTBUFFERCOPY(GtkWidget* editor, uint64_t tab, const std::string& path, sptr_t len);
// Drops a copy under way.
void SUBISCANCELBUFFERCOPY();
bool FNISBUFFERCOPYING();
// Appends the editor's bytes from..to without moving its gap.
void SUBISAPPENDSCIRANGE(GtkWidget* editor, std::string& out, sptr_t from, sptr_t to);
// A parse request of only what changed: the bytes since the last request's text (SENT) and, when
// that request was itself a delta, since the text it was made against (WIDE, else BASE -1), for
// the case where it still waits and is replaced. LENGTH: the buffer's length now.
struct TISDELTAPLAN {
    TISTEXTDELTA SENT, WIDE;
    size_t LENGTH{0};
};
// False when the editor's buffer is not the one whose edits are followed: its whole text goes.
// tab: the serial of the buffer's tab (0: none, never followed); dropped: the version of a whole
// text the worker did not keep.
bool FNISPLANDELTA(GtkWidget* editor, uint64_t tab, const std::string& path, int64_t dropped, TISDELTAPLAN& plan);
// How a planned delta was queued: against the last request's text, against the older text of a
// waiting delta it replaced, or applied to a waiting whole text.
enum class EDELTASENT { SENT, WIDE, INTOFULL };
void SUBISDELTASENT(const TISDELTAPLAN& plan, int64_t version, EDELTASENT how);
// A whole text of the editor was queued for the worker to keep; its edits are followed from here.
void SUBISFULLTEXTSENT(GtkWidget* editor, uint64_t tab, const std::string& path, int64_t version, size_t length);
// Where the editor's buffer, length bytes now, may differ from the last text sent; false when its
// edits were not all followed since.
bool FNISEDITSPAN(GtkWidget* editor, uint64_t tab, const std::string& path, size_t length, TISTEXTSPAN& span);
