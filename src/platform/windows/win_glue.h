// The GTK glue of the Windows layer: what the Windows build of the program calls besides the forms that
// keep their owners' declarations.
#pragma once
#include <string>

#include <gtk/gtk.h>

// Installs the hooks that take the Win32 layer's rows, lines and posts to GTK.
void SUBWININSTALLGTKHOOKS();
// The settings' Windows defaults, applied after the common defaults and before ide.ini is read.
void SUBWINAPPLYSETTINGDEFAULTS();
// The explorer's drive box: made by the panel at the end of its button row, refilled at every refresh.
void SUBEXPLADDDRIVECOMBO(GtkWidget* button_row);
void SUBEXPLREFRESHDRIVELIST();
void CBEXPLONDRIVECHANGED(GtkComboBox* combo, gpointer user_data);
struct TEDITORTAB;
struct TEXTERNALTOOL;
// $(TargetPath): the project's output, or the tab's file with ".exe".
std::string FNEXTTOOLSTARGETPATH(TEDITORTAB* tab);
struct TEXTMACROVALUES;
// A tool's command line with its macros expanded; for "cmd /K" with the values escaped (false after a Log line).
std::string FNWINTOOLCOMMANDLINE(const TEXTERNALTOOL& tool, const TEXTMACROVALUES& values);
bool FNWINTOOLCONSOLECOMMANDLINE(const TEXTERNALTOOL& tool, const TEXTMACROVALUES& values, std::string& line);
// The -data-read-memory-bytes command of a wide-text request (tokens 9902, 9903, 9904).
std::string FNWINDBGWSTRREQUEST(const char* token, const std::string& expression, bool is_pointer);
