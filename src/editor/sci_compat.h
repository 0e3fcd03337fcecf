// Scintilla 5.3 messages that the Debian headers predate, and a short way to send a message.
#pragma once
#include <gtk/gtk.h>
#include <Scintilla.h>
#include <SciLexer.h>
#include <ScintillaWidget.h>

#ifndef SCI_SETILEXER
// Supplies fallback definitions for Scintilla constants and types, then a helper that sends
// messages to an editor widget. Each group sits behind its own #ifndef, so a header that already
// has the name keeps its own value. The numbers go to the library as they are, so they must equal
// the ones the linked Scintilla understands.
#define SCI_SETILEXER 4033
#endif

// Change history.
#ifndef SCI_SETCHANGEHISTORY
#define SCI_SETCHANGEHISTORY 2780
#endif
#ifndef SCI_GETCHANGEHISTORY
#define SCI_GETCHANGEHISTORY 2781
#endif
#ifndef SC_CHANGE_HISTORY_DISABLED
#define SC_CHANGE_HISTORY_DISABLED 0
#endif
#ifndef SC_CHANGE_HISTORY_ENABLED
#define SC_CHANGE_HISTORY_ENABLED 1
#endif
#ifndef SC_CHANGE_HISTORY_MARKERS
// The history options are bits to be combined: 1 | 2 gives 3, tracking with margin markers, and
// adding 4 gives 7.
#define SC_CHANGE_HISTORY_MARKERS 2
#endif
#ifndef SC_CHANGE_HISTORY_INDICATORS
#define SC_CHANGE_HISTORY_INDICATORS 4
#endif
#ifndef SC_MARKNUM_HISTORY_REVERTED_TO_ORIGIN
#define SC_MARKNUM_HISTORY_REVERTED_TO_ORIGIN 21
#endif
#ifndef SC_MARKNUM_HISTORY_SAVED
#define SC_MARKNUM_HISTORY_SAVED 22
#endif
#ifndef SC_MARKNUM_HISTORY_MODIFIED
#define SC_MARKNUM_HISTORY_MODIFIED 23
#endif
#ifndef SC_MARKNUM_HISTORY_REVERTED_TO_MODIFIED
#define SC_MARKNUM_HISTORY_REVERTED_TO_MODIFIED 24
#endif

#ifndef SC_MARK_BAR
#define SC_MARK_BAR 33
#endif

// Element colours.
#ifndef SCI_SETELEMENTCOLOUR
#define SCI_SETELEMENTCOLOUR 2753
#endif
#ifndef SCI_GETELEMENTCOLOUR
#define SCI_GETELEMENTCOLOUR 2754
#endif
#ifndef SCI_RESETELEMENTCOLOUR
#define SCI_RESETELEMENTCOLOUR 2755
#endif
#ifndef SC_ELEMENT_SELECTION_TEXT
#define SC_ELEMENT_SELECTION_TEXT 10
#endif
#ifndef SC_ELEMENT_SELECTION_BACK
#define SC_ELEMENT_SELECTION_BACK 11
#endif
#ifndef SC_ELEMENT_SELECTION_INACTIVE_TEXT
#define SC_ELEMENT_SELECTION_INACTIVE_TEXT 16
#endif
#ifndef SC_ELEMENT_SELECTION_INACTIVE_BACK
#define SC_ELEMENT_SELECTION_INACTIVE_BACK 17
#endif

// Text ranges with 64-bit positions.
#ifndef SCI_GETTEXTRANGEFULL
#define SCI_GETTEXTRANGEFULL 2039
// Guarded by the message's macro, so headers that define the message must bring both structs too.
struct Sci_CharacterRangeFull {
    Sci_Position cpMin;
    Sci_Position cpMax;
};
struct Sci_TextRangeFull {
    struct Sci_CharacterRangeFull chrg;
    // The caller owns this buffer, which needs cpMax - cpMin + 1 bytes: the text and its closing
    // zero.
    char* lpstrText;
};
#endif

// C linkage keeps the name unmangled, as the lexer library exports it.
extern "C" void* CreateLexer(const char* name);

inline sptr_t FNSCI(GtkWidget* widget, unsigned int message, uptr_t wparam = 0, sptr_t lparam = 0) {
    return scintilla_send_message(SCINTILLA(widget), message, wparam, lparam);
}
