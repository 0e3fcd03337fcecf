// The Edit menu's text commands on the editor the user works in: undo and redo, comment and
// uncomment, upper and lower case, the whitespace transformations, and Go to Line.
#include <algorithm>
#include <string>

#include <glib.h>

#include "debugger/dbg_core.h"
#include "editor/gui_editor.h"
#include "editor/gui_editor_private.h"
#include "editor/sci_compat.h"
#include "shell/gui_panels.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

using namespace editor_private;

namespace {

// While a debug target exists every buffer is read-only; text commands say nothing then.
bool text_changes_refused() { return G_TDBG.TARGETSTATE != 0; }

// Undo, redo, case, whitespace and an accepted Go to Line end here, so typing continues in the
// text after the command. SUBEDITORCOMMENTBLOCK does not pass through it.
void focus_and_status(GtkWidget* sci) {
    gtk_widget_grab_focus(sci);
    SUBUPDATESTATUSBAR();
}

// Zero-based lines with both ends included: FIRST == LAST means one line, and the loops over a
// range run while l <= LAST.
struct TLINERANGE {
    sptr_t FIRST;
    sptr_t LAST;
};

// The selection's lines; a multi-line selection ending at the start of a line leaves that line out.
TLINERANGE selection_lines(GtkWidget* sci, sptr_t start, sptr_t end) {
    sptr_t first = FNSCI(sci, SCI_LINEFROMPOSITION, start);
    sptr_t last = FNSCI(sci, SCI_LINEFROMPOSITION, end);
    if (end > start && last > first && FNSCI(sci, SCI_POSITIONFROMLINE, last) == end) --last;
    return {first, last};
}

// Returns a copy without the line end. The copy matters: Scintilla's range pointer goes stale once
// the document changes, and the callers edit while they still use the text. Sizes and offsets
// taken from it are bytes, as Scintilla positions are.
std::string line_text(GtkWidget* sci, sptr_t line) {
    sptr_t a = FNSCI(sci, SCI_POSITIONFROMLINE, line);
    sptr_t b = FNSCI(sci, SCI_GETLINEENDPOSITION, line);
    const char* p = reinterpret_cast<const char*>(FNSCI(sci, SCI_GETRANGEPOINTER, a, b - a));
    return p ? std::string(p, (size_t)(b - a)) : std::string();
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Returns s.size() when the string is empty or holds nothing but blanks; callers compare with the
// size to recognise such a line.
size_t indent_of(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
    return i;
}

// A position kept as line and offset, moved by delta when its line changed before that offset.
struct TKEPTPOS {
    sptr_t LINE;
    sptr_t OFFSET;
    // Set by note_change() during the edits and read by place() afterwards. One flag is enough
    // because a line receives at most one inserted or deleted character per command.
    bool MOVES{false};
};

// Must run before the edits. An absolute position shifts with each change on an earlier line,
// while line and offset stay valid because commenting neither adds nor removes lines.
TKEPTPOS keep(GtkWidget* sci, sptr_t pos) {
    sptr_t line = FNSCI(sci, SCI_LINEFROMPOSITION, pos);
    return {line, pos - FNSCI(sci, SCI_POSITIONFROMLINE, line)};
}

// The comparison is strict, so a position exactly at the edit stays put: with a quote inserted at
// offset 4, a selection start at offset 4 stays before the quote and includes it, while an end at
// offset 9 moves to 10.
void note_change(TKEPTPOS& p, sptr_t line, sptr_t offset) {
    if (p.LINE == line && offset < p.OFFSET) p.MOVES = true;
}

// Runs after all edits and turns the kept line and offset back into a position. Offset 6 with
// MOVES set and delta -1 gives line start + 5; the clamp keeps the result on its own line, before
// the line end.
sptr_t place(GtkWidget* sci, const TKEPTPOS& p, int delta) {
    sptr_t start = FNSCI(sci, SCI_POSITIONFROMLINE, p.LINE);
    sptr_t end = FNSCI(sci, SCI_GETLINEENDPOSITION, p.LINE);
    sptr_t at = start + p.OFFSET + (p.MOVES ? delta : 0);
    return std::clamp(at, start, end);
}

// Prefers the editor that last had the focus, provided it is still on show: the clone counts while
// the split is a clone split, another editor while it has a parent. Otherwise the active tab's
// editor is used, and null comes back when there is no tab.
GtkWidget* comment_target() {
    GtkWidget* w = G_TIDE.LASTFOCUSEDEDITOR;
    if (FNISSCINTILLAWIDGET(w)) {
        bool clone = w == G_TIDE.CLONESCI;
        if ((clone && is_clone_split()) || (!clone && gtk_widget_get_parent(w))) return w;
    }
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    return tab ? tab->SCIWIDGET : nullptr;
}

// Works in two passes so the quotes line up: the first finds the smallest indent among lines with
// text, the second inserts there. Indents of 4 and 8 spaces both get the quote at offset 4.
// Offsets count characters, not columns, so a tab counts as one.
void comment_lines(GtkWidget* sci, TLINERANGE r, TKEPTPOS& s, TKEPTPOS& e) {
    size_t c = std::string::npos;
    for (sptr_t l = r.FIRST; l <= r.LAST; ++l) {
        std::string t = line_text(sci, l);
        size_t ind = indent_of(t);
        if (ind < t.size() && ind < c) c = ind;
    }
    bool all_blank = c == std::string::npos;
    for (sptr_t l = r.FIRST; l <= r.LAST; ++l) {
        std::string t = line_text(sci, l);
        bool has_text = indent_of(t) < t.size();
        // Blank lines between lines of text stay as they are. When the whole range is blank, each
        // line gets a quote at offset 0, so the command still works on an empty line.
        if (!has_text && !all_blank) continue;
        sptr_t offset = all_blank ? 0 : (sptr_t)(c < t.size() ? c : t.size());
        // The line start is asked for again on each pass, since quotes inserted on earlier lines
        // have moved it.
        FNSCI(sci, SCI_INSERTTEXT, FNSCI(sci, SCI_POSITIONFROMLINE, l) + offset, (sptr_t) "'");
        note_change(s, l, offset);
        note_change(e, l, offset);
    }
}

// Removes one quote per line, and just when it is the first character after the indent: "  ''x"
// becomes "  'x", and a quote after code is left alone. The size test comes first so that t[ind]
// is read on lines with text.
void uncomment_lines(GtkWidget* sci, TLINERANGE r, TKEPTPOS& s, TKEPTPOS& e) {
    for (sptr_t l = r.FIRST; l <= r.LAST; ++l) {
        std::string t = line_text(sci, l);
        size_t ind = indent_of(t);
        if (ind >= t.size() || t[ind] != '\'') continue;
        FNSCI(sci, SCI_DELETERANGE, FNSCI(sci, SCI_POSITIONFROMLINE, l) + (sptr_t)ind, 1);
        note_change(s, l, (sptr_t)ind);
        note_change(e, l, (sptr_t)ind);
    }
}

}  // namespace

void SUBEDITORUNDO() {
    GtkWidget* sci = FNGETTARGETSCINTILLAFORVIEW();
    if (!sci) return;
    if (FNSCI(sci, SCI_CANUNDO)) FNSCI(sci, SCI_UNDO);
    focus_and_status(sci);
}

void SUBEDITORREDO() {
    GtkWidget* sci = FNGETTARGETSCINTILLAFORVIEW();
    if (!sci) return;
    if (FNSCI(sci, SCI_CANREDO)) FNSCI(sci, SCI_REDO);
    focus_and_status(sci);
}

void SUBEDITORCOMMENTBLOCK(bool uncomment) {
    GtkWidget* sci = comment_target();
    if (!sci || text_changes_refused()) return;
    sptr_t anchor = FNSCI(sci, SCI_GETANCHOR), caret = FNSCI(sci, SCI_GETCURRENTPOS);
    sptr_t start = FNSCI(sci, SCI_GETSELECTIONSTART), end = FNSCI(sci, SCI_GETSELECTIONEND);
    TLINERANGE range = selection_lines(sci, start, end);
    TKEPTPOS s = keep(sci, start), e = keep(sci, end);
    // Groups the edits of all lines so that one Undo takes them back together. No path may return
    // before the matching SCI_ENDUNDOACTION.
    FNSCI(sci, SCI_BEGINUNDOACTION);
    if (uncomment)
        uncomment_lines(sci, range, s, e);
    else
        comment_lines(sci, range, s, e);
    FNSCI(sci, SCI_ENDUNDOACTION);
    // With no selection Scintilla has already carried the caret along with the edit, so there is
    // nothing to restore.
    if (start == end) return;
    int delta = uncomment ? -1 : 1;
    sptr_t ns = place(sci, s, delta), ne = place(sci, e, delta);
    // SCI_SETSEL takes the anchor first and the caret second; the swap keeps a selection made
    // backwards pointing backwards.
    if (anchor > caret)
        FNSCI(sci, SCI_SETSEL, ne, ns);
    else
        FNSCI(sci, SCI_SETSEL, ns, ne);
}

void SUBEDITORCONVERTSELECTIONCASE(bool upper) {
    GtkWidget* sci = FNGETTARGETSCINTILLAFORVIEW();
    if (!sci || text_changes_refused()) return;
    sptr_t start = FNSCI(sci, SCI_GETSELECTIONSTART), end = FNSCI(sci, SCI_GETSELECTIONEND);
    if (start == end) return;
    bool caret_at_end = FNSCI(sci, SCI_GETCURRENTPOS) >= FNSCI(sci, SCI_GETANCHOR);
    const char* p = reinterpret_cast<const char*>(FNSCI(sci, SCI_GETRANGEPOINTER, start, end - start));
    std::string before = p ? std::string(p, (size_t)(end - start)) : std::string();
    // A file loaded raw may hold bytes that are not UTF-8: such a selection is left as it is.
    if (g_utf8_validate(before.data(), (gssize)before.size(), nullptr)) {
        gchar* mapped = upper ? g_utf8_strup(before.data(), (gssize)before.size())
                              : g_utf8_strdown(before.data(), (gssize)before.size());
        // g_utf8_validate also rejects a nul byte within the given length, so reading the mapped
        // text as a C string cuts nothing off.
        std::string after = mapped ? mapped : before;
        g_free(mapped);
        // Text already in the wanted case is not replaced, which avoids an undo step that changes
        // nothing.
        if (after != before) {
            FNSCI(sci, SCI_BEGINUNDOACTION);
            FNSCI(sci, SCI_SETTARGETSTART, start);
            FNSCI(sci, SCI_SETTARGETEND, end);
            FNSCI(sci, SCI_REPLACETARGET, after.size(), (sptr_t)after.data());
            FNSCI(sci, SCI_ENDUNDOACTION);
            sptr_t new_end = start + (sptr_t)after.size();
            if (caret_at_end)
                FNSCI(sci, SCI_SETSEL, start, new_end);
            else
                FNSCI(sci, SCI_SETSEL, new_end, start);
        }
    }
    focus_and_status(sci);
}

// Commands 216 to 230 are five actions with three places each: (command - 216) / 3 picks the
// action here, and the remainder picks the place in SUBEDITORTRANSFORMWHITESPACE. Command 226
// gives 10 / 3 = 3, spaces to tabs, and 10 % 3 = 1, trailing blanks.
std::string FNTRANSFORMEDGERUN(const std::string& run, intptr_t command, intptr_t tab_width) {
    if (run.empty()) return "";
    // Integer division rounds toward zero, so without this test command 215 would give 0 and strip
    // spaces.
    if (command < 216 || command > 230) return run;
    size_t width = tab_width < 1 ? 4 : (size_t)tab_width;
    std::string out;
    switch ((command - 216) / 3) {
        case 0:
            for (char c : run)
                if (c != ' ') out += c;
            return out;
        case 1:
            for (char c : run)
                if (c != '\t') out += c;
            return out;
        case 2: return "";
        case 3: {
            size_t spaces = 0;
            for (char c : run) {
                // Spaces are held back in the counter until width of them are found in a row. With
                // width 4, six spaces become a tab and two spaces; a tab in between writes the
                // held spaces out and restarts the count.
                if (c == ' ' && ++spaces == width) {
                    out += '\t';
                    spaces = 0;
                } else if (c != ' ') {
                    out.append(spaces, ' ');
                    spaces = 0;
                    out += c;
                }
            }
            out.append(spaces, ' ');
            return out;
        }
        // Reached for commands 228 to 230. Each tab becomes width spaces whatever column it stands
        // in.
        default:
            for (char c : run)
                if (c == '\t')
                    out.append(width, ' ');
                else
                    out += c;
            return out;
    }
}

void SUBEDITORTRANSFORMWHITESPACE(intptr_t command) {
    GtkWidget* sci = FNGETTARGETSCINTILLAFORVIEW();
    if (!sci || text_changes_refused() || command < 216 || command > 230) return;
    if (FNSCI(sci, SCI_GETLENGTH) == 0) return;
    int which = (int)((command - 216) % 3);
    bool leading = which != 1, trailing = which != 0;
    intptr_t width = G_TIDE.TABWIDTH < 1 ? 4 : G_TIDE.TABWIDTH;
    sptr_t start = FNSCI(sci, SCI_GETSELECTIONSTART), end = FNSCI(sci, SCI_GETSELECTIONEND);
    // Without a selection the whole document is treated. With one, its lines are treated in full,
    // even where the selection covers just part of a line.
    TLINERANGE r = start == end ? TLINERANGE{0, FNSCI(sci, SCI_GETLINECOUNT) - 1} : selection_lines(sci, start, end);
    FNSCI(sci, SCI_BEGINUNDOACTION);
    for (sptr_t l = r.FIRST; l <= r.LAST; ++l) {
        std::string t = line_text(sci, l);
        if (t.empty()) continue;
        std::string changed;
        size_t lead = indent_of(t);
        // A line of blanks is one run, transformed for leading and trailing commands alike. In the
        // branch below, npos + 1 would be 0 and the run would end up in both head and tail.
        if (lead == t.size()) {
            changed = FNTRANSFORMEDGERUN(t, command, width);
        } else {
            size_t last = t.find_last_not_of(" \t");
            // For "  a b " lead is 2 and last is 4, giving a head of two spaces, "a b" and a tail
            // of one space. Blanks inside mid are never touched.
            std::string head = t.substr(0, lead), mid = t.substr(lead, last + 1 - lead), tail = t.substr(last + 1);
            changed = (leading ? FNTRANSFORMEDGERUN(head, command, width) : head) + mid +
                      (trailing ? FNTRANSFORMEDGERUN(tail, command, width) : tail);
        }
        if (changed == t) continue;
        // The target ends before the line end, so the line count and the range stay valid; the
        // positions are looked up per line because earlier replacements shift them.
        FNSCI(sci, SCI_SETTARGETSTART, FNSCI(sci, SCI_POSITIONFROMLINE, l));
        FNSCI(sci, SCI_SETTARGETEND, FNSCI(sci, SCI_GETLINEENDPOSITION, l));
        FNSCI(sci, SCI_REPLACETARGET, changed.size(), (sptr_t)changed.data());
    }
    FNSCI(sci, SCI_ENDUNDOACTION);
    focus_and_status(sci);
}

// ---------------------------------------------------------------------------------------------
// Go to Line

void SUBDIALOGGOTOLINE() {
    GtkWidget* sci = FNGETTARGETSCINTILLAFORVIEW();
    if (!sci) return;
    sptr_t max = FNSCI(sci, SCI_GETLINECOUNT);
    if (max < 1) max = 1;
    sptr_t caret_line = FNSCI(sci, SCI_LINEFROMPOSITION, FNSCI(sci, SCI_GETCURRENTPOS));
    GtkWidget* dlg = gtk_dialog_new_with_buttons(
        FNLANGSTR("DLG_GOTO_LINE_TITLE", "Go to Line").c_str(),
        G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr,
        (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(),
        GTK_RESPONSE_CANCEL, FNLANGSTR("DBG_BTN_GO", "Go").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_ACCEPT);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    std::string prompt = FNLANGFMT1("DLG_GOTO_LINE_PROMPT", "Line number (1 - %1):", std::to_string(max));
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(prompt.c_str()), FALSE, FALSE, 0);
    GtkWidget* spin = gtk_spin_button_new_with_range(1, (gdouble)max, 1);
    // The dialog counts lines from 1, Scintilla from 0; the value is turned back with value - 1
    // below.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), (gdouble)(caret_line + 1));
    gtk_entry_set_activates_default(GTK_ENTRY(spin), TRUE);
    gtk_box_pack_start(GTK_BOX(box), spin, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dlg))), box, TRUE, TRUE, 0);
    gtk_widget_show_all(dlg);
    gtk_widget_grab_focus(spin);
    gtk_editable_select_region(GTK_EDITABLE(spin), 0, -1);

    // Held across the dialog's main loop: the tab may close meanwhile.
    g_object_ref(sci);
    // The reference keeps the widget's memory valid, but an editor taken out of its notebook has
    // no parent any more and must not be moved to.
    if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT && gtk_widget_get_parent(sci)) {
        // Takes over a number that was typed but not yet committed to the spin button's value.
        gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
        sptr_t value = (sptr_t)gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
        sptr_t now = FNSCI(sci, SCI_GETLINECOUNT);
        if (value > now) value = now;
        if (value < 1) value = 1;
        // Unfolds the line first, as the target may lie inside a collapsed fold.
        FNSCI(sci, SCI_ENSUREVISIBLE, value - 1);
        FNSCI(sci, SCI_GOTOLINE, value - 1);
        FNSCI(sci, SCI_SCROLLCARET);
        focus_and_status(sci);
    }
    g_object_unref(sci);
    gtk_widget_destroy(dlg);
}
