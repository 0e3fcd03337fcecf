// The menu bar and its data-driven submenus.
#pragma once
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

// A new, fully filled menu bar; the caller stores it in G_TIDE.MENUBAR.
GtkWidget* FNCREATEMAINMENU();

// Appends an item with a mnemonic label and an empty submenu; returns the submenu.
GtkWidget* FNCREATESUBMENU(GtkWidget* shell, const std::string& label);
// Appends an item (mnemonic label) that sends the command id, registered with the shortcut table.
GtkWidget* FNAPPENDMENUITEM(GtkWidget* menu, const std::string& label, intptr_t id);
// The same for an unchecked check item, whose toggling runs the view command directly.
GtkWidget* FNAPPENDCHECKMENUITEM(GtkWidget* menu, const std::string& label, intptr_t id);
void SUBCLEARMENUCHILDREN(GtkWidget* menu);
// Shows a context menu built for one click (or key) at the pointer, attached to attach when given;
// it is destroyed once it has closed and its chosen item has run.
void SUBPOPUPTRANSIENTMENU(GtkWidget* menu, const GdkEvent* event, GtkWidget* attach = nullptr);
inline void SUBPOPUPTRANSIENTMENU(GtkWidget* menu, const GdkEventButton* event, GtkWidget* attach = nullptr) {
    SUBPOPUPTRANSIENTMENU(menu, reinterpret_cast<const GdkEvent*>(event), attach);
}

void SUBREFRESHRECENTMENUS();
void SUBREFRESHBUILDPRESETSMENU();
void SUBREFRESHACTIVECOMPILERMENU();
// Sets the three View check items without running their commands.
void SUBMENUSYNCVIEWCHECKS(bool word_wrap, bool whitespace, bool line_ends);
void SUBUPDATEPROJECTMENUSTATE();

// Handlers; ids and indexes travel as the signal's user data.
void CBONVIEWCHECKMENUTOGGLED(GtkWidget* item, gpointer id);
void CBONRECENTFILEMENUACTIVATED(GtkWidget* item, gpointer index);
void CBONRECENTPROJECTMENUACTIVATED(GtkWidget* item, gpointer index);
void CBONCLEARRECENTFILESCLICKED(GtkWidget* item, gpointer data);
void CBONCLEARRECENTPROJECTSCLICKED(GtkWidget* item, gpointer data);
void CBONBUILDPRESETMENUACTIVATED(GtkWidget* item, gpointer index);
void CBONACTIVECOMPILERMENUACTIVATED(GtkWidget* item, gpointer index);
void SUBREFRESHBUILDPRESETSMENU();
void SUBREFRESHRECENTMENUS();
void SUBMENUSYNCVIEWCHECKS(bool word_wrap, bool whitespace, bool line_ends);
