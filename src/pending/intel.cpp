// Least versions of editor functions code intelligence calls, until the editor provides them.
#include <algorithm>

#include "editor/gui_editor.h"
#include "editor/sci_compat.h"

// Moves the caret to the 1-based line and byte column and shows the line a third down the view
// when it lies near an edge of the view or outside it.
void SUBEDITORSCROLLTOLINECOL(GtkWidget* editor, intptr_t line, intptr_t column, bool focus) {
    if (!editor || !IS_SCINTILLA(editor) || line < 1) return;
    auto* sci = SCINTILLA(editor);
    sptr_t last = scintilla_send_message(sci, SCI_GETLINECOUNT, 0, 0) - 1;
    sptr_t l = std::min<sptr_t>(line - 1, std::max<sptr_t>(0, last));
    sptr_t start = scintilla_send_message(sci, SCI_POSITIONFROMLINE, (uptr_t)l, 0);
    sptr_t end = scintilla_send_message(sci, SCI_GETLINEENDPOSITION, (uptr_t)l, 0);
    sptr_t pos = column < 1 ? start : std::min<sptr_t>(start + column, end);
    scintilla_send_message(sci, SCI_ENSUREVISIBLE, (uptr_t)l, 0);
    sptr_t v = scintilla_send_message(sci, SCI_VISIBLEFROMDOCLINE, (uptr_t)l, 0);
    sptr_t f = scintilla_send_message(sci, SCI_GETFIRSTVISIBLELINE, 0, 0);
    sptr_t n = scintilla_send_message(sci, SCI_LINESONSCREEN, 0, 0);
    scintilla_send_message(sci, SCI_GOTOPOS, (uptr_t)pos, 0);
    if ((v < f + 3 || v > f + n - 4) && n > 6)
        scintilla_send_message(sci, SCI_SETFIRSTVISIBLELINE, (uptr_t)std::max<sptr_t>(0, v - n / 3), 0);
    if (focus) gtk_widget_grab_focus(editor);
}
