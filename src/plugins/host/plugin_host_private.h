// Helpers the plug-in host's modules share.
#pragma once
#include <utility>

#include "plugins/host/plugin_manager.h"
#include "shell/zunvar.h"

inline bool plg_valid_index(intptr_t index) { return index >= 0 && index < G_IPLUGINCOUNT; }
// Rebuilds the Tools menu, except during the start-up scan, which rebuilds it once when done.
void SUBPLUGINSREFRESHTOOLSMENU();

inline bool plg_valid_handle(intptr_t handle) { return handle >= 1 && handle <= G_IPLUGINCOUNT; }

// Removes the elements of one table that belong to a plug-in, keeping the others in order.
template <typename T, size_t N, typename Pred>
void plg_remove_where(T (&table)[N], intptr_t& count, Pred pred) {
    intptr_t kept = 0;
    for (intptr_t i = 0; i < count; ++i)
        if (!pred(table[i])) {
            if (kept != i) table[kept] = std::move(table[i]);
            ++kept;
        }
    for (intptr_t i = kept; i < count; ++i) table[i] = T();
    count = kept;
}

inline void plg_take_out_widget(const TPLUGINUIITEM& item) {
    if (!G_TIDE.MAINWINDOW || !item.WIDGET || !GTK_IS_WIDGET(item.WIDGET)) return;
    GtkWidget* holder = item.KIND == PLUGIN_UI_TOOLBAR_BUTTON ? G_TIDE.TOOLBAR
                        : item.KIND == PLUGIN_UI_SIDEBAR_TAB  ? G_TIDE.SIDEBARNOTEBOOK
                                                              : G_TIDE.BOTTOMNOTEBOOK;
    if (!holder) return;
    if (item.KIND == PLUGIN_UI_TOOLBAR_BUTTON) {
        if (gtk_widget_get_parent(item.WIDGET) == holder) gtk_container_remove(GTK_CONTAINER(holder), item.WIDGET);
        return;
    }
    int page = gtk_notebook_page_num(GTK_NOTEBOOK(holder), item.WIDGET);
    if (page >= 0) gtk_notebook_remove_page(GTK_NOTEBOOK(holder), page);
}

// The Manage Plugins dialog's widgets and selection while it runs.
struct TPLUGINSDLGCTX {
    GtkWidget* DIALOG{nullptr};
    GtkListStore* STORE{nullptr};
    GtkWidget* TREE{nullptr};
    GtkWidget* NAMEVALUE{nullptr};
    GtkWidget* VERSIONVALUE{nullptr};
    GtkWidget* AUTHORVALUE{nullptr};
    GtkWidget* FILEVALUE{nullptr};
    GtkWidget* DESCVIEW{nullptr};
    GtkWidget* CONFIGUREBTN{nullptr};
    intptr_t SELECTED{-1};
};
GtkWidget* FNBUILDPLUGINSMANAGERDIALOG(TPLUGINSDLGCTX& ctx);
void SUBPLUGINSDLGUPDATEDETAILS(TPLUGINSDLGCTX* ctx);
