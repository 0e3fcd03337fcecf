// Locals inspector, FreeBASIC string decoding, watches, call stack, registers and hover evaluation.
#pragma once
#include <string>

// Locals.
void SUBDBGCLEARVARIABLESINSPECTOR();
void SUBDBGONVARIABLESLIST(const std::string& line);
void SUBDBGONVARCREATED(const std::string& line);
void SUBDBGONVARCHILDRENLISTED(const std::string& line);
void SUBDBGONVARUPDATED(const std::string& line);
void SUBDBGONVARASSIGNED(const std::string& line);

// FreeBASIC string decoding.
void SUBDBGONFBSTRINGEVALUATED(const std::string& line);

// Watches.
void SUBDBGONWATCHFBSTRINGEVALUATED(const std::string& line);
void SUBDBGONWATCHVARCREATED(const std::string& line);
void SUBDBGSYNCWATCHESONSTOP();
void SUBDBGCLEARALLWATCHES();
void SUBDBGADDWATCHEXPRESSION(const std::string& expr);
void SUBDBGMARKALLWATCHESUNBOUND();

// Call stack and registers.
void SUBDBGONSTACKFRAMESLISTED(const std::string& line);
void SUBDBGONREGISTERNAMESLISTED(const std::string& line);
void SUBDBGONREGISTERVALUESLISTED(const std::string& line);
void SUBDBGCLEARCALLSTACKVIEW();
void SUBDBGCLEARREGISTERSVIEW(bool forget_names);

// Hover evaluation.
void SUBDBGONHOVEREVALUATED(const std::string& line);
void SUBDBGRESETHOVERTOOLTIPCACHE();
