// Memory view and its rendering, disassembly and the machine stack, threads.
#pragma once
#include <string>

// Memory.
void SUBDBGONMEMORYREAD(const std::string& line);
void SUBDBGONMEMORYWRITTEN(const std::string& line);
void SUBDBGREQUESTMEMORYREFRESH();
void SUBDBGRESETMEMORYVIEWHISTORY(bool full);
void SUBDBGINITSYSTEMLOCALEINFO();

// Disassembly and machine stack.
void SUBDBGONDISASSEMBLYLISTED(const std::string& line);
void SUBDBGONHWSTACKREAD(const std::string& line);
void SUBDBGREQUESTDISASSEMBLYREFRESH();
void SUBDBGCLEARDISASSEMBLYVIEW(bool full);
void SUBDBGSETCURRENTPCFROMSTOPPEDLINE(const std::string& record);

// Threads.
void SUBDBGONTHREADSLISTED(const std::string& line);
void SUBDBGONTHREADSELECTED(const std::string& line);
void SUBDBGCLEARTHREADSVIEW();
void SUBDBGAPPLYSCHEDULERLOCKINGMODE();
