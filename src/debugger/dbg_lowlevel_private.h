// Helpers shared by the memory, dump, disassembly and threads modules.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include <gtk/gtk.h>

#include "debugger/dbg_core.h"

inline bool FNDBGPROGRAMPAUSED() { return G_TDBG.TARGETSTATE == 2 && !G_TDBG.ISRUNNING; }

// Fills bytes and their validity (up to capacity) from the "{begin=,contents=}" groups of a
// "memory=[" list starting at `at`, index 0 at the first group's begin; false without any begin.
bool FNDBGREADMEMORYGROUPS(const std::string& line, size_t at, uint8_t* bytes, uint8_t* valid, size_t capacity,
                           uint64_t& base);

// The bottom notebook's current page; null without one.
GtkWidget* FNDBGCURRENTBOTTOMPAGE();
void SUBDBGSHOWBOTTOMPAGE(GtkWidget* page);

// A drop-down's radio item that became active: stores its index (0 to count - 1) and shows its label.
bool FNDBGTAKEDROPDOWNCHOICE(GtkCheckMenuItem* item, gpointer index, int count, int32_t* field, GtkWidget* label);

// Text of an entry trimmed of blanks, tabs, CR and LF; empty without the entry.
std::string FNDBGENTRYTEXT(GtkWidget* entry);

// Requests of one kind that GDB answers in order. A reply to an earlier request than the last one
// sent is stale: its retry or error belongs to an address the view has left.
struct TDBGREPLYORDER {
    std::deque<uint64_t> SENT;
    uint64_t LAST{0};
};
// Notes a request that went to a running GDB (one that never reached GDB is not waited for).
void SUBDBGNOTEREQUESTSENT(TDBGREPLYORDER& order);
// Takes the oldest request off; true when the reply answers the last one sent, or none is known.
bool FNDBGREPLYISCURRENT(TDBGREPLYORDER& order);
