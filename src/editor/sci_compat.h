// Scintilla 5.3 messages that the Debian headers predate.
#pragma once
#include <gtk/gtk.h>
#include <Scintilla.h>
#include <SciLexer.h>
#include <ScintillaWidget.h>

#ifndef SCI_SETILEXER
#define SCI_SETILEXER 4033
#endif

extern "C" void* CreateLexer(const char* name);
