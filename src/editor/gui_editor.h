// Editor tabs and documents on Scintilla views.
#pragma once
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

// One open document, attached to its Scintilla widget.
struct TEDITORTAB {
    GtkWidget* SCIWIDGET{nullptr};
    std::string FILEPATH;
    std::string ENCODING;
    bool HASBOM{false};
    bool MODIFIED{false};
    bool INPROJECT{false};
    // Never reused: what outlives a call keeps this, not the pointer.
    uint64_t SERIAL{0};
};

GtkWidget* FNCREATEEDITORAREA();
TEDITORTAB* FNGETACTIVEEDITORTAB();
GtkWidget* FNGETCURRENTFOCUSEDEDITORWIDGET();
void SUBOPENFILEBYPATH(const std::string& path);
bool FNCONFIRMCLOSEALLTABS();
void SUBBEGINBATCHTABOPEN();
void SUBENDBATCHTABOPEN();
void SUBUPDATEEDITOREMPTYSTATE();
void SUBUPDATESPLITMENUSTATE();
void SUBUPDATESAVEALLSTATE();
void SUBRELEASECLONEDOC();
void SUBCLEANUPEDITORRESOURCES();
void SUBEDITORCHECKALLTABSEXTERNALCHANGES();

// Debugger services of the editor.
void SUBEDITORSETALLBUFFERSREADONLY(bool read_only);
void SUBDBGHIGHLIGHTLOCATION(const std::string& path, int line);
void SUBDBGCLEAREXECHIGHLIGHT();
void SUBDBGREDRAWALLMARKERS();
bool FNDBGGETACTIVETABFILEANDLINE(std::string& path, int& line);
