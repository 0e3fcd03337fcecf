// Auto-save plug-in: saves modified tabs that have a file, periodically and on request.
#include <glib.h>
#include <gtk/gtk.h>

#include <cstring>
#include <string>

#include "plugins/common/plugin_common.h"
#include "plugins/keeper_addon/keeper_settings.h"

namespace {

// Time of the last typed character in seconds; 0 means none since start, and the idle rule is then
// skipped.
double G_DLASTTYPINGTIME = 0;
// GLib source id of the running timer, 0 when there is none. It must return to 0 after removal,
// since the id is then no longer valid.
guint G_UTIMERID = 0;
// Dialogs inside a save run the main loop, where the timer may fire again.
bool g_pass_running = false;

// Wall-clock time, which can be set back, so a difference between two readings may be negative.
double now_seconds() { return (double)g_get_real_time() / 1e6; }

void log_text(const std::string& text) {
    if (G_PHOST && G_PHOST->LOGMESSAGE) G_PHOST->LOGMESSAGE(text.c_str());
}

// Calls the slot twice: with null and size 0 to learn the length, then with a buffer that has room
// for the final NUL. A length of 5 gives a 6-byte buffer. The result is cut at the first NUL, in
// case the second call wrote less.
std::string fetch_text(int32_t (*slot)(char*, int32_t)) {
    int32_t n = slot(nullptr, 0);
    if (n <= 0) return "";
    std::string buf((size_t)n + 1, '\0');
    slot(buf.data(), n + 1);
    buf.resize(strlen(buf.c_str()));
    return buf;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Needs a non-null G_PHOST, which the calling pass has checked. Both sides go through
// FNNORMALIZEPATHLOW before they are compared. With the folder "/work/app/", the item "src/main.c"
// becomes "/work/app/src/main.c".
bool is_project_file(const std::string& path) {
    if (!G_PHOST->ISPROJECTLOADED()) return false;
    std::string dir = fetch_text(G_PHOST->GETPROJECTDIR);
    if (dir.empty()) return false;
    std::string d = FNNORMALIZEPATHLOW(dir);
    if (d.empty() || d.back() != '/') d += "/";
    std::string p = FNNORMALIZEPATHLOW(path);
    for (int32_t i = 0, n = G_PHOST->GETPROJECTITEMCOUNT(); i < n; ++i) {
        char buf[1024];
        int32_t kind = 0;
        if (!G_PHOST->GETPROJECTITEMINFO(i, buf, sizeof buf, &kind)) continue;
        std::string q = FNNORMALIZEPATHLOW(buf);
        // An item counts as absolute when it starts with a slash or has a colon as its second
        // character, as in "c:/x"; only other items get the project folder in front.
        if (!(q.size() > 0 && q[0] == '/') && !(q.size() > 1 && q[1] == ':')) q = d + q;
        if (q == p) return true;
    }
    return false;
}

// A forced pass ignores the typing pause and reports its saves whatever G_BLOGONSAVE says. A pass
// that starts while another is running returns at once.
void SUBPERFORMAUTOSAVEPASS(bool forced) {
    if (!G_PHOST || g_pass_running) return;
    if (!forced && G_IIDLEDELAYSEC >= 1 && G_DLASTTYPINGTIME > 0) {
        double dt = now_seconds() - G_DLASTTYPINGTIME;
        // With a delay of 3, a key typed 1.5 seconds ago ends this pass, and the next tick tries
        // again. A negative difference, after the clock was set back, does not hold up saving.
        if (dt >= 0 && dt < G_IIDLEDELAYSEC) return;
    }
    int32_t n = G_PHOST->GETTABCOUNT();
    if (n <= 0) return;
    // From here to the reset below there must be no early return, or later passes would all be
    // refused.
    g_pass_running = true;
    int saved = 0;
    // G_PHOST is tested on each round because a save can run the main loop, and a shutdown there
    // sets it to null.
    for (int32_t t = 0; t < n && G_PHOST; ++t) {
        if (!G_PHOST->ISTABMODIFIED(t)) continue;
        char buf[1024];
        // A tab that yields no path, or a blank one, has no file to save to and stays modified.
        if (G_PHOST->GETTABFILEPATH(t, buf, sizeof buf) == 0) continue;
        std::string path = trim(buf);
        if (path.empty()) continue;
        if (G_BONLYPROJECTFILES && !is_project_file(path)) continue;
        if (G_PHOST->SAVETAB(t, 0)) ++saved;
    }
    g_pass_running = false;
    if (saved > 0 && (forced || G_BLOGONSAVE))
        log_text(FNPLGLANGFMT1("LOG_SAVED_FILES", "[AutoSave] Saved modified file(s): %1", std::to_string(saved)));
}

// Keeps the timer alive even when the pass did nothing; only SUBAUTOSAVERESTARTTIMER or shutdown
// removes it.
gboolean CBAUTOSAVETIMERTICK(gpointer) {
    if (G_PHOST && G_BENABLED) SUBPERFORMAUTOSAVEPASS(false);
    return G_SOURCE_CONTINUE;
}

// Call this after each change to G_BENABLED or G_IINTERVALSEC. The old source goes first, so two
// timers never run together. An interval below 5 becomes 30, not 5: 4 gives 30, while 5 stays 5.
void SUBAUTOSAVERESTARTTIMER() {
    if (G_UTIMERID) g_source_remove(G_UTIMERID);
    G_UTIMERID = 0;
    if (G_BENABLED && G_PHOST)
        G_UTIMERID = g_timeout_add_seconds((guint)(G_IINTERVALSEC < 5 ? 30 : G_IINTERVALSEC), CBAUTOSAVETIMERTICK,
                                           nullptr);
}

// A failed write is only logged, and the settings in memory stay in force. Without a configuration
// path nothing is written or logged.
void SUBAUTOSAVESAVECONFIG() {
    std::string path = FNAUTOSAVEGETCONFIGINIPATH();
    if (!path.empty() && !FNPLGWRITEFILEATOMIC(path, FNAUTOSAVESETTINGSTEXT()))
        log_text(FNPLGLANGFMT1("LOG_SETTINGS_WRITE_ERR", "[AutoSave] Could not write settings: %1", path));
}

// Only notes the time; the pass compares it with the idle delay later, so typing itself never
// triggers a save.
void ZUNVAR_PLUGIN_CALL CBONEDITORCHARADDED(int32_t event_id, void*, int32_t, void*) {
    if (event_id == PLUGIN_EVENT_CHAR_ADDED) G_DLASTTYPINGTIME = now_seconds();
}

// Returns the spin button so the caller can read it after the dialog ran. GTK holds the value
// within lo and hi, so an interval of 2 would show as 5.
GtkWidget* spin_row(GtkWidget* box, const char* key, const char* text, int lo, int hi, int step, int value) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* label = gtk_label_new(FNPLGLANGSTR(key, text).c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    GtkWidget* spin = gtk_spin_button_new_with_range(lo, hi, step);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    gtk_box_pack_start(GTK_BOX(row), spin, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    return spin;
}

GtkWidget* check(GtkWidget* box, const char* key, const char* text, bool on) {
    GtkWidget* c = gtk_check_button_new_with_label(FNPLGLANGSTR(key, text).c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c), on);
    gtk_box_pack_start(GTK_BOX(box), c, FALSE, FALSE, 0);
    return c;
}

// Needs a non-null G_PHOST. The globals change only after OK, so a timer tick while the dialog is
// open still uses the old settings, and any other response leaves them as they were.
void SUBSHOWAUTOSAVECONFIGDIALOG() {
    GtkWidget* main = G_PHOST->GETMAINWINDOW();
    GtkWidget* dlg = gtk_dialog_new_with_buttons(
        FNPLGLANGSTR("CFG_DLG_TITLE", "AutoSave Settings").c_str(), main ? GTK_WINDOW(main) : nullptr,
        (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        FNPLGLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
        FNPLGLANGSTR("COMMON_OK", "OK").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dlg))), box, TRUE, TRUE, 0);
    GtkWidget* enable = check(box, "CFG_ENABLE_CHK", "Enable automatic file saving", G_BENABLED);
    GtkWidget* interval =
        spin_row(box, "CFG_INTERVAL_LBL", "Auto-save interval (seconds):", 5, 3600, 5, G_IINTERVALSEC);
    GtkWidget* idle =
        spin_row(box, "CFG_IDLE_DELAY_LBL", "Pause after typing before saving (seconds):", 0, 60, 1, G_IIDLEDELAYSEC);
    GtkWidget* only = check(box, "CFG_ONLY_PROJECT_CHK", "Save only files belonging to the active project",
                            G_BONLYPROJECTFILES);
    GtkWidget* log = check(box, "CFG_LOG_ON_SAVE_CHK", "Write message to Log panel when auto-saving", G_BLOGONSAVE);
    gtk_widget_show_all(dlg);
    if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
        // The widgets must be read before gtk_widget_destroy below. The timer is restarted last
        // because it uses the new values.
        G_BENABLED = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(enable));
        G_IINTERVALSEC = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(interval));
        G_IIDLEDELAYSEC = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(idle));
        G_BONLYPROJECTFILES = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(only));
        G_BLOGONSAVE = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(log));
        SUBAUTOSAVESAVECONFIG();
        SUBAUTOSAVERESTARTTIMER();
    }
    gtk_widget_destroy(dlg);
}

// Works with automatic saving switched off too, since only the timer tick looks at G_BENABLED.
void ZUNVAR_PLUGIN_CALL CBMENUSAVENOW(void*, int32_t) {
    if (G_PHOST) SUBPERFORMAUTOSAVEPASS(true);
}

// Writes the new state to the settings file at once, so it holds for the next start as well.
void ZUNVAR_PLUGIN_CALL CBMENUTOGGLEAUTOSAVE(void*, int32_t) {
    if (!G_PHOST) return;
    G_BENABLED = !G_BENABLED;
    SUBAUTOSAVESAVECONFIG();
    SUBAUTOSAVERESTARTTIMER();
    if (G_BENABLED)
        log_text(FNPLGLANGFMT1("LOG_ENABLED_FMT", "[AutoSave] Enabled (every %1 sec).", std::to_string(G_IINTERVALSEC)));
    else
        log_text(FNPLGLANGSTR("LOG_DISABLED", "[AutoSave] Disabled."));
}

void ZUNVAR_PLUGIN_CALL CBMENUCONFIGUREAUTOSAVE(void*, int32_t) {
    if (G_PHOST) SUBSHOWAUTOSAVECONFIGDIALOG();
}

}  // namespace

extern "C" {

ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginGetInfo(TPLUGININFO* info) {
    return FNPLGFILLINFO(info, 3, "org.zunvar.tools.autosave", "AutoSave", "1.0.0", "Zunvar Team",
                         "Automatically saves modified files at configurable intervals while respecting typing pauses.");
}

// Returns 0 for a null host or another API version before any state is touched. The globals are
// reset first, so a repeated start keeps nothing from the last one, and keys absent from the file
// keep their defaults. The timer comes last because it needs the host and the loaded interval.
ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginInit(TPLUGINHOSTAPI* host) {
    if (!host || host->APIVERSION != PLUGIN_API_VERSION) return 0;
    G_PHOST = host;
    SUBAUTOSAVERESETSETTINGS();
    G_DLASTTYPINGTIME = 0;
    g_pass_running = false;
    std::string path = FNAUTOSAVEGETCONFIGINIPATH(), text;
    if (!path.empty() && FNPLGREADFILE(path, text)) SUBAUTOSAVEAPPLYSETTINGSTEXT(text);
    struct {
        const char* key;
        const char* label;
        TPLUGINMENUCALLBACK cb;
    } items[] = {
        {"MENU_TOGGLE", "Toggle AutoSave On / Off", CBMENUTOGGLEAUTOSAVE},
        {"MENU_SAVE_NOW", "AutoSave Modified Files Now", CBMENUSAVENOW},
        {"MENU_CONFIGURE", "AutoSave Settings...", CBMENUCONFIGUREAUTOSAVE},
    };
    // The label text is a temporary that lives only until ADDMENUITEM returns.
    for (const auto& it : items)
        host->ADDMENUITEM(host->PLUGINHANDLE, PLUGIN_MENU_TOOLS_PLUGINS, FNPLGLANGSTR(it.key, it.label).c_str(),
                          nullptr, it.cb, nullptr);
    host->REGISTEREVENTHOOK(host->PLUGINHANDLE, PLUGIN_EVENT_CHAR_ADDED, CBONEDITORCHARADDED, nullptr);
    SUBAUTOSAVERESTARTTIMER();
    return 1;
}

// The host pointer is cleared last because removing the hook needs it. Once it is null, the menu
// callbacks and the configure entry do nothing.
ZUNVAR_PLUGIN_EXPORT void ZUNVAR_PLUGIN_CALL subZunvarPluginShutdown(void) {
    if (G_UTIMERID) g_source_remove(G_UTIMERID);
    G_UTIMERID = 0;
    if (G_PHOST) G_PHOST->UNREGISTEREVENTHOOK(G_PHOST->PLUGINHANDLE, PLUGIN_EVENT_CHAR_ADDED, CBONEDITORCHARADDED);
    G_PHOST = nullptr;
}

ZUNVAR_PLUGIN_EXPORT void ZUNVAR_PLUGIN_CALL subZunvarPluginConfigure(void) {
    if (G_PHOST) SUBSHOWAUTOSAVECONFIGDIALOG();
}

}  // extern "C"
