// Functions of other modules that the project code calls, declared here until their owners' headers
// carry them. The signatures are the owners'; the definitions are in project.cpp.
#pragma once
#include <cstdint>
#include <string>

#include <cairo.h>
#include <gtk/gtk.h>

struct TEDITORTAB;
enum class ESAVEFAILURE;

// Editor: text files.
std::string FNSANITIZEUTF8STRING(const std::string& text);
bool FNSAVETEXTFILEFROMUTF8(const std::string& path, const std::string& text, const std::string& encoding,
                            bool write_bom, ESAVEFAILURE* why);

// Editor: tabs.
bool FNSAVETAB(TEDITORTAB* tab, bool save_as);
bool SUBSAVEALLMODIFIEDTABS(bool project_only);
TEDITORTAB* FNFINDEDITORTABBYSERIAL(uint64_t serial);

// Editor: build diagnostic markers.
void SUBEDITORADDBUILDDIAGNOSTICMARKER(const std::string& path, TEDITORTAB* tab, intptr_t line, intptr_t kind);
void SUBEDITORCLEARALLBUILDDIAGNOSTICS();
void SUBEDITORSHOWACTIVEBUILDDIAGNOSTIC(GtkWidget* sci, intptr_t line, intptr_t kind, const std::string& message);
void SUBEDITORSCROLLTOLINECOL(GtkWidget* sci, intptr_t line, intptr_t column, bool focus);

// Shell: icons and the status bar.
cairo_surface_t* FNGETBUILDSTATUSSURFACE(intptr_t kind);

// Plug-in host: build events 10 (started) and 11 (finished).
void SUBPLUGINSNOTIFYBUILDEVENT(int32_t event_id, const std::string& text, int32_t param);

// Editor: the tab record shown by a page of an editor notebook, null for none.
TEDITORTAB* FNGETTABFROMWIDGET(GtkWidget* page);
