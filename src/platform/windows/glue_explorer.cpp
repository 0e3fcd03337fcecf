// The explorer's drive box.
#include <gtk/gtk.h>

#include "platform/windows/win32_layer.h"
#include "platform/windows/win_glue.h"
#include "platform/windows/win_portable.h"
#include "project/gui_explorer.h"

// Keeps a combo box of drives in the explorer and navigates to the one picked. The box is created
// once by the panel, filled by the refresh, and its "changed" signal leads to the navigation. Both
// variables here are shared by these functions: the widget, null while none exists, and a flag
// marking a refill.
static GtkWidget* G_PEXPLDRIVECOMBO = nullptr;
static bool G_BEXPLDRIVECOMBOUPDATING = false;

void SUBEXPLREFRESHDRIVELIST() {
    if (!G_PEXPLDRIVECOMBO) return;
    // Clearing and selecting below emit "changed"; without the flag a refresh would navigate by
    // itself.
    G_BEXPLDRIVECOMBOUPDATING = true;
    GtkComboBoxText* box = GTK_COMBO_BOX_TEXT(G_PEXPLDRIVECOMBO);
    gtk_combo_box_text_remove_all(box);
    int selected = 0;
    std::vector<std::string> drives = FNWINDRIVELIST(FNWINLOGICALDRIVES(), FNEXPLGETCURRENTDIR(), selected);
    for (const std::string& d : drives) gtk_combo_box_text_append_text(box, d.c_str());
    if (!drives.empty()) gtk_combo_box_set_active(GTK_COMBO_BOX(box), selected);
    G_BEXPLDRIVECOMBOUPDATING = false;
}

void CBEXPLONDRIVECHANGED(GtkComboBox* combo, gpointer) {
    if (G_BEXPLDRIVECOMBOUPDATING) return;
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    std::string drive = text ? text : "";
    // The active text is a newly allocated string, or null with no selection; g_free accepts both.
    g_free(text);
    if (!drive.empty()) SUBEXPLORERNAVIGATETO(drive);
}

// Clears the pointer so that a later refresh returns early instead of using a dead widget.
static void FNONDRIVECOMBODESTROYED(GtkWidget*, gpointer) { G_PEXPLDRIVECOMBO = nullptr; }

// Packed at the end of the explorer's button row by its panel.
void SUBEXPLADDDRIVECOMBO(GtkWidget* button_row) {
    G_PEXPLDRIVECOMBO = gtk_combo_box_text_new();
    g_signal_connect(G_PEXPLDRIVECOMBO, "changed", G_CALLBACK(CBEXPLONDRIVECHANGED), nullptr);
    g_signal_connect(G_PEXPLDRIVECOMBO, "destroy", G_CALLBACK(FNONDRIVECOMBODESTROYED), nullptr);
    gtk_box_pack_end(GTK_BOX(button_row), G_PEXPLDRIVECOMBO, FALSE, FALSE, 2);
}
