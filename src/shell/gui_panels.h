// Side and bottom notebooks, the Log page and the status bar.
#pragma once
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

struct TEDITORTAB;

// Columns of G_TIDE.BUILDOUTPUTSTORE. ICON holds a cairo surface (FNGETCAIROSURFACEGTYPE),
// FILE, LINETEXT, MESSAGE and FULLPATH strings, LINE and KIND G_TYPE_INT, REF G_TYPE_POINTER.
enum {
    BUILDOUT_COL_ICON = 0,
    BUILDOUT_COL_FILE,
    BUILDOUT_COL_LINETEXT,
    BUILDOUT_COL_MESSAGE,
    BUILDOUT_COL_FULLPATH,
    BUILDOUT_COL_LINE,
    BUILDOUT_COL_REF,
    BUILDOUT_COL_KIND,
    BUILDOUT_COL_COUNT
};

// The ten encodings the status bar offers, in menu order.
constexpr int STATUS_ENCODING_COUNT = 10;
extern const char* const G_ASTATUSENCODINGS[STATUS_ENCODING_COUNT];

// A tree column showing a cairo surface icon and a text, from the two model columns given.
// icon_property names what the icon column holds: "surface" or "pixbuf".
GtkTreeViewColumn* FNNEWICONTEXTCOLUMN(int icon_column, int text_column, int weight_column = -1,
                                       const char* icon_property = "surface");

GtkWidget* FNCREATESIDEBARPANEL();
GtkWidget* FNCREATEBOTTOMPANEL();
GtkWidget* FNCREATESCROLLABLETEXT(GtkWidget** text_view_slot);
GtkWidget* FNCREATESTATUSBAR();
GtkWidget* FNCREATESTATUSSECTION(intptr_t width, GtkWidget** label_slot, bool clickable, const char* tooltip);
void SUBUPDATESTATUSBAR();

gboolean CBONSTATUSBARENCCLICK(GtkWidget* section, GdkEventButton* event, gpointer data);
gboolean CBONSTATUSBAREOLCLICK(GtkWidget* section, GdkEventButton* event, gpointer data);
void CBSTATUSBARSETENCODING(GtkMenuItem* item, gpointer name);
void CBSTATUSBARRELOADENCODING(GtkMenuItem* item, gpointer name);
void CBSTATUSBARSETEOL(GtkMenuItem* item, gpointer mode);

// The status bar's work on a given editor and tab; the handlers above pass the active ones.
void SUBSTATUSBARSHOWEDITOR(GtkWidget* sci, const TEDITORTAB* tab);
void SUBSTATUSBARSETEOLOF(GtkWidget* sci, intptr_t mode);
void SUBSTATUSBARSETTABENCODING(TEDITORTAB* tab, const std::string& name);
void SUBSTATUSBARRELOADTAB(TEDITORTAB* tab, const std::string& name);

// Build Output handlers of the build code.
void CBONBUILDOUTPUTCURSORCHANGED(GtkTreeView* view, gpointer data);
gboolean CBONBUILDOUTPUTKEYPRESS(GtkWidget* widget, GdkEventKey* event, gpointer data);
gboolean CBONBUILDOUTPUTBUTTONPRESS(GtkWidget* widget, GdkEventButton* event, gpointer data);
void CBONBUILDOUTPUTCOPYCLICKED(GtkButton* button, gpointer data);
void CBONBUILDOUTPUTCLEARCLICKED(GtkButton* button, gpointer data);

// The Explorer page of the file explorer.
GtkWidget* FNCREATEEXPLORERPANEL();
