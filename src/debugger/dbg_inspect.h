// Locals inspector, FreeBASIC string decoding, watches, call stack, registers and hover evaluation.
#pragma once
#include <gtk/gtk.h>

#include <cstdint>
#include <string>

// Locals.
void SUBDBGCLEARVARIABLESINSPECTOR();
void SUBDBGONVARIABLESLIST(const std::string& line);
void SUBDBGONVARCREATED(const std::string& line);
void SUBDBGONVARCHILDRENLISTED(const std::string& line);
void SUBDBGONVARUPDATED(const std::string& line);
void SUBDBGONVARASSIGNED(const std::string& line);
void SUBDBGRESETTREEHIGHLIGHTCOLORS(GtkTreeIter* parent, GtkTreeStore* store);
bool FNDBGFINDTREEITERBYMINAME(GtkTreeModel* model, GtkTreeIter* out, GtkTreeIter* parent,
                               const std::string& var_object);

// Naming: FreeBASIC notation to GDB's.
bool FNDBGISVARAUTOMATIC(const std::string& name);
std::string FNDBGSTRIPFBSCOPESUFFIX(const std::string& name);
std::string FNDBGRESOLVELOCALVARACTUALNAME(const std::string& upper_name);
std::string FNDBGFORMATGDBHOVEREXPR(const std::string& expression, bool global_form, bool data_index);
std::string FNDBGCLEANMIPATHTAIL(const std::string& tail);
std::string FNDBGASSIGNVALUETEXT(const std::string& text);

// FreeBASIC string decoding.
void SUBDBGONFBSTRINGEVALUATED(const std::string& line);
void SUBDBGQUEUEFBSTRINGRESOLVE(const std::string& name, int32_t kind);
void SUBDBGQUEUEWATCHFBSTRINGRESOLVE(const std::string& var_object, int32_t kind, const std::string& expr);
void SUBDBGSENDFBSTRORZSTRCMD(const std::string& entry);
void SUBDBGSENDWATCHFBSTRCMD(const std::string& entry);
// Empty a ring; with a request in flight its answer, when it comes, is skipped.
void SUBDBGEMPTYLOCALSSTRINGRING(bool request_in_flight);
void SUBDBGEMPTYWATCHSTRINGRING(bool request_in_flight);
bool FNDBGISWSTRINGGDBTYPE(const std::string& type);
std::string FNDBGFORMATWIDEORCHARPREVIEW(const std::string& value, bool wide, bool pointer);
std::string FNDBGWRAPCALLTIPTEXT(const std::string& text);
void SUBDBGSHOWSCICALLTIP(GtkWidget* editor, int64_t position, const std::string& text);

// Watches.
void SUBDBGONWATCHFBSTRINGEVALUATED(const std::string& line);
void SUBDBGONWATCHVARCREATED(const std::string& line);
void SUBDBGSYNCWATCHESONSTOP();
// The texts of bound STRING and text watches are asked for again; sent after the stop's
// "-var-update", so GDB answers with this stop's values. True when a watch is bound.
bool FNDBGQUEUEBOUNDWATCHTEXTS();
bool FNDBGANYWATCHBOUND();
void SUBDBGCLEARALLWATCHES();
void SUBDBGADDWATCHEXPRESSION(const std::string& expr);
void SUBDBGMARKALLWATCHESUNBOUND();
void SUBDBGTRYBINDWATCHSLOT(int32_t slot);
// A GDB that ended owes no bind answers.
void SUBDBGFORGETWATCHBINDS();
// The GDB form of a watch expression at bind stage 0 to 4.
std::string FNDBGWATCHFORM(const std::string& expression, int stage);

// Call stack and registers.
void SUBDBGONSTACKFRAMESLISTED(const std::string& line);
void SUBDBGONREGISTERNAMESLISTED(const std::string& line);
void SUBDBGONREGISTERVALUESLISTED(const std::string& line);
void SUBDBGCLEARCALLSTACKVIEW();
void SUBDBGCLEARREGISTERSVIEW(bool forget_names);
// Unsigned decimal of a "0x" value of 1 to 16 digits; empty otherwise.
std::string FNDBGREGISTERDECIMAL(const std::string& value);

// Hover evaluation.
void SUBDBGONHOVEREVALUATED(const std::string& line);
void SUBDBGRESETHOVERTOOLTIPCACHE();
void SUBDBGREQUESTHOVEREVALUATION(GtkWidget* editor, int64_t position, const std::string& expression);
// The expression around offset of one line of text: names, ".", "->" and balanced brackets.
std::string FNDBGHOVEREXPRESSIONAT(const std::string& line, size_t offset);
void SUBDBGONEDITORDWELLSTART(GtkWidget* editor, int64_t position);
// A GDB that starts or ended owes no answers: the text rings and hover forget what they wait for.
void SUBDBGDROPOWEDINSPECTANSWERS();
