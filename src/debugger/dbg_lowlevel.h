// Memory view and its rendering, disassembly and the machine stack, threads.
#pragma once
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

// Memory: which memory is read (dbg_memory.cpp).
void SUBDBGONMEMORYREAD(const std::string& line);
void SUBDBGREQUESTMEMORYREFRESH();
void SUBDBGREQUESTMEMORYNAVIGATE(int direction);
void SUBDBGRESETMEMORYVIEWHISTORY(bool full);
void SUBDBGSENDMEMREADSTAGE(int stage);
// Reads the page at an address form (page offset included) with the current block size.
void SUBDBGSENDMEMREAD(const std::string& address);
// Trimmed text beginning with "0x", "&H" or "$", or decimal digits only.
bool FNDBGISDIRECTADDRORREG(const std::string& text);
// A direct address or register as GDB takes it: a leading "&H" becomes "0x".
std::string FNDBGDIRECTADDRFORM(const std::string& text);
// The address form of a memory expression at a candidate stage, before the page offset.
std::string FNDBGMEMADDRCANDIDATE(const std::string& expression, bool raw, int stage);
// A form moved by a page offset in bytes.
std::string FNDBGMEMOFFSETADDRESS(const std::string& form, int32_t offset);
int32_t FNDBGGETSELECTEDMEMBLOCKSIZE();
int32_t FNDBGGETSELECTEDMEMSTEPSIZE();
// The pointer value that a selection of the dump spells: 8 or 16 hex digits, first pair lowest; 0 none.
uint64_t FNDBGMEMFOLLOWCANDIDATE(const std::string& selection);
// The watch expression for the byte (or the 32-bit value) at an address.
std::string FNDBGMEMWATCHEXPR(uint64_t address, bool four_bytes);
void CBDBGONCTXMEMWATCHBYTE(GtkMenuItem* item, gpointer data);
void CBDBGONCTXMEMWATCHDWORD(GtkMenuItem* item, gpointer data);
void CBDBGONCTXMEMFOLLOWADDR(GtkMenuItem* item, gpointer data);

// Memory: the dump's text, tags, mapping tables and editing (dbg_memory_dump.cpp).
void SUBDBGRENDERMEMORYDUMPTOVIEW(bool rerender_only);
// The dump's whole text from the record's bytes in an encoding; fills the mapping tables.
std::string FNDBGBUILDMEMORYDUMPTEXT(int encoding);
void SUBDBGCLEARMEMORYMAPPINGTABLES();
void SUBDBGRECORDMEMCHARMAPPING(int line, int column, int first_byte, int byte_count);
bool FNDBGISMEMCPPRINTABLE(uint32_t code_point);
std::string FNDBGENCODEMEMCPTOUTF8(uint32_t code_point);
void SUBDBGUPDATEMEMORYPAIRHIGHLIGHT();
void SUBDBGAPPLYMEMHEXGROUPHIGHLIGHT(GtkTextBuffer* buffer, int first_byte, int byte_count);
bool FNDBGGETMEMCURSORTARGETADDRESS(uint64_t& address);
void SUBDBGINITSYSTEMLOCALEINFO();
int32_t FNDBGGETSELECTEDMEMENCODING();
void SUBDBGONMEMORYENCODINGCHANGED();
void SUBDBGONMEMORYWRITTEN(const std::string& line);

// Disassembly and machine stack (dbg_disasm.cpp).
void SUBDBGONDISASSEMBLYLISTED(const std::string& line);
void SUBDBGONHWSTACKREAD(const std::string& line);
void SUBDBGREQUESTDISASSEMBLYREFRESH();
void SUBDBGSENDDISASMQUERYSTAGE(int form);
std::string FNDBGBUILDDISASMADDRCANDIDATE(int form);
void SUBDBGCLEARDISASSEMBLYVIEW(bool full);
void SUBDBGCLEARHWSTACKVIEW(bool forget);
void SUBDBGSETCURRENTPCFROMSTOPPEDLINE(const std::string& record);

// Threads (dbg_threads.cpp).
void SUBDBGONTHREADSLISTED(const std::string& line);
void SUBDBGONTHREADSELECTED(const std::string& line);
void SUBDBGCLEARTHREADSVIEW();
void SUBDBGAPPLYSCHEDULERLOCKINGMODE();
// At a stop or a thread switch: reads the Memory and Disassembly pages when current, else marks them pending.
void SUBDBGREFRESHLOWLEVELPAGES();
