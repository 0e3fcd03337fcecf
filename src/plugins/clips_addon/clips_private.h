// What the snippets plug-in's modules share: the store on disk, insertion, and the manager window.
#pragma once
#include <gtk/gtk.h>

#include <string>

#include "plugins/host/plugin_api.h"

// <configuration folder>/snippets.ini, empty without a host or a folder.
std::string FNGETSNIPPETSINIPATH();
// Rewrites snippets.ini from the store; when that fails the old file stays whole.
void SUBSNIPPETSSAVETODISK();
void SUBINSERTSNIPPETINTOACTIVEEDITOR(int32_t index);
// The active tab's selected text, empty without a tab or a selection.
std::string FNSNIPPETSACTIVESELECTION();

struct TMGRUI {
    GtkWidget* WINDOW = nullptr;
    GtkWidget* CMBCATEGORY = nullptr;
    GtkWidget* ENTRYSEARCH = nullptr;
    GtkListStore* STORE = nullptr;
    GtkWidget* TREE = nullptr;
    GtkWidget* PREVIEW = nullptr;
    GtkWidget* BTNINSERT = nullptr;
    GtkWidget* BTNEDIT = nullptr;
    GtkWidget* BTNDELETE = nullptr;
    bool UPDATING = false;
};
extern TMGRUI G_TMGRUI;

void ZUNVAR_PLUGIN_CALL CBMENUOPENSNIPPETSMANAGER(void* user_data, int32_t item_index);
// index outside the store: a new snippet whose code starts as initial_code.
void SUBSHOWSNIPPETEDITORDIALOG(int32_t index, const std::string& initial_code);
// Destroys the manager window and clears G_TMGRUI.
void SUBMGRDESTROY();
