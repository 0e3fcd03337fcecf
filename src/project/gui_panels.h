// The Build Output page's store layout, copying and context menu.
#pragma once
#include <string>

#include <gtk/gtk.h>

// Columns of G_TIDE.BUILDOUTPUTSTORE.
enum {
    BUILDCOL_ICON = 0,      // cairo surface of the kind
    BUILDCOL_FILESHOWN,     // string
    BUILDCOL_LINETEXT,      // string, empty below 1
    BUILDCOL_MESSAGE,       // string
    BUILDCOL_FULLPATH,      // string, native form
    BUILDCOL_LINE,          // int
    BUILDCOL_TABREF,        // pointer-sized: the row's editor tab serial, never dereferenced
    BUILDCOL_KIND,          // int 1..4
    BUILDCOL_COUNT
};

// A new, empty store with the Build Output columns (the page owns it through its view).
GtkListStore* FNCREATEBUILDOUTPUTSTORE();

std::string FNFORMATBUILDROWCLIPBOARDLINE(GtkTreeModel* model, GtkTreeIter* row, bool message_only);
// The rows as clipboard text: all rows when all_rows is set or nothing is selected, else the selection.
std::string FNBUILDRESULTSCLIPBOARDTEXT(bool message_only, bool all_rows);
void SUBBUILDCOPYRESULTSTOCLIPBOARD(bool message_only, bool all_rows);

void CBONBUILDOUTPUTCOPYCLICKED(GtkButton* button, gpointer data);
void CBCTXBUILDCOPYSELECTED(GtkMenuItem* item, gpointer data);
void CBCTXBUILDCOPYMSGONLY(GtkMenuItem* item, gpointer data);
void CBCTXBUILDCOPYALL(GtkMenuItem* item, gpointer data);
gboolean CBONBUILDOUTPUTKEYPRESS(GtkWidget* view, GdkEventKey* event, gpointer data);
// The right-button menu of the list.
void SUBBUILDOUTPUTSHOWCONTEXTMENU(GdkEventButton* event);
