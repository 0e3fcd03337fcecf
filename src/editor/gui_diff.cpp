// Diff view panes: preparation, rendering of a result, scroll sync, hunk navigation, edits and copies.
#include "editor/gui_diff.h"

#include <algorithm>

#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "settings/theme_manager.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

// Shows two texts side by side in two Scintilla panes, padded with phantom lines so that row r of
// the result is line r in both. G_TDIFF holds the shared state. An edit moves the phantom marks
// and restarts a timer; when it fires, the real text of both sides is extracted without phantoms,
// compared, and rendered back with markers, line numbers and spans. RENDERING mutes notifications
// while this code replaces text itself. Phantom marks must describe the pane whenever real text is
// extracted. Snapshots per side extend undo past the pane's own history, which a replaced text
// resets.
TDIFFVIEWSTATE G_TDIFF;

namespace {

// The six marker numbers must stay consecutive from kMarkAddLine to kMarkMinus, because
// clear_decorations loops over that range.
constexpr int kMarkAddLine = 10, kMarkDelLine = 11, kMarkModLine = 12, kMarkPhantom = 13;
constexpr int kMarkPlus = 14, kMarkMinus = 15;
constexpr int kIndicDel = 9, kIndicAdd = 10;
constexpr int kStyleLineNumber = 33;
constexpr guint kRecalcDelayMs = 350;

bool is_left(GtkWidget* pane) { return pane && pane == G_TDIFF.LEFTSCI; }
GtkWidget* other_pane(GtkWidget* pane) { return is_left(pane) ? G_TDIFF.RIGHTSCI : G_TDIFF.LEFTSCI; }
bool both_panes() { return G_TDIFF.LEFTSCI && G_TDIFF.RIGHTSCI; }

const char* eol_text(int64_t mode) { return mode == 0 ? "\r\n" : "\n"; }
int64_t side_eol(int64_t side) { return side == 0 ? G_TDIFF.LEFTEOLMODE : G_TDIFF.RIGHTEOLMODE; }

// SCI_GETCHARACTERPOINTER points into Scintilla's own buffer and holds until the document changes,
// so the text is copied.
std::string pane_text(GtkWidget* sci) {
    sptr_t len = FNSCI(sci, SCI_GETLENGTH);
    const char* p = len > 0 ? reinterpret_cast<const char*>(FNSCI(sci, SCI_GETCHARACTERPOINTER)) : nullptr;
    return p ? std::string(p, (size_t)len) : std::string();
}

// One side's text as rows: every row's text of that side joined by the side's line end.
std::string join_side(bool left) {
    const char* eol = eol_text(left ? G_TDIFF.LEFTEOLMODE : G_TDIFF.RIGHTEOLMODE);
    std::string out;
    const auto& rows = G_TDIFF.RESULT.ROWS;
    for (size_t r = 0; r < rows.size(); ++r) {
        // The line end goes between rows, not after the last: rows "a" and "b" give two lines for
        // two rows.
        if (r) out += eol;
        out += left ? rows[r].LEFTTEXT : rows[r].RIGHTTEXT;
    }
    return out;
}

GtkWidget* pane_of(int64_t side) { return side == 0 ? G_TDIFF.LEFTSCI : G_TDIFF.RIGHTSCI; }
TDIFFSIDEHISTORY& history_of(int64_t side) { return side == 0 ? G_TDIFF.LEFTHISTORY : G_TDIFF.RIGHTHISTORY; }

// Tokens of the container actions that stand for a side's own undo and redo steps in its pane's
// history; undoing the one or redoing the other is Ctrl+Z or Ctrl+Y reaching past the pane's edits.
constexpr sptr_t kHistoryBack = 1, kHistoryForward = 2;
constexpr size_t kHistorySteps = 100;

void push_step(std::vector<std::string>& steps, std::string text) {
    if (steps.size() >= kHistorySteps) steps.erase(steps.begin());
    steps.push_back(std::move(text));
}

// Replaces a pane's text (with RENDERING set): its undo history would refer to the text replaced,
// so it starts again, holding one step for each way the side's own history can go.
void set_pane_text(int64_t side, const std::string& text) {
    GtkWidget* sci = pane_of(side);
    const TDIFFSIDEHISTORY& h = history_of(side);
    FNSCI(sci, SCI_SETTEXT, 0, (sptr_t)text.c_str());
    FNSCI(sci, SCI_EMPTYUNDOBUFFER);
    // A container action changes no text; undoing or redoing it sends a notification with its
    // token, which handle_modification turns into a step of the side's history.
    if (!h.UNDO.empty()) FNSCI(sci, SCI_ADDUNDOACTION, kHistoryBack, 0);
    if (!h.REDO.empty()) {
        FNSCI(sci, SCI_ADDUNDOACTION, kHistoryForward, 0);
        // Undoing the action just added leaves it ready for redo. The notification this sends is
        // ignored because RENDERING is set.
        FNSCI(sci, SCI_UNDO);
    }
}

// A rendering replaces a pane's text only where the rows differ from it, so edits that move no
// line keep their own undo steps; a side whose edits go with the replaced text keeps them as one step.
void render_pane_text(int64_t side, const std::string& real_before) {
    GtkWidget* sci = pane_of(side);
    std::string text = join_side(side == 0);
    if (text == pane_text(sci)) return;
    TDIFFSIDEHISTORY& h = history_of(side);
    // BASE is the side's real text at its last snapshot. If the pane's real text has moved on
    // since, the old BASE becomes an undo step and the current text the new BASE. real_before
    // comes from the caller because the phantom marks already describe the new rows here.
    if (real_before != h.BASE) {
        push_step(h.UNDO, std::move(h.BASE));
        h.BASE = real_before;
    }
    set_pane_text(side, text);
}


void style_all(GtkWidget* sci) {
    FNSCI(sci, SCI_STARTSTYLING, 0);
    FNSCI(sci, SCI_SETSTYLING, FNSCI(sci, SCI_GETLENGTH), STYLE_DEFAULT);
}

void define_background_marker(GtkWidget* sci, int marker, const std::string& colour) {
    FNSCI(sci, SCI_MARKERDEFINE, marker, SC_MARK_BACKGROUND);
    FNSCI(sci, SCI_MARKERSETBACK, marker, FNTHEMEHEXTOSCICOLOR(colour));
}

void define_sign_marker(GtkWidget* sci, int marker, int symbol, const std::string& back) {
    FNSCI(sci, SCI_MARKERDEFINE, marker, symbol);
    FNSCI(sci, SCI_MARKERSETFORE, marker, FNTHEMEHEXTOSCICOLOR(G_TIDE.ACTIVETHEME.EDITORFG));
    FNSCI(sci, SCI_MARKERSETBACK, marker, FNTHEMEHEXTOSCICOLOR(back));
}

void define_span_indicator(GtkWidget* sci, int indic, const std::string& colour) {
    FNSCI(sci, SCI_INDICSETSTYLE, indic, INDIC_STRAIGHTBOX);
    FNSCI(sci, SCI_INDICSETFORE, indic, FNTHEMEHEXTOSCICOLOR(colour));
    FNSCI(sci, SCI_INDICSETALPHA, indic, 165);
    FNSCI(sci, SCI_INDICSETOUTLINEALPHA, indic, 220);
    FNSCI(sci, SCI_INDICSETUNDER, indic, 1);
}

void clear_decorations(GtkWidget* sci) {
    for (int m = kMarkAddLine; m <= kMarkMinus; ++m) FNSCI(sci, SCI_MARKERDELETEALL, m);
    sptr_t len = FNSCI(sci, SCI_GETLENGTH);
    for (int indic : {kIndicDel, kIndicAdd}) {
        FNSCI(sci, SCI_SETINDICATORCURRENT, indic);
        FNSCI(sci, SCI_INDICATORCLEARRANGE, 0, len);
    }
}

// number counts from 0 and is negative for a phantom line: 0 shows "1", -1 shows nothing.
void set_line_number(GtkWidget* sci, int64_t line, int64_t number) {
    std::string text = number >= 0 ? std::to_string(number + 1) : std::string();
    FNSCI(sci, SCI_MARGINSETTEXT, line, (sptr_t)text.c_str());
    FNSCI(sci, SCI_MARGINSETSTYLE, line, kStyleLineNumber);
}

void fill_spans(GtkWidget* sci, int indic, int64_t line, const std::vector<TDIFFSPAN>& spans) {
    if (spans.empty()) return;
    sptr_t start = FNSCI(sci, SCI_POSITIONFROMLINE, line);
    FNSCI(sci, SCI_SETINDICATORCURRENT, indic);
    for (const TDIFFSPAN& s : spans) FNSCI(sci, SCI_INDICATORFILLRANGE, start + s.START, s.LENGTH);
}

// A deleted row has text on the left and filler on the right, an added row the reverse; span
// indicators are drawn for modified rows.
void decorate_row(int64_t r, const TDIFFROW& row) {
    GtkWidget *l = G_TDIFF.LEFTSCI, *rt = G_TDIFF.RIGHTSCI;
    set_line_number(l, r, row.LEFTLINE);
    set_line_number(rt, r, row.RIGHTLINE);
    switch (row.KIND) {
        case DIFFROW_DELETED:
            FNSCI(l, SCI_MARKERADD, r, kMarkDelLine);
            FNSCI(l, SCI_MARKERADD, r, kMarkMinus);
            FNSCI(rt, SCI_MARKERADD, r, kMarkPhantom);
            break;
        case DIFFROW_ADDED:
            FNSCI(l, SCI_MARKERADD, r, kMarkPhantom);
            FNSCI(rt, SCI_MARKERADD, r, kMarkAddLine);
            FNSCI(rt, SCI_MARKERADD, r, kMarkPlus);
            break;
        case DIFFROW_MODIFIED:
            FNSCI(l, SCI_MARKERADD, r, kMarkModLine);
            FNSCI(l, SCI_MARKERADD, r, kMarkMinus);
            FNSCI(rt, SCI_MARKERADD, r, kMarkModLine);
            FNSCI(rt, SCI_MARKERADD, r, kMarkPlus);
            fill_spans(l, kIndicDel, r, row.LEFTSPANS);
            fill_spans(rt, kIndicAdd, r, row.RIGHTSPANS);
            break;
        default: break;
    }
}

// The id is reset so that a source is not removed twice; callbacks that end their own source set
// their id to 0 for the same reason.
void remove_source(guint& id) {
    if (id) g_source_remove(id);
    id = 0;
}

std::vector<uint8_t>& phantoms_of(GtkWidget* pane) { return is_left(pane) ? G_TDIFF.LEFTPHANTOM : G_TDIFF.RIGHTPHANTOM; }

void set_mark(std::vector<uint8_t>& marks, int64_t line, uint8_t value) {
    if (line >= 0 && line < (int64_t)marks.size()) marks[(size_t)line] = value;
}

bool ends_with_line_end(const char* text, sptr_t length) {
    return text && length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r');
}

// The phantom marks follow an edit: a line that receives text is real, inserted lines are real and
// removed lines take their marks with them. An edit made of whole lines at a line start leaves the
// line it pushes down or pulls up as it was.
void move_phantom_marks(GtkWidget* pane, const SCNotification* n) {
    std::vector<uint8_t>& marks = phantoms_of(pane);
    if (marks.empty()) return;
    // Scintilla sends this after the change, so lines are looked up in the changed text; position
    // is where the edit began.
    int64_t line = FNSCI(pane, SCI_LINEFROMPOSITION, n->position);
    bool at_line_start = FNSCI(pane, SCI_POSITIONFROMLINE, line) == n->position;
    bool whole_lines = at_line_start && n->linesAdded != 0 && ends_with_line_end(n->text, n->length);
    int64_t count = n->linesAdded < 0 ? -n->linesAdded : n->linesAdded;
    int64_t size = (int64_t)marks.size();
    if (n->modificationType & SC_MOD_INSERTTEXT) {
        if (!whole_lines) set_mark(marks, line, 0);
        int64_t at = whole_lines ? line : line + 1;
        // Beyond the end of the marks nothing is inserted: a line without a mark counts as real.
        if (count > 0 && at <= size) marks.insert(marks.begin() + at, (size_t)count, 0);
    } else {
        int64_t from = whole_lines ? line : line + 1;
        if (!whole_lines) set_mark(marks, line, 0);
        if (count > 0 && from < size) marks.erase(marks.begin() + from, marks.begin() + std::min(size, from + count));
    }
}

void handle_modification(GtkWidget* pane, const SCNotification* n) {
    TDIFFSIDEHISTORY& h = history_of(is_left(pane) ? 0 : 1);
    if (n->modificationType & SC_MOD_CONTAINER) {
        // Scintilla is inside its undo: the side's text is replaced from the next idle turn.
        bool undo = n->modificationType & SC_PERFORMED_UNDO, redo = n->modificationType & SC_PERFORMED_REDO;
        bool back = undo && n->token == kHistoryBack, forward = redo && n->token == kHistoryForward;
        if (!back && !forward) {
            // Taken back again before the idle turn came.
            if ((redo && n->token == kHistoryBack) || (undo && n->token == kHistoryForward)) h.PENDINGSTEP = 0;
            return;
        }
        h.PENDINGSTEP = back ? -1 : 1;
        // One idle source serves both sides; it reads the PENDINGSTEP of each, so a second request
        // while it waits adds no source.
        if (!G_TDIFF.HISTORYIDLEID) G_TDIFF.HISTORYIDLEID = g_idle_add(FNDIFFHISTORYSTEPIDLE, nullptr);
        return;
    }
    // SCN_MODIFIED also reports changes such as styling and markers, which alter no text.
    if (!(n->modificationType & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT))) return;
    // A new edit, not one undone or redone, ends what could be redone.
    if (!(n->modificationType & (SC_PERFORMED_UNDO | SC_PERFORMED_REDO))) h.REDO.clear();
    move_phantom_marks(pane, n);
    (is_left(pane) ? G_TDIFF.LEFTMODIFIED : G_TDIFF.RIGHTMODIFIED) = true;
    SUBDIFFUPDATEHEADERLABELS();
    // Each edit pushes the comparison back by the full delay, so it runs once typing pauses for
    // 350 ms.
    remove_source(G_TDIFF.RECALCTIMERID);
    G_TDIFF.RECALCTIMERID = g_timeout_add(kRecalcDelayMs, FNDIFFLIVERECALCTIMER, nullptr);
}

void handle_update(GtkWidget* pane, const SCNotification* n) {
    GtkWidget* other = other_pane(pane);
    if (G_TDIFF.SYNCINGSCROLL || !other || !(n->updated & (SC_UPDATE_V_SCROLL | SC_UPDATE_H_SCROLL))) return;
    // The follower's own scroll notification can arrive after SYNCINGSCROLL is cleared. While the
    // leader is set it is ignored, so the panes do not push each other back and forth.
    if (G_TDIFF.SCROLLLEADER && G_TDIFF.SCROLLLEADER == other) return;
    sptr_t first = FNSCI(pane, SCI_GETFIRSTVISIBLELINE), xoff = FNSCI(pane, SCI_GETXOFFSET);
    sptr_t ofirst = FNSCI(other, SCI_GETFIRSTVISIBLELINE), oxoff = FNSCI(other, SCI_GETXOFFSET);
    if (first != ofirst || xoff != oxoff) {
        G_TDIFF.SCROLLLEADER = pane;
        G_TDIFF.SYNCINGSCROLL = true;
        if (first != ofirst) FNSCI(other, SCI_SETFIRSTVISIBLELINE, first);
        if (xoff != oxoff) FNSCI(other, SCI_SETXOFFSET, xoff);
        G_TDIFF.SYNCINGSCROLL = false;
    }
    // Renewed with each scroll of the leader, so leadership ends once the main loop is idle.
    remove_source(G_TDIFF.LEADERIDLEID);
    G_TDIFF.LEADERIDLEID = g_idle_add(FNDIFFRELEASESCROLLLEADERIDLE, nullptr);
}

void recompare_panes() {
    // Compares the text without phantoms; filler lines would otherwise count as content.
    SUBDIFFCOMPUTEDOCUMENTS(FNDIFFEXTRACTREALDOCUMENTTEXT(0), FNDIFFEXTRACTREALDOCUMENTTEXT(1), G_TDIFF.RESULT);
}

void set_icon(GtkWidget* button, const char* icon) {
    if (!button) return;
    if (GtkWidget* image = FNLOADNAMEDICONWIDGET(icon, G_TIDE.ICONSIZE)) {
        gtk_button_set_image(GTK_BUTTON(button), image);
        gtk_button_set_always_show_image(GTK_BUTTON(button), TRUE);
        gtk_widget_show(image);
    }
}

}  // namespace

void SUBDIFFAPPLYSCIVISUALTHEME(GtkWidget* pane) {
    if (!FNISSCINTILLAWIDGET(pane)) return;
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    SUBAPPLYEDITORPREFERENCES(pane);
    // Without a lexer Scintilla asks the container for styles, and CBONDIFFSCINOTIFY answers
    // SCN_STYLENEEDED with the default style.
    FNSCI(pane, SCI_SETILEXER, 0, 0);
    for (int i = 0; i <= 8; ++i) FNSCI(pane, SCI_SETKEYWORDS, i, (sptr_t) "");
    FNSCI(pane, SCI_SETIDLESTYLING, SC_IDLESTYLING_NONE);
    if (FNSCI(pane, SCI_GETLENGTH) > 0) style_all(pane);
    // Stored plus one: a mode of 0 then differs from missing data, which reads as NULL.
    g_object_set_data(G_OBJECT(pane), "active_lexer_mode", GINT_TO_POINTER((int)(SYNTAXMODE_TEXT + 1)));

    FNSCI(pane, SCI_SETCARETLINEVISIBLE, 0);
    // A wrapped line would take several screen lines in one pane and break the line-for-line
    // scroll sync.
    FNSCI(pane, SCI_SETWRAPMODE, SC_WRAP_NONE);
    FNSCI(pane, SCI_SETINDENTATIONGUIDES, SC_IV_NONE);
    FNSCI(pane, SCI_SETMARGINWIDTHN, 2, 0);
    // Every rendering replaces the whole text: a change history would mark every line.
    FNSCI(pane, SCI_SETCHANGEHISTORY, SC_CHANGE_HISTORY_DISABLED);
    FNSCI(pane, SCI_SETMARGINWIDTHN, 3, 0);

    FNSCI(pane, SCI_SETMARGINTYPEN, 0, SC_MARGIN_TEXT);
    FNSCI(pane, SCI_SETMARGINWIDTHN, 0, FNSCI(pane, SCI_TEXTWIDTH, kStyleLineNumber, (sptr_t) "_99999"));
    // Added to the mask already there, so symbols shown in this margin before stay visible.
    FNSCI(pane, SCI_SETMARGINMASKN, 1,
          FNSCI(pane, SCI_GETMARGINMASKN, 1) | (1 << kMarkPlus) | (1 << kMarkMinus));
    FNSCI(pane, SCI_SETMARGINWIDTHN, 1, 16);

    define_background_marker(pane, kMarkAddLine, t.DIFFADDLINEBG);
    define_background_marker(pane, kMarkDelLine, t.DIFFDELLINEBG);
    define_background_marker(pane, kMarkModLine, t.DIFFMODLINEBG);
    define_background_marker(pane, kMarkPhantom, t.DIFFPHANTOMBG);
    define_sign_marker(pane, kMarkPlus, SC_MARK_PLUS, t.DIFFADDWORDBG);
    define_sign_marker(pane, kMarkMinus, SC_MARK_MINUS, t.DIFFDELWORDBG);
    define_span_indicator(pane, kIndicDel, t.DIFFDELWORDBG);
    define_span_indicator(pane, kIndicAdd, t.DIFFADDWORDBG);
}

// keep == -1 holds the left pane's scroll position; other values go to the top. The order matters:
// real text is read with the old marks, then the marks are rebuilt, then the panes are filled and
// decorated.
void SUBDIFFRENDERRESULTTOEDITORS(int64_t keep) {
    if (!both_panes()) return;
    GtkWidget *l = G_TDIFF.LEFTSCI, *r = G_TDIFF.RIGHTSCI;
    // Without this, replacing the text would look like a user edit, restart the timer and mark the
    // side modified.
    G_TDIFF.RENDERING = true;
    sptr_t lcaret = FNSCI(l, SCI_GETCURRENTPOS), rcaret = FNSCI(r, SCI_GETCURRENTPOS);
    sptr_t first = keep == -1 ? FNSCI(l, SCI_GETFIRSTVISIBLELINE) : 0;
    // Taken while the phantom marks still describe the panes.
    const std::string left_real = FNDIFFEXTRACTREALDOCUMENTTEXT(0), right_real = FNDIFFEXTRACTREALDOCUMENTTEXT(1);

    const auto& rows = G_TDIFF.RESULT.ROWS;
    G_TDIFF.PHANTOMCOUNT = (int64_t)rows.size();
    G_TDIFF.LEFTPHANTOM.assign(rows.size(), 0);
    G_TDIFF.RIGHTPHANTOM.assign(rows.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        // A negative line number means the side has no line in this row.
        G_TDIFF.LEFTPHANTOM[i] = rows[i].LEFTLINE < 0;
        G_TDIFF.RIGHTPHANTOM[i] = rows[i].RIGHTLINE < 0;
    }

    FNSCI(l, SCI_SETEOLMODE, G_TDIFF.LEFTEOLMODE == 0 ? SC_EOL_CRLF : SC_EOL_LF);
    FNSCI(r, SCI_SETEOLMODE, G_TDIFF.RIGHTEOLMODE == 0 ? SC_EOL_CRLF : SC_EOL_LF);
    render_pane_text(0, left_real);
    render_pane_text(1, right_real);
    // Cleared even when the text stayed as it was, since the rows' kinds may have changed.
    clear_decorations(l);
    clear_decorations(r);
    FNSCI(l, SCI_MARGINTEXTCLEARALL);
    FNSCI(r, SCI_MARGINTEXTCLEARALL);
    for (size_t i = 0; i < rows.size(); ++i) decorate_row((int64_t)i, rows[i]);
    style_all(l);
    style_all(r);

    for (auto [pane, caret] : {std::pair{l, lcaret}, std::pair{r, rcaret}}) {
        // The caret is kept as a byte offset and held within the new text if that is shorter.
        FNSCI(pane, SCI_SETEMPTYSELECTION, std::min<sptr_t>(caret, FNSCI(pane, SCI_GETLENGTH)));
        FNSCI(pane, SCI_SETFIRSTVISIBLELINE, first);
    }
    G_TDIFF.RENDERING = false;
    SUBDIFFUPDATEHEADERLABELS();
    SUBDIFFUPDATETOOLBARCOUNTER();
}

std::string FNDIFFEXTRACTREALDOCUMENTTEXT(int64_t side) {
    GtkWidget* sci = side == 0 ? G_TDIFF.LEFTSCI : G_TDIFF.RIGHTSCI;
    if (!sci) return "";
    const std::vector<uint8_t>& marks = side == 0 ? G_TDIFF.LEFTPHANTOM : G_TDIFF.RIGHTPHANTOM;
    const std::string text = pane_text(sci);
    const char* eol = eol_text(side_eol(side));
    std::string out;
    bool first = true;
    int64_t lines = FNSCI(sci, SCI_GETLINECOUNT);
    for (int64_t line = 0; line < lines; ++line) {
        // Lines past the end of the marks are real, so empty marks make the whole pane real text.
        if (line < (int64_t)marks.size() && marks[(size_t)line]) continue;
        sptr_t start = FNSCI(sci, SCI_POSITIONFROMLINE, line), end = FNSCI(sci, SCI_GETLINEENDPOSITION, line);
        if (!first) out += eol;
        first = false;
        out.append(text, (size_t)start, (size_t)(end - start));
    }
    return out;
}

void SUBDIFFUPDATEHEADERLABELS() {
    auto title = [](const std::string& path, const std::string& name, bool modified, const char* key,
                    const char* english) {
        std::string s = !path.empty() ? path : (!name.empty() ? name : FNLANGSTR(key, english));
        return modified ? "* " + s : s;
    };
    if (G_TDIFF.LEFTHEADER)
        gtk_label_set_text(GTK_LABEL(G_TDIFF.LEFTHEADER),
                           title(G_TDIFF.LEFTPATH, G_TDIFF.LEFTNAME, G_TDIFF.LEFTMODIFIED, "DIFF_UNTITLED_LEFT",
                                 "Left Buffer")
                               .c_str());
    if (G_TDIFF.RIGHTHEADER)
        gtk_label_set_text(GTK_LABEL(G_TDIFF.RIGHTHEADER),
                           title(G_TDIFF.RIGHTPATH, G_TDIFF.RIGHTNAME, G_TDIFF.RIGHTMODIFIED, "DIFF_UNTITLED_RIGHT",
                                 "Right Buffer")
                               .c_str());
    if (G_TDIFF.BTNSAVELEFT) gtk_widget_set_sensitive(G_TDIFF.BTNSAVELEFT, G_TDIFF.LEFTMODIFIED);
    if (G_TDIFF.BTNSAVERIGHT) gtk_widget_set_sensitive(G_TDIFF.BTNSAVERIGHT, G_TDIFF.RIGHTMODIFIED);
}

void SUBDIFFUPDATETOOLBARCOUNTER() {
    const TDIFFRESULT& res = G_TDIFF.RESULT;
    int64_t count = (int64_t)res.HUNKS.size();
    for (GtkWidget* b : {G_TDIFF.BTNPREV, G_TDIFF.BTNNEXT, G_TDIFF.BTNCOPYTORIGHT, G_TDIFF.BTNCOPYTOLEFT})
        if (b) gtk_widget_set_sensitive(b, count > 0);
    if (!G_TDIFF.COUNTERLABEL) return;
    std::string text;
    if (count > 0) {
        // Shown from 1: CURRENTHUNK 2 of 5 reads "Diff 3 of 5"; an index out of range, such as -1,
        // shows as 1.
        int64_t cur = G_TDIFF.CURRENTHUNK >= 0 && G_TDIFF.CURRENTHUNK < count ? G_TDIFF.CURRENTHUNK + 1 : 1;
        text = FNLANGFMT2("DIFF_COUNTER_FMT", "Diff %1 of %2", std::to_string(cur), std::to_string(count)) + "  (+" +
               std::to_string(res.ADDEDCOUNT) + " / -" + std::to_string(res.DELETEDCOUNT) + " / ~" +
               std::to_string(res.CHANGEDCOUNT) + ")";
    } else {
        text = FNLANGSTR("DIFF_NO_DIFFERENCES", "Files are identical");
    }
    gtk_label_set_text(GTK_LABEL(G_TDIFF.COUNTERLABEL), text.c_str());
}

void SUBDIFFJUMPTOHUNK(int64_t index) {
    int64_t count = (int64_t)G_TDIFF.RESULT.HUNKS.size();
    if (count == 0) return;
    // Wraps round: Prev on hunk 0 asks for -1 and gets the last, Next on the last gets 0.
    if (index < 0) index = count - 1;
    if (index >= count) index = 0;
    G_TDIFF.CURRENTHUNK = index;
    int64_t row = G_TDIFF.RESULT.HUNKS[(size_t)index].FIRSTROW;
    if (both_panes()) {
        G_TDIFF.SYNCINGSCROLL = true;
        int64_t top = std::max<int64_t>(0, row - FNSCI(G_TDIFF.LEFTSCI, SCI_LINESONSCREEN) / 3);
        for (GtkWidget* pane : {G_TDIFF.LEFTSCI, G_TDIFF.RIGHTSCI}) {
            FNSCI(pane, SCI_GOTOLINE, row);
            // Comes after SCI_GOTOLINE, which scrolls by itself to show the caret.
            FNSCI(pane, SCI_SETFIRSTVISIBLELINE, top);
        }
        G_TDIFF.SYNCINGSCROLL = false;
    }
    SUBDIFFUPDATETOOLBARCOUNTER();
}

void CBONDIFFNEXTCLICKED(GtkButton*, gpointer) { SUBDIFFJUMPTOHUNK(G_TDIFF.CURRENTHUNK + 1); }
void CBONDIFFPREVCLICKED(GtkButton*, gpointer) { SUBDIFFJUMPTOHUNK(G_TDIFF.CURRENTHUNK - 1); }

void CBONDIFFSCINOTIFY(GtkWidget* pane, gint, gpointer notification, gpointer) {
    if (G_TDIFF.RENDERING || !pane || !notification) return;
    const SCNotification* n = static_cast<const SCNotification*>(notification);
    if (n->nmhdr.code == SCN_UPDATEUI)
        handle_update(pane, n);
    else if (n->nmhdr.code == SCN_MODIFIED)
        handle_modification(pane, n);
    else if (n->nmhdr.code == SCN_STYLENEEDED) {
        // Styling restarts at the beginning of the line that holds the first unstyled byte and
        // runs up to the position asked for.
        sptr_t from = FNSCI(pane, SCI_POSITIONFROMLINE, FNSCI(pane, SCI_LINEFROMPOSITION, FNSCI(pane, SCI_GETENDSTYLED)));
        FNSCI(pane, SCI_STARTSTYLING, from);
        FNSCI(pane, SCI_SETSTYLING, n->position - from, STYLE_DEFAULT);
    }
}

gboolean FNDIFFRELEASESCROLLLEADERIDLE(gpointer) {
    G_TDIFF.SCROLLLEADER = nullptr;
    // Returning FALSE ends the source, so its id must not stay behind for remove_source.
    G_TDIFF.LEADERIDLEID = 0;
    return FALSE;
}

gboolean FNDIFFLIVERECALCTIMER(gpointer) {
    G_TDIFF.RECALCTIMERID = 0;
    if (!G_TIDE.DIFFVIEWACTIVE) return FALSE;
    recompare_panes();
    int64_t count = (int64_t)G_TDIFF.RESULT.HUNKS.size();
    // CURRENTHUNK is -1 without hunks, else an index in range: at 4 with 3 hunks left it becomes
    // 2.
    if (count == 0)
        G_TDIFF.CURRENTHUNK = -1;
    else if (G_TDIFF.CURRENTHUNK < 0)
        G_TDIFF.CURRENTHUNK = 0;
    else if (G_TDIFF.CURRENTHUNK >= count)
        G_TDIFF.CURRENTHUNK = count - 1;
    SUBDIFFRENDERRESULTTOEDITORS(-1);
    return FALSE;
}

void CBONDIFFREFRESHCLICKED(GtkButton*, gpointer) {
    // A pending timer would repeat the comparison made here.
    remove_source(G_TDIFF.RECALCTIMERID);
    FNDIFFLIVERECALCTIMER(nullptr);
}

void SUBDIFFCOPYCURRENTHUNK(bool to_right) {
    // The rows must describe the panes as they are, edits of the last moments included.
    if (G_TDIFF.RECALCTIMERID) CBONDIFFREFRESHCLICKED(nullptr, nullptr);
    auto& res = G_TDIFF.RESULT;
    int64_t cur = G_TDIFF.CURRENTHUNK;
    if (cur < 0 || cur >= (int64_t)res.HUNKS.size() || !both_panes()) return;
    const TDIFFHUNK hunk = res.HUNKS[(size_t)cur];
    const int64_t target = to_right ? 1 : 0;
    // The copy is an undo step of its own, after the edits the pane's history held.
    TDIFFSIDEHISTORY& h = history_of(target);
    std::string before = FNDIFFEXTRACTREALDOCUMENTTEXT(target);
    // With BASE "a" and a pane edited to "b", UNDO receives "a" and then "b", so the first undo
    // takes back the copy and the next one the edits.
    if (before != h.BASE) push_step(h.UNDO, std::move(h.BASE));
    push_step(h.UNDO, std::move(before));
    h.REDO.clear();
    std::vector<uint8_t>& target_marks = to_right ? G_TDIFF.RIGHTPHANTOM : G_TDIFF.LEFTPHANTOM;
    if ((int64_t)target_marks.size() < hunk.LASTROW + 1) target_marks.resize((size_t)hunk.LASTROW + 1, 0);
    for (int64_t r = hunk.FIRSTROW; r <= hunk.LASTROW; ++r) {
        TDIFFROW& row = res.ROWS[(size_t)r];
        if (to_right) {
            row.RIGHTTEXT = row.LEFTTEXT;
            // Where the source has no line, the target's line turns into a phantom, so copying
            // such a row deletes the target's text instead of leaving an empty line.
            target_marks[(size_t)r] = row.LEFTLINE < 0;
        } else {
            row.LEFTTEXT = row.RIGHTTEXT;
            target_marks[(size_t)r] = row.RIGHTLINE < 0;
        }
    }
    (to_right ? G_TDIFF.RIGHTMODIFIED : G_TDIFF.LEFTMODIFIED) = true;
    G_TDIFF.RENDERING = true;
    // The history is updated before this call, which reads it to decide on the container actions.
    set_pane_text(target, join_side(!to_right));
    G_TDIFF.RENDERING = false;
    // BASE now equals the pane's real text, so the rendering below does not record the copy again
    // as a pane edit.
    h.BASE = FNDIFFEXTRACTREALDOCUMENTTEXT(target);

    recompare_panes();
    // res refers to G_TDIFF.RESULT, so this counts the hunks of the new comparison; none left
    // gives CURRENTHUNK -1 and no jump.
    int64_t count = (int64_t)res.HUNKS.size();
    if (G_TDIFF.CURRENTHUNK >= count) G_TDIFF.CURRENTHUNK = count - 1;
    SUBDIFFRENDERRESULTTOEDITORS(-1);
    if (G_TDIFF.CURRENTHUNK >= 0) SUBDIFFJUMPTOHUNK(G_TDIFF.CURRENTHUNK);
}

namespace {
// One step back or forward through a side's history: its pane takes that real text, and both
// sides are compared again.
void take_history_step(int64_t side) {
    TDIFFSIDEHISTORY& h = history_of(side);
    int step = h.PENDINGSTEP;
    h.PENDINGSTEP = 0;
    std::vector<std::string>& from = step < 0 ? h.UNDO : h.REDO;
    std::vector<std::string>& to = step < 0 ? h.REDO : h.UNDO;
    if (step == 0 || from.empty()) return;
    // Reached past every edit of the pane: its text is BASE now.
    push_step(to, FNDIFFEXTRACTREALDOCUMENTTEXT(side));
    // The step's text becomes BASE and leaves its stack; the text it replaces has gone to the
    // opposite one, so the step can be reversed.
    h.BASE = std::move(from.back());
    from.pop_back();
    remove_source(G_TDIFF.RECALCTIMERID);
    (side == 0 ? G_TDIFF.LEFTPHANTOM : G_TDIFF.RIGHTPHANTOM).clear();
    G_TDIFF.RENDERING = true;
    // The snapshot holds no phantom lines, so the marks were emptied just above; the comparison at
    // the end pads the pane again.
    set_pane_text(side, h.BASE);
    G_TDIFF.RENDERING = false;
    (side == 0 ? G_TDIFF.LEFTMODIFIED : G_TDIFF.RIGHTMODIFIED) = true;
    FNDIFFLIVERECALCTIMER(nullptr);
}
}  // namespace

gboolean FNDIFFHISTORYSTEPIDLE(gpointer) {
    G_TDIFF.HISTORYIDLEID = 0;
    if (!G_TIDE.DIFFVIEWACTIVE || !both_panes()) {
        // A step requested before the view closed is dropped instead of being left for a later
        // turn.
        G_TDIFF.LEFTHISTORY.PENDINGSTEP = G_TDIFF.RIGHTHISTORY.PENDINGSTEP = 0;
        return FALSE;
    }
    take_history_step(0);
    take_history_step(1);
    return FALSE;
}

void SUBDIFFRESETHISTORY() {
    for (int64_t side : {0, 1}) {
        TDIFFSIDEHISTORY& h = history_of(side);
        h = TDIFFSIDEHISTORY();
        // Read through the phantom marks, so these have to match the panes when the history is
        // reset.
        h.BASE = FNDIFFEXTRACTREALDOCUMENTTEXT(side);
        // Container actions still in the pane would point at steps that no longer exist.
        if (GtkWidget* sci = pane_of(side)) FNSCI(sci, SCI_EMPTYUNDOBUFFER);
    }
}

void SUBDIFFREFRESHTOOLBARICONS() {
    set_icon(G_TDIFF.BTNPREV, "go-up");
    set_icon(G_TDIFF.BTNNEXT, "go-down");
    set_icon(G_TDIFF.BTNCOPYTORIGHT, "edit-copy");
    set_icon(G_TDIFF.BTNCOPYTOLEFT, "edit-copy");
    set_icon(G_TDIFF.BTNSAVELEFT, "media-floppy");
    set_icon(G_TDIFF.BTNSAVERIGHT, "media-floppy");
    set_icon(G_TDIFF.BTNREFRESH, "view-refresh");
    set_icon(G_TDIFF.BTNCLOSE, "window-close");
}

void SUBDIFFREFRESHTHEME() {
    if (!G_TDIFF.ROOTBOX) return;
    SUBDIFFREFRESHTOOLBARICONS();
    SUBDIFFAPPLYSCIVISUALTHEME(G_TDIFF.LEFTSCI);
    SUBDIFFAPPLYSCIVISUALTHEME(G_TDIFF.RIGHTSCI);
    // Drawn again with -1 so that the scroll position stays.
    if (G_TIDE.DIFFVIEWACTIVE && both_panes()) SUBDIFFRENDERRESULTTOEDITORS(-1);
}
