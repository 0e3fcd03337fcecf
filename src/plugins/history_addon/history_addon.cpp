// Backup plug-in: versioned copies of the editor's texts, project snapshots, history and recovery.
#include <gtk/gtk.h>

#include <string>

#include "plugins/common/plugin_common.h"
#include "plugins/history_addon/history_dialog.h"
#include "plugins/history_addon/history_run.h"
#include "plugins/history_addon/history_settings.h"
#include "plugins/history_addon/history_store.h"

namespace {

// active is a zero-based index into entries. Callers later read the choice back as an index too,
// so the order of the entries is part of their meaning.
GtkWidget* text_combo(const std::vector<std::string>& entries, int active) {
    GtkWidget* combo = gtk_combo_box_text_new();
    for (const std::string& e : entries) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), e.c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
    return combo;
}

// The label takes the spare width, which pushes the widget to the right edge. The row is returned
// so that a caller can add more to it, as the interval row does with its spin button.
GtkWidget* labelled_row(GtkWidget* box, const std::string& text, GtkWidget* widget) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), widget, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    return row;
}

// These two translate between a stored limit and its index in the limits list of the settings
// dialog, and must be changed together with that list. 0 stands for unlimited: limit_entry(50) is
// 1 and limit_value(1) is 50, while limit_entry(0) is 3 and limit_value(3) is 0.
int limit_entry(int32_t value) { return value == 10 ? 0 : value == 50 ? 1 : value == 100 ? 2 : 3; }
int32_t limit_value(int entry) { return entry == 0 ? 10 : entry == 1 ? 50 : entry == 2 ? 100 : 0; }

// Holds the widgets the signal callbacks need. It lives on the stack of
// SUBSHOWAUTOBACKUPCONFIGDIALOG, and the callbacks get its address, so the dialog must be
// destroyed before that function returns.
struct TCFGDIALOG {
    GtkWidget* DIALOG;
    GtkWidget* INTERVAL;
    GtkWidget* SPIN;
    GtkWidget* RADIOCUSTOM;
    GtkWidget* ENTRY;
    GtkWidget* BROWSE;
};

void CBONCFGINTERVALCHANGED(GtkComboBox* combo, gpointer data) {
    auto* d = static_cast<TCFGDIALOG*>(data);
    // Index 4 is the "Custom (minutes)" entry; with the fixed intervals the spin button is greyed
    // out.
    gtk_widget_set_sensitive(d->SPIN, gtk_combo_box_get_active(combo) == 4);
}

// Switching radio buttons emits "toggled" twice, for the one going off and the one going on. The
// handler therefore ignores its sender and reads the custom button's state, which also allows the
// direct call with a null button.
void CBONCFGLOCATIONTOGGLED(GtkToggleButton*, gpointer data) {
    auto* d = static_cast<TCFGDIALOG*>(data);
    bool custom = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d->RADIOCUSTOM));
    gtk_widget_set_sensitive(d->ENTRY, custom);
    gtk_widget_set_sensitive(d->BROWSE, custom);
}

void CBONCFGBROWSEDIRCLICKED(GtkButton*, gpointer data) {
    auto* d = static_cast<TCFGDIALOG*>(data);
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        FNPLGLANGSTR("CFG_BROWSE_TITLE", "Select Backup Folder").c_str(), GTK_WINDOW(d->DIALOG),
        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, FNPLGLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
        FNPLGLANGSTR("COMMON_OK", "Select").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    // The chooser starts in the typed folder if that exists; otherwise GTK picks the starting
    // place.
    std::string start = FNPLGTRIMSPACES(gtk_entry_get_text(GTK_ENTRY(d->ENTRY)));
    if (FNPLGISDIR(start)) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        // The name is in the file system's encoding and belongs to the caller. It is converted to
        // UTF-8 for the entry and then released with g_free. On cancel the entry keeps its text.
        if (gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            gtk_entry_set_text(GTK_ENTRY(d->ENTRY), FNPLGTONATIVEPATH(FNPLGOSTOUTF8PATH(f)).c_str());
            g_free(f);
        }
    }
    gtk_widget_destroy(chooser);
}

// Builds the dialog from the G_ settings, runs it modally and writes the settings back only when
// OK was chosen. Cancelling or closing the window leaves them as they were.
void SUBSHOWAUTOBACKUPCONFIGDIALOG() {
    GtkWidget* main = G_PHOST->GETMAINWINDOW();
    TCFGDIALOG d{};
    d.DIALOG = gtk_dialog_new_with_buttons(
        FNPLGLANGSTR("CFG_DLG_TITLE", "AutoBackup Settings").c_str(), main ? GTK_WINDOW(main) : nullptr,
        (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        FNPLGLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
        FNPLGLANGSTR("COMMON_OK", "OK").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_default_size(GTK_WINDOW(d.DIALOG), 480, -1);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(d.DIALOG))), box, TRUE, TRUE, 0);

    // An interval without an entry of its own selects Custom: 7 gives index 4 and a spin button
    // showing 7, while 10 gives index 2.
    int32_t iv = G_IINTERVALMIN;
    d.INTERVAL = text_combo({FNPLGLANGSTR("CFG_INT_MANUAL", "On demand (manual only)"),
                             FNPLGLANGSTR("CFG_INT_5M", "Every 5 minutes"),
                             FNPLGLANGSTR("CFG_INT_10M", "Every 10 minutes"),
                             FNPLGLANGSTR("CFG_INT_15M", "Every 15 minutes"),
                             FNPLGLANGSTR("CFG_INT_CUSTOM", "Custom (minutes):")},
                            iv == 0 ? 0 : iv == 5 ? 1 : iv == 10 ? 2 : iv == 15 ? 3 : 4);
    d.SPIN = gtk_spin_button_new_with_range(1, 1440, 1);
    // With manual backup (0) the spin button is preset to 5, so switching to Custom starts from a
    // usable value. GTK keeps the number within 1 to 1440, which is at most one day.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(d.SPIN), iv < 1 ? 5 : iv);
    GtkWidget* row = labelled_row(box, FNPLGLANGSTR("CFG_INTERVAL_LBL", "Backup interval:"), d.INTERVAL);
    gtk_box_pack_start(GTK_BOX(row), d.SPIN, FALSE, FALSE, 0);
    // Both limit combos share this list, whose order has to match limit_entry and limit_value.
    std::vector<std::string> limits = {"10", "50", "100", FNPLGLANGSTR("CFG_LIMIT_UNLIMITED", "Unlimited")};
    GtkWidget* files = text_combo(limits, limit_entry(G_IMAXFILEVERSIONS));
    labelled_row(box, FNPLGLANGSTR("CFG_MAX_FILE_VERS_LBL", "Max backup copies per file (N):"), files);
    GtkWidget* projs = text_combo(limits, limit_entry(G_IMAXPROJVERSIONS));
    labelled_row(box, FNPLGLANGSTR("CFG_MAX_PROJ_VERS_LBL", "Max project snapshots (M):"), projs);

    GtkWidget* frame = gtk_frame_new(FNPLGLANGSTR("CFG_BACKUP_FOLDER_GRP", "Backup destination folder").c_str());
    GtkWidget* fbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(fbox), 8);
    gtk_container_add(GTK_CONTAINER(frame), fbox);
    // The other two buttons are created from this one, which puts all three in one group where a
    // single button is active.
    GtkWidget* global = gtk_radio_button_new_with_label(
        nullptr, FNPLGLANGFMT1("CFG_LOC_GLOBAL", "Global user folder (%1)", FNPLGGETDEFAULTGLOBALBACKUPDIR()).c_str());
    GtkWidget* project = gtk_radio_button_new_with_label_from_widget(
        GTK_RADIO_BUTTON(global), FNPLGLANGSTR("CFG_LOC_PROJECT", "Inside active project folder (/.zunvar_backup)").c_str());
    d.RADIOCUSTOM = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(global),
                                                                FNPLGLANGSTR("CFG_LOC_CUSTOM", "Custom folder:").c_str());
    for (GtkWidget* r : {global, project, d.RADIOCUSTOM}) gtk_box_pack_start(GTK_BOX(fbox), r, FALSE, FALSE, 0);
    GtkWidget* erow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    d.ENTRY = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(d.ENTRY), G_SCUSTOMBACKUPDIR.c_str());
    d.BROWSE = gtk_button_new_with_label(FNPLGLANGSTR("CFG_BTN_BROWSE", "Browse...").c_str());
    gtk_box_pack_start(GTK_BOX(erow), d.ENTRY, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(erow), d.BROWSE, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(fbox), erow, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 0);
    // 1 is the project folder and 2 the custom folder; any other value falls back to the global
    // folder.
    GtkWidget* radio = G_IBACKUPLOCATION == 1 ? project : G_IBACKUPLOCATION == 2 ? d.RADIOCUSTOM : global;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio), TRUE);

    GtkWidget* on_open = gtk_check_button_new_with_label(
        FNPLGLANGSTR("CFG_BACKUP_ON_OPEN_CHK", "Create project snapshot immediately when project is opened").c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(on_open), G_BBACKUPPROJONOPEN);
    GtkWidget* log = gtk_check_button_new_with_label(
        FNPLGLANGSTR("CFG_LOG_BACKUPS_CHK", "Write backup events to Log panel").c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(log), G_BLOGBACKUPS);
    gtk_box_pack_start(GTK_BOX(box), on_open, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), log, FALSE, FALSE, 0);

    // Connected only after the stored values are in place, so no callback runs while the dialog is
    // still being filled.
    g_signal_connect(d.INTERVAL, "changed", G_CALLBACK(CBONCFGINTERVALCHANGED), &d);
    for (GtkWidget* r : {global, project, d.RADIOCUSTOM})
        g_signal_connect(r, "toggled", G_CALLBACK(CBONCFGLOCATIONTOGGLED), &d);
    g_signal_connect(d.BROWSE, "clicked", G_CALLBACK(CBONCFGBROWSEDIRCLICKED), &d);
    gtk_widget_show_all(d.DIALOG);
    // As the initial values raised no callbacks, both are called by hand to set which fields are
    // enabled at the start.
    CBONCFGINTERVALCHANGED(GTK_COMBO_BOX(d.INTERVAL), &d);
    CBONCFGLOCATIONTOGGLED(nullptr, &d);

    if (gtk_dialog_run(GTK_DIALOG(d.DIALOG)) == GTK_RESPONSE_ACCEPT) {
        int e = gtk_combo_box_get_active(GTK_COMBO_BOX(d.INTERVAL));
        // The reverse of the index choice made when the combo was built. The spin button counts
        // only for Custom; its number is ignored for the fixed entries.
        G_IINTERVALMIN = e == 0   ? 0
                         : e == 1 ? 5
                         : e == 2 ? 10
                         : e == 3 ? 15
                                  : gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(d.SPIN));
        G_IMAXFILEVERSIONS = limit_value(gtk_combo_box_get_active(GTK_COMBO_BOX(files)));
        G_IMAXPROJVERSIONS = limit_value(gtk_combo_box_get_active(GTK_COMBO_BOX(projs)));
        G_IBACKUPLOCATION = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(project))         ? 1
                            : gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d.RADIOCUSTOM)) ? 2
                                                                                             : 0;
        // The folder text is stored even when another location is selected, so it is there again
        // when the dialog is next opened.
        G_SCUSTOMBACKUPDIR = FNPLGTRIMSPACES(gtk_entry_get_text(GTK_ENTRY(d.ENTRY)));
        G_BBACKUPPROJONOPEN = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(on_open));
        G_BLOGBACKUPS = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(log));
        // Without an ini path nothing is written and nothing is logged. The new values are already
        // in the G_ variables, so they apply in this session even when saving fails.
        if (!FNAUTOBACKUPGETCONFIGINIPATH().empty() && !FNAUTOBACKUPSAVESETTINGS())
            SUBBACKUPLOG(FNPLGLANGFMT1("LOG_SETTINGS_WRITE_ERR", "[AutoBackup] Could not write settings: %1",
                                       FNAUTOBACKUPGETCONFIGINIPATH()));
        // Needed for a changed interval to take effect now, whether or not the settings could be
        // saved.
        SUBAUTOBACKUPRESTARTTIMER();
    }
    gtk_widget_destroy(d.DIALOG);
}

void ZUNVAR_PLUGIN_CALL CBMENUBROWSEHISTORY(void*, int32_t) {
    if (G_PHOST) SUBSHOWAUTOBACKUPHISTORYDIALOG(false);
}
// The menu commands differ only in their flags. The second is set by the two file commands, the
// third by the project command, and this one sets neither because it covers both. The fourth
// separates the current file from all open files. The first is true for these commands and false
// for the run started by opening a project.
void ZUNVAR_PLUGIN_CALL CBMENUBACKUPNOW(void*, int32_t) { SUBRUNBACKUPCYCLE(true, false, false, false); }
void ZUNVAR_PLUGIN_CALL CBMENUBACKUPCURRENTFILENOW(void*, int32_t) { SUBRUNBACKUPCYCLE(true, true, false, true); }
void ZUNVAR_PLUGIN_CALL CBMENUBACKUPFILESNOW(void*, int32_t) { SUBRUNBACKUPCYCLE(true, true, false, false); }
void ZUNVAR_PLUGIN_CALL CBMENUBACKUPPROJECTNOW(void*, int32_t) { SUBRUNBACKUPCYCLE(true, false, true, false); }
void ZUNVAR_PLUGIN_CALL CBMENUCONFIGUREBACKUP(void*, int32_t) {
    if (G_PHOST) SUBSHOWAUTOBACKUPCONFIGDIALOG();
}

// Copies a killed program left half-done are never listed: they go when the plug-in starts and when
// a project (whose folder may hold the backup tree) opens.
void SUBBACKUPSWEEPLEFTOVERS() {
    if (int32_t removed = FNPLGREMOVELEFTOVERSNAPSHOTTEMPS(FNPLGRESOLVEACTIVEBACKUPROOTDIR(), G_IPLUGINSTARTTIME))
        SUBBACKUPLOG(FNBACKUPLEFTOVERSLINE(removed));
}

void ZUNVAR_PLUGIN_CALL CBONPROJECTEVENT(int32_t event_id, void*, int32_t, void*) {
    // The sweep runs for each opened project, even when snapshots on opening are switched off, and
    // comes before the snapshot so that it is finished when the new copy starts.
    if (event_id == PLUGIN_EVENT_PROJECT_OPENED) SUBBACKUPSWEEPLEFTOVERS();
    if (event_id == PLUGIN_EVENT_PROJECT_OPENED && G_BBACKUPPROJONOPEN) {
        SUBRUNBACKUPCYCLE(false, false, true, false);
    } else if (event_id == PLUGIN_EVENT_DIFF_CLOSED && FNHISTTAKEHIDDENFORDIFF() && G_PHOST) {
        SUBSHOWAUTOBACKUPHISTORYDIALOG(true);
    }
}

}  // namespace

extern "C" {

ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginGetInfo(TPLUGININFO* info) {
    return FNPLGFILLINFO(info, 5, "org.zunvar.tools.autobackup", "AutoBackup & Rotation", "1.0.1", "Zunvar Team",
                         "Automatic versioned backups of modified files and full project snapshots with configurable "
                         "rotation limits.");
}

ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginInit(TPLUGINHOSTAPI* host) {
    if (!host || host->APIVERSION != PLUGIN_API_VERSION) return 0;
    G_PHOST = host;
    // Shutdown leaves this flag set, so it has to be cleared in case the plug-in is started again
    // in the same process.
    G_BSHUTTINGDOWN = false;
    G_BBACKUPINPROGRESS = false;
    // Defaults come first, then the ini text on top, so a missing or unreadable file leaves the
    // defaults in force.
    SUBAUTOBACKUPRESETSETTINGS();
    std::string path = FNAUTOBACKUPGETCONFIGINIPATH(), text;
    if (!path.empty() && FNPLGREADFILE(path, text)) SUBAUTOBACKUPAPPLYSETTINGSTEXT(text);
    struct {
        const char* key;
        const char* label;
        TPLUGINMENUCALLBACK cb;
    } items[] = {
        {"MENU_BROWSE_HISTORY", "Browse Backup History...", CBMENUBROWSEHISTORY},
        {"MENU_BACKUP_NOW", "Backup Files & Project Now", CBMENUBACKUPNOW},
        {"MENU_BACKUP_CURRENT_FILE", "Backup Current File Now", CBMENUBACKUPCURRENTFILENOW},
        {"MENU_BACKUP_FILES", "Backup Open Files Now", CBMENUBACKUPFILESNOW},
        {"MENU_BACKUP_PROJECT", "Backup Project Snapshot Now", CBMENUBACKUPPROJECTNOW},
        {"MENU_CONFIGURE", "AutoBackup Settings...", CBMENUCONFIGUREBACKUP},
    };
    for (const auto& it : items)
        host->ADDMENUITEM(host->PLUGINHANDLE, PLUGIN_MENU_TOOLS_PLUGINS, FNPLGLANGSTR(it.key, it.label).c_str(),
                          nullptr, it.cb, nullptr);
    // One callback serves both events and tells them apart by event_id. Shutdown has to remove
    // both hooks with the same callback.
    host->REGISTEREVENTHOOK(host->PLUGINHANDLE, PLUGIN_EVENT_PROJECT_OPENED, CBONPROJECTEVENT, nullptr);
    host->REGISTEREVENTHOOK(host->PLUGINHANDLE, PLUGIN_EVENT_DIFF_CLOSED, CBONPROJECTEVENT, nullptr);
    // g_get_real_time counts microseconds, so the factor 1000 gives nanoseconds since 1970: one
    // second is 1,000,000 there and 1,000,000,000 here. It is set before the sweep, which passes
    // it on.
    G_IPLUGINSTARTTIME = (int64_t)g_get_real_time() * 1000;
    SUBBACKUPSWEEPLEFTOVERS();
    // Comes last, when the interval has been read from the settings and the sweep is over.
    SUBAUTOBACKUPRESTARTTIMER();
    return 1;
}

// The order matters. The flag is raised first, then the dialog and the timer go, so that neither
// can start new work before the worker is joined. The hooks are removed while the host pointer is
// still valid, and the hashes are freed last, when no worker is running any more.
ZUNVAR_PLUGIN_EXPORT void ZUNVAR_PLUGIN_CALL subZunvarPluginShutdown(void) {
    G_BSHUTTINGDOWN = true;
    SUBHISTFREEDIALOG();
    SUBBACKUPSTOPTIMER();
    SUBBACKUPJOINWORKER();
    if (G_PHOST) {
        G_PHOST->UNREGISTEREVENTHOOK(G_PHOST->PLUGINHANDLE, PLUGIN_EVENT_PROJECT_OPENED, CBONPROJECTEVENT);
        G_PHOST->UNREGISTEREVENTHOOK(G_PHOST->PLUGINHANDLE, PLUGIN_EVENT_DIFF_CLOSED, CBONPROJECTEVENT);
    }
    G_PHOST = nullptr;
    SUBBACKUPFREEHASHES();
}

// The host's way to the same dialog as the "AutoBackup Settings..." menu item; it does nothing
// outside the time between Init and Shutdown.
ZUNVAR_PLUGIN_EXPORT void ZUNVAR_PLUGIN_CALL subZunvarPluginConfigure(void) {
    if (G_PHOST) SUBSHOWAUTOBACKUPCONFIGDIALOG();
}

}  // extern "C"
