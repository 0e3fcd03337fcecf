// The Keywords page of the preferences dialog: the eleven keyword files and the group switches.
#pragma once
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

GtkWidget* FNKEYWORDSBUILDPREFERENCESPAGE();
void SUBKEYWORDSAPPLYPREFERENCESPAGE();
std::string FNREADRAWDICTIONARYFILE(const std::string& path);
void SUBLOADWORKINGTOKWCONTROLS(intptr_t group);
void SUBSAVECURRENTKWCONTROLSTOWORKING();
void CBONKWGROUPROWSELECTED(GtkListBox* box, GtkListBoxRow* row, gpointer data);
void CBONKWRESETDEFAULTCLICKED(GtkButton* button, gpointer data);
void SUBCONFIGURECOMPACTSCROLLEDWINDOW(GtkWidget* scrolled, int width, int height);
void SUBENABLECHECKBUTTONLABELWRAP(GtkWidget* check);
