// Task list plug-in: TODO / FIXME comments of the project's files or the open tabs on a bottom page.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "plugins/common/plugin_common.h"
#include "plugins/tasks_addon/tasks_page.h"
#include "plugins/tasks_addon/todo_scan.h"

std::string G_SMARKERSCSV = kTodoDefaultMarkers;
bool G_BCASESENSITIVE = false;
// Shared with the page: the scans here fill ITEMS, and the page reads ITEMS for its rows and
// MARKERS for its filter choices.
TTODOSCAN G_TTODOSCAN;

namespace {

// These events rescan at once, with or without a project; the tab events further down are batched
// instead.
const int32_t kEvents[] = {PLUGIN_EVENT_PROJECT_OPENED, PLUGIN_EVENT_PROJECT_CLOSED, PLUGIN_EVENT_FILE_SAVED};

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

std::string tab_path(int32_t tab) { return FNPLGGETTABFIELD(G_PHOST->GETTABFILEPATH, tab, 1024); }
std::string tab_title(int32_t tab) { return FNPLGGETTABFIELD(G_PHOST->GETTABTITLE, tab, 256); }

std::string project_dir() {
    int32_t n = G_PHOST->GETPROJECTDIR(nullptr, 0);
    if (n <= 0) return "";
    // The first call only asks for the size. One spare byte leaves room for a terminator, and
    // cutting at the first NUL gives the right length whether or not the host counted it.
    std::string buf((size_t)n + 1, '\0');
    G_PHOST->GETPROJECTDIR(buf.data(), n + 1);
    buf.resize(strlen(buf.c_str()));
    return FNPLGTONATIVEPATH(trim(buf));
}

int32_t tab_showing(const std::string& path) {
    for (int32_t t = 0, n = G_PHOST->GETTABCOUNT(); t < n; ++t)
        if (FNPLGSAMEPATH(tab_path(t), path)) return t;
    return -1;
}

// The regular-file test comes before the read, so a directory or a pipe listed in the project is
// not opened; reading a pipe could block the UI.
bool read_regular_file(const std::string& path, std::string& out) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && FNPLGREADFILE(path, out);
}

void scan_project() {
    std::string dir = project_dir();
    for (int32_t i = 0, n = G_PHOST->GETPROJECTITEMCOUNT(); i < n; ++i) {
        char buf[1024] = {0};
        int32_t kind = 0;
        if (!G_PHOST->GETPROJECTITEMINFO(i, buf, sizeof buf, &kind)) continue;
        std::string label = trim(buf);
        if (label.empty()) continue;
        std::string full = FNTODOISABSOLUTEPATH(label) ? FNPLGTONATIVEPATH(label) : FNPLGJOINPATH(dir, label);
        std::string text;
        // An item that is open in a tab is scanned from the tab's text rather than from disk, so
        // the line numbers fit what the editor shows. An unreadable file counts as empty and adds
        // nothing.
        int32_t tab = tab_showing(full);
        if (tab >= 0)
            text = FNPLGGETTABTEXT(tab);
        else if (!read_regular_file(full, text))
            text.clear();
        if (!text.empty()) SUBTODOSCANSOURCETEXT(G_TTODOSCAN, text, label, full, tab);
    }
}

void scan_open_tabs() {
    for (int32_t t = 0, n = G_PHOST->GETTABCOUNT(); t < n; ++t) {
        std::string text = FNPLGGETTABTEXT(t);
        if (text.empty()) continue;
        std::string path = FNPLGTONATIVEPATH(trim(tab_path(t)));
        // A tab without a path is labelled by its title. Its items keep an empty path, so a later
        // jump has to find the tab by the index t.
        SUBTODOSCANSOURCETEXT(G_TTODOSCAN, text, FNTODOTABLABEL(path, path.empty() ? tab_title(t) : ""), path, t);
    }
}

// Must run after each change of G_SMARKERSCSV: the scan and the filter combo use the parsed list,
// not the text.
void SUBTODOPARSEMARKERSLIST() { G_TTODOSCAN.MARKERS = FNTODOPARSEMARKERS(G_SMARKERSCSV); }

void SUBTODOAPPLYSETTINGSTEXT(const std::string& text) {
    for (const auto& [key, value] : FNPLGPARSESETTINGS(text)) {
        // An empty Markers value matches neither branch and so keeps the current markers.
        if (key == "markers" && !value.empty())
            G_SMARKERSCSV = value;
        else if (key == "casesensitive")
            G_BCASESENSITIVE = FNPLGBOOLONFORM(value);
    }
}

std::string FNTODOGETCONFIGINIPATH() { return FNAUTOBACKUPGETCONFIGINIPATH(); }

// Without a project the list shows the open tabs: tabs opened or closed (also those of the start-up,
// opened after Init) change it. One rescan once the loop is idle serves a whole batch of them.
const int32_t kTabEvents[] = {PLUGIN_EVENT_FILE_OPENED, PLUGIN_EVENT_FILE_CLOSED};
guint G_UTABRESCANIDLE = 0;

gboolean FNIDLETODOTABRESCAN(gpointer) {
    // Cleared first, because the source ends with this call: a tab event during the rescan can
    // queue a new one, and the shutdown won't remove a source that is already gone.
    G_UTABRESCANIDLE = 0;
    // The state is tested again here, since a project may have been opened between the tab event
    // and the idle call.
    if (G_PHOST && !G_PHOST->ISPROJECTLOADED()) SUBTODOREFRESHALL();
    return G_SOURCE_REMOVE;
}

void ZUNVAR_PLUGIN_CALL CBTODOONIDEEVENT(int32_t event_id, void*, int32_t, void*) {
    if (std::find(std::begin(kEvents), std::end(kEvents), event_id) != std::end(kEvents)) SUBTODOREFRESHALL();
}

void ZUNVAR_PLUGIN_CALL CBTODOONTABEVENT(int32_t, void*, int32_t, void*) {
    // A non-zero id means a rescan is already waiting, so ten tabs opened in a row queue one
    // rescan, not ten.
    if (G_PHOST && G_UTABRESCANIDLE == 0) G_UTABRESCANIDLE = g_idle_add(FNIDLETODOTABRESCAN, nullptr);
}

void ZUNVAR_PLUGIN_CALL CBTODOMENUREFRESH(void*, int32_t) { SUBTODOREFRESHALL(); }
void ZUNVAR_PLUGIN_CALL CBTODOMENUCONFIGURE(void*, int32_t) {
    if (G_PHOST) SUBSHOWTODOCONFIGDIALOG();
}

}  // namespace

void SUBTODOCLEARITEMS() { G_TTODOSCAN.ITEMS.clear(); }

// Rebuilds the items from nothing, then the rows from the items. Without a host the items are
// dropped but the rows are left alone.
void SUBTODOREFRESHALL() {
    SUBTODOCLEARITEMS();
    if (!G_PHOST) return;
    G_TTODOSCAN.CASESENSITIVE = G_BCASESENSITIVE;
    if (G_PHOST->ISPROJECTLOADED())
        scan_project();
    else
        scan_open_tabs();
    SUBTODOPOPULATETREESTORE();
}

void SUBTODOAPPLYDIALOGSETTINGS(const std::string& markers, bool case_sensitive) {
    std::string m = trim(markers);
    G_SMARKERSCSV = m.empty() ? kTodoDefaultMarkers : m;
    G_BCASESENSITIVE = case_sensitive;
    // The order matters: the combo is rebuilt from the parsed markers, and the refresh comes last
    // so that it scans with the new markers and filters by the combo's new choice.
    SUBTODOPARSEMARKERSLIST();
    std::string path = FNTODOGETCONFIGINIPATH();
    // An unwritable file keeps the old one whole; the change still holds for this session.
    if (!path.empty())
        FNPLGWRITEFILEATOMIC(path, std::string("[Settings]\nMarkers=") + G_SMARKERSCSV +
                                       "\nCaseSensitive=" + (G_BCASESENSITIVE ? "1" : "0") + "\n");
    SUBTODOREBUILDFILTERCOMBO();
    SUBTODOREFRESHALL();
}

extern "C" {

ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginGetInfo(TPLUGININFO* info) {
    return FNPLGFILLINFO(info, 7, "org.zunvar.tools.todo", "TODO / FIXME Parser", "1.0.0", "Zunvar Team",
                         "Scans project files or open tabs for TODO, FIXME and custom comment markers with quick "
                         "navigation.");
}

ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginInit(TPLUGINHOSTAPI* host) {
    if (!host || host->APIVERSION != PLUGIN_API_VERSION) return 0;
    G_PHOST = host;
    // Back to the defaults before the file is read, so a second Init in the same process doesn't
    // inherit values that the file doesn't mention.
    G_SMARKERSCSV = kTodoDefaultMarkers;
    G_BCASESENSITIVE = false;
    std::string path = FNTODOGETCONFIGINIPATH(), text;
    if (!path.empty() && FNPLGREADFILE(path, text)) SUBTODOAPPLYSETTINGSTEXT(text);
    // The markers are parsed before the page is built, because building it fills the filter combo
    // from them.
    SUBTODOPARSEMARKERSLIST();
    SUBTODOBUILDPAGE();
    host->ADDMENUITEM(host->PLUGINHANDLE, PLUGIN_MENU_TOOLS_PLUGINS,
                      FNPLGLANGSTR("MENU_REFRESH", "Refresh TODO / FIXME List").c_str(), nullptr, CBTODOMENUREFRESH,
                      nullptr);
    host->ADDMENUITEM(host->PLUGINHANDLE, PLUGIN_MENU_TOOLS_PLUGINS,
                      FNPLGLANGSTR("MENU_CONFIGURE", "TODO / FIXME Settings...").c_str(), nullptr,
                      CBTODOMENUCONFIGURE, nullptr);
    for (int32_t id : kEvents) host->REGISTEREVENTHOOK(host->PLUGINHANDLE, id, CBTODOONIDEEVENT, nullptr);
    for (int32_t id : kTabEvents) host->REGISTEREVENTHOOK(host->PLUGINHANDLE, id, CBTODOONTABEVENT, nullptr);
    SUBTODOREFRESHALL();
    return 1;
}

ZUNVAR_PLUGIN_EXPORT void ZUNVAR_PLUGIN_CALL subZunvarPluginShutdown(void) {
    if (G_PHOST) {
        // Unhooking and removing the page both go through the host, so G_PHOST is cleared only
        // after them. From then on the callbacks that test it do nothing.
        for (int32_t id : kEvents) G_PHOST->UNREGISTEREVENTHOOK(G_PHOST->PLUGINHANDLE, id, CBTODOONIDEEVENT);
        for (int32_t id : kTabEvents) G_PHOST->UNREGISTEREVENTHOOK(G_PHOST->PLUGINHANDLE, id, CBTODOONTABEVENT);
        SUBTODOREMOVEPAGE();
        G_PHOST = nullptr;
    }
    // A rescan still waiting must not run after the shutdown, so it is taken out of the loop.
    if (G_UTABRESCANIDLE != 0) g_source_remove(G_UTABRESCANIDLE);
    G_UTABRESCANIDLE = 0;
    SUBTODOFORGETPAGE();
    SUBTODOCLEARITEMS();
    G_TTODOSCAN.MARKERS.clear();
}

ZUNVAR_PLUGIN_EXPORT void ZUNVAR_PLUGIN_CALL subZunvarPluginConfigure(void) {
    if (G_PHOST) SUBSHOWTODOCONFIGDIALOG();
}

}  // extern "C"
