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
    std::string DISPLAYNAME;
    intptr_t SYNTAXMODE{0};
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

// Tab, editing, bookmark and view commands (reached through the command dispatcher).
void SUBADDEDITORTAB(GtkWidget* notebook, const std::string& name, const std::string& text);
bool FNSAVETAB(TEDITORTAB* tab, bool save_as);
void SUBSAVEALLMODIFIEDTABS(bool project_only);
void SUBCLOSEACTIVETAB();
void SUBCLOSEALLTABSWITHPROMPT();
bool FNHASANYMODIFIEDTABS();
void SUBDIALOGOPENFILE();
void SUBEDITORUNDO();
void SUBEDITORREDO();
void SUBEDITORCOMMENTBLOCK(bool uncomment);
void SUBSMARTEDITFORMATINDENTATION();
void SUBEDITORCONVERTSELECTIONCASE(bool upper);
void SUBEDITORTRANSFORMWHITESPACE(intptr_t id);
void SUBDIALOGCHANGETABENCODING();
void SUBDIALOGGOTOLINE();
void SUBEDITORTOGGLEBOOKMARK();
void SUBEDITORPREVBOOKMARK();
void SUBEDITORNEXTBOOKMARK();
void SUBEDITORCLEARBOOKMARKS();
void SUBAPPLYEDITORSPLITMODE(intptr_t orientation, intptr_t two_files);
void SUBEDITORAPPLYVIEWCOMMAND(intptr_t id);
void SUBEDITORCLEARALLBUILDDIAGNOSTICS();
void SUBDBGCLEAREXECHIGHLIGHT();
void SUBDBGREDRAWALLMARKERS();
void SUBDBGTOGGLEBREAKPOINTINACTIVETAB();
void SUBREFRESHWELCOMEPAGE();
bool FNLOADTEXTFILEUTF8(const std::string& path, const std::string& encoding, std::string& text,
                        std::string& encoding_out, bool& has_bom);
void SUBUPDATETABTITLEDISPLAY(GtkWidget* sci, TEDITORTAB* tab);

// Code intelligence moves the caret through this.
void SUBEDITORSCROLLTOLINECOL(GtkWidget* editor, intptr_t line, intptr_t column, bool focus);
