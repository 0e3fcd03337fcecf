// Parameter tips and the symbol type tip: the parts that need no widget.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "codeintel/fb_intellisense.h"

constexpr int CALLTIP_MAX_SIGS = 12;
constexpr int CALLTIP_MAX_ALIASES = 8;

// Tip state: one tip in the whole editor area.
extern void* G_PCALLTIPSCI;
extern GtkWidget* G_PCALLTIPWIDGET;  // weak: cleared when the widget goes
extern int64_t G_ICALLTIPPARENPOS;
extern std::string G_SCALLTIPSIG;
extern bool G_BCALLTIPISMULTIOVERLOAD;
extern bool G_BISTYPECALLTIPACTIVE;
extern int64_t G_ITYPECALLTIPPOS;

// Appends sig trimmed unless it is empty, already listed (ignoring case) or the list holds limit.
void SUBISADDUNIQUECALLTIPSIG(const std::string& sig, std::vector<std::string>& list, size_t limit = CALLTIP_MAX_SIGS);
// The open call of a line's text before the caret: index of its "(" and the argument (commas at depth 0);
// strings are skipped. False when no call is open.
bool FNISFINDOPENCALL(const std::string& text, intptr_t& paren, intptr_t& argument);
// The signatures for a call (plain when chain is empty) at 1-based line, in collection order.
std::vector<std::string> FNISCOLLECTCALLSIGNATURES(const THISHELD&, intptr_t slot, const std::string& chain,
                                                   bool header, const std::string& name, intptr_t line);
std::string FNISBUILDPROCVARCALLTIPSIG(const THISHELD&, intptr_t slot, const std::string& display,
                                       const std::string& type_text);
// Wrapping at a width limit in characters; the limit of an editor (85 without one).
std::string FNISWRAPSIGNATUREATLIMIT(const std::string& sig, intptr_t limit);
intptr_t FNISCALLTIPWIDTHLIMIT(GtkWidget* editor);
std::string FNISWRAPCALLTIPSIGNATURE(GtkWidget* editor, const std::string& sig);
// Highlighted byte range of argument n ([start, end), 0-based; 0, 0 for none).
void SUBISCALLTIPARGRANGE(const std::string& text, intptr_t n, intptr_t& start, intptr_t& end);
void SUBISCALLTIPOVERLOADARGRANGE(const std::string& text, intptr_t n, intptr_t& start, intptr_t& end);
// The type tip's text for a symbol.
std::string FNISTYPETIPTEXT(const TFBSYMBOL& symbol);
// The type tip for the word at pos ("" when there is no word) and the word's start.
std::string FNISTYPETIPATPOS(GtkWidget* editor, intptr_t pos, intptr_t& word_start);

// A typed "(" or "," with call tips on, or ")" with them on or a tip shown.
bool FNISCALLTIPWANTSCHAR(GtkWidget* editor, int ch);
void SUBUPDATECALLTIPATCURSOR(GtkWidget* editor);
void SUBINTELLISENSEONUPDATEUI(GtkWidget* editor);
