// The welcome page shown while no tab is open: start actions, recent projects and files, and a few
// key bindings. Only the three lists are rebuilt; the page lives as long as the editor area.
#include <string>

#include "editor/gui_editor.h"
#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

namespace {

// Caps the rows built on the page, not what is stored. With 9 stored projects, fill_recent builds
// rows for indices 0 to 5 and leaves the other three out.
constexpr intptr_t kRecentProjectsShown = 6;
constexpr intptr_t kRecentFilesShown = 8;

// The widget name is the handle a GTK style sheet selects by (#name), so renaming one here drops
// whatever styling is attached to it.
GtkWidget* named_label(const std::string& text, const char* name, GtkAlign align) {
    GtkWidget* l = gtk_label_new(text.c_str());
    gtk_widget_set_name(l, name);
    gtk_widget_set_halign(l, align);
    return l;
}

// Cleared with the widget, so "still there" is a null test.
void keep_weak(GtkWidget*& field, GtkWidget* w) {
    // The field is taken by reference because its own address is registered with GObject, which
    // writes null there when the widget goes away. It must therefore be storage that outlives the
    // widget, such as a member of G_TIDE, and not a local variable.
    field = w;
    g_object_add_weak_pointer(G_OBJECT(w), (gpointer*)&field);
}

// The heading is packed as the first child and the caller adds its content below it. Lists that
// get rebuilt need a container of their own inside the section, since clearing the section itself
// would destroy the heading too.
GtkWidget* section(const std::string& heading, int spacing) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, spacing);
    gtk_box_pack_start(GTK_BOX(box), named_label(heading, "fb_welcome_section_hdr", GTK_ALIGN_START), FALSE, FALSE,
                       4);
    return box;
}

// The button carries a position in the recent list, not a path, and the path is looked up at click
// time. The page has to be rebuilt after the list changes, or a click opens whatever now sits at
// that position.
void CBONWELCOMERECENTPROJECTCLICKED(GtkButton*, gpointer index) {
    intptr_t i = GPOINTER_TO_INT(index);
    // Guards against a list that has shrunk since the button was built: index 5 with a count of 3
    // does nothing.
    if (i < 0 || i >= G_TIDE.RECENTPROJECTCOUNT) return;
    // Opening may refresh the page and destroy this button: nothing of it is touched afterwards.
    std::string path = G_TIDE.RECENTPROJECTS[(size_t)i];
    SUBOPENPROJECTBYPATH(path);
}

void CBONWELCOMERECENTFILECLICKED(GtkButton*, gpointer index) {
    intptr_t i = GPOINTER_TO_INT(index);
    if (i < 0 || i >= G_TIDE.RECENTFILECOUNT) return;
    // Takes a copy, so the path stays the same even if opening the file reorders or rewrites the
    // recent list.
    std::string path = G_TIDE.RECENTFILES[(size_t)i];
    SUBOPENFILEBYPATH(path);
}

// Rebuilds one recent list from scratch. The handler must have the "clicked" signature and read
// its user data as an index into the same list that is passed here.
void fill_recent(GtkWidget* box, const std::string* list, intptr_t count, intptr_t shown, const char* icon,
                 GCallback handler, const std::string& none) {
    // The field behind the box is null before the page is built and after it is destroyed, so a
    // refresh at either time does nothing.
    if (!box) return;
    SUBCLEARWELCOMEBOXCHILDREN(box);
    // With an empty list the placeholder is the only child, because the loop below then runs zero
    // times.
    if (count <= 0) {
        gtk_box_pack_start(GTK_BOX(box), named_label(none, "fb_welcome_muted", GTK_ALIGN_START), FALSE, FALSE, 2);
    }
    for (intptr_t i = 0; i < count && i < shown; ++i)
        gtk_box_pack_start(GTK_BOX(box), FNCREATEWELCOMERECENTBUTTON(icon, list[i], handler, i), FALSE, FALSE, 0);
    // New GTK 3 widgets start hidden, so rows added to a page already on screen would not appear
    // without this.
    gtk_widget_show_all(box);
}

}  // namespace

// Builds a row of icon, label and optional key binding. The one command id serves twice: to look
// up the binding shown and as the user data that tells CBONCOMMANDACTION what to run.
GtkWidget* FNCREATEWELCOMEACTIONBUTTON(const std::string& icon, const std::string& label, intptr_t command,
                                       GtkSizeGroup* group) {
    GtkWidget* btn = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(btn), GTK_RELIEF_NONE);
    gtk_widget_set_focus_on_click(btn, FALSE);
    gtk_widget_set_name(btn, "fb_welcome_action_btn");
    gtk_widget_set_halign(btn, GTK_ALIGN_START);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_box_pack_start(GTK_BOX(row), FNLOADNAMEDICONWIDGET(icon, 16), FALSE, FALSE, 0);
    GtkWidget* text = gtk_label_new(label.c_str());
    gtk_widget_set_halign(text, GTK_ALIGN_START);
    // The size group can make the label wider than its text, and the default alignment would
    // centre the text in that extra width.
    gtk_label_set_xalign(GTK_LABEL(text), 0.0f);
    // Gives the labels in the group the width of the widest one, so the key bindings after them
    // line up in a column. A null group just leaves the label at its natural width.
    if (group) gtk_size_group_add_widget(group, text);
    gtk_box_pack_start(GTK_BOX(row), text, FALSE, FALSE, 0);
    std::string accel = FNSHORTCUTSGETACCELBYCMDID((int64_t)command);
    if (!accel.empty()) {
        GtkWidget* cap = named_label(accel, "fb_welcome_keycap", GTK_ALIGN_END);
        gtk_widget_set_margin_start(cap, 6);
        gtk_box_pack_start(GTK_BOX(row), cap, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(btn), row);
    // The id travels inside the pointer as an int, with nothing allocated or freed, so command ids
    // must fit in an int.
    g_signal_connect(btn, "clicked", G_CALLBACK(CBONCOMMANDACTION), GINT_TO_POINTER((int)command));
    return btn;
}

// Shows file name and directory as separate labels, with the full path in the tooltip. The index
// is handed to the handler unchanged, so it must be the entry's position in the full list.
GtkWidget* FNCREATEWELCOMERECENTBUTTON(const std::string& icon, const std::string& path, GCallback handler,
                                       intptr_t index) {
    GtkWidget* btn = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(btn), GTK_RELIEF_NONE);
    gtk_widget_set_focus_on_click(btn, FALSE);
    gtk_widget_set_name(btn, "fb_welcome_recent_btn");
    gtk_widget_set_halign(btn, GTK_ALIGN_START);
    gtk_widget_set_tooltip_text(btn, path.c_str());
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_pack_start(GTK_BOX(row), FNLOADNAMEDICONWIDGET(icon, 16), FALSE, FALSE, 0);
    GtkWidget* name = named_label(FNEXTRACTFILENAME(path), "fb_welcome_recent_name", GTK_ALIGN_START);
    gtk_label_set_xalign(GTK_LABEL(name), 0.0f);
    gtk_box_pack_start(GTK_BOX(row), name, FALSE, FALSE, 0);
    GtkWidget* dir = named_label(FNEXTRACTDIR(path), "fb_welcome_recent_dir", GTK_ALIGN_START);
    gtk_label_set_xalign(GTK_LABEL(dir), 0.0f);
    gtk_box_pack_start(GTK_BOX(row), dir, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(btn), row);
    g_signal_connect(btn, "clicked", handler, GINT_TO_POINTER((int)index));
    return btn;
}

// Adds one row to the grid without showing it; the caller shows the whole grid once its rows are
// in.
void SUBAPPENDWELCOMESHORTCUTROW(GtkWidget* grid, int row, const std::string& label, intptr_t command) {
    std::string accel = FNSHORTCUTSGETACCELBYCMDID((int64_t)command);
    gtk_grid_attach(GTK_GRID(grid), named_label(label, "fb_welcome_hint_text", GTK_ALIGN_START), 0, row, 1, 1);
    // A command without a binding gets a dash, so its row still has something in the second
    // column.
    gtk_grid_attach(GTK_GRID(grid), named_label(accel.empty() ? "-" : accel, "fb_welcome_keycap", GTK_ALIGN_END), 1,
                    row, 1, 1);
}

// Destroys the children but keeps the container, so pointers to the container stay valid. It works
// for boxes and grids alike.
void SUBCLEARWELCOMEBOXCHILDREN(GtkWidget* container) {
    if (!container) return;
    // The returned list is a separate copy, so destroying a child, which also removes it from the
    // container, does not disturb the loop. Only the list nodes are left to free.
    GList* children = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* l = children; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(children);
}

// Reads the recent lists, the translations and the key bindings afresh on each call, so changes to
// them reach the three lists here. It can be called whether or not the page exists.
void SUBREFRESHWELCOMEPAGE() {
    fill_recent(G_TIDE.WELCOMERECENTPROJECTSBOX, G_TIDE.RECENTPROJECTS.data(), G_TIDE.RECENTPROJECTCOUNT,
                kRecentProjectsShown, "folder-open", G_CALLBACK(CBONWELCOMERECENTPROJECTCLICKED),
                FNLANGSTR("WELCOME_NO_RECENT_PROJECTS", "No recent projects"));
    fill_recent(G_TIDE.WELCOMERECENTFILESBOX, G_TIDE.RECENTFILES.data(), G_TIDE.RECENTFILECOUNT, kRecentFilesShown,
                "text-x-generic", G_CALLBACK(CBONWELCOMERECENTFILECLICKED),
                FNLANGSTR("WELCOME_NO_RECENT_FILES", "No recent files"));
    GtkWidget* grid = G_TIDE.WELCOMESHORTCUTSGRID;
    // Skips only the key bindings; the two recent lists above check their own boxes.
    if (!grid) return;
    SUBCLEARWELCOMEBOXCHILDREN(grid);
    struct THINT {
        const char* KEY;
        const char* TEXT;
        intptr_t COMMAND;
    };
    // The table holds translation keys and not translated text, because it is built once while
    // FNLANGSTR is asked again on each refresh.
    static const THINT hints[] = {{"SC_ACT_FIND", "Find...", 207},
                                  {"SC_ACT_GOTO_DEF", "Go to Definition", 233},
                                  {"SC_ACT_COMPILE_FILE", "Compile Current File", 501},
                                  {"TB_TIP_QUICK_RUN", "Quick Run", 507},
                                  {"SC_ACT_DEBUG_START", "Debug (Compile & Start)", 508}};
    // Numbering restarts at 0 because the grid was just emptied; the five hints take rows 0 to 4.
    int row = 0;
    for (const auto& h : hints) SUBAPPENDWELCOMESHORTCUTROW(grid, row++, FNLANGSTR(h.KEY, h.TEXT), h.COMMAND);
    gtk_widget_show_all(grid);
}

// A hidden page is skipped and keeps its old rows, so code that shows it again needs
// SUBREFRESHWELCOMEPAGE to bring it up to date.
void SUBREFRESHSHOWNWELCOMEPAGE() {
    if (G_TIDE.WELCOMEPANEL && gtk_widget_get_visible(G_TIDE.WELCOMEPANEL)) SUBREFRESHWELCOMEPAGE();
}

// Builds the fixed frame, stores the three refillable containers in G_TIDE and fills them. The
// returned page is neither shown nor stored in WELCOMEPANEL here; both are left to the caller.
GtkWidget* FNCREATEWELCOMEPANEL() {
    GtkWidget* page = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_name(page, "fb_welcome_page");
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(page), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(page), GTK_SHADOW_NONE);
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_hexpand(outer, TRUE);
    gtk_widget_set_vexpand(outer, TRUE);
    gtk_container_add(GTK_CONTAINER(page), outer);
    GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 20);
    // Centring together with expanding keeps the body at its natural size in the middle of a large
    // window; in a small one the scrolled window takes over.
    gtk_widget_set_halign(body, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(body, GTK_ALIGN_CENTER);
    gtk_widget_set_hexpand(body, TRUE);
    gtk_widget_set_vexpand(body, TRUE);
    gtk_widget_set_margin_start(body, 32);
    gtk_widget_set_margin_end(body, 32);
    gtk_widget_set_margin_top(body, 24);
    gtk_widget_set_margin_bottom(body, 24);
    gtk_box_pack_start(GTK_BOX(outer), body, TRUE, TRUE, 0);

    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    // The product's name is the same in every language.
    gtk_box_pack_start(GTK_BOX(header), named_label("Zunvar", "fb_welcome_title", GTK_ALIGN_START), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(header),
                       named_label(FNLANGSTR("WELCOME_SUBTITLE", "Integrated Development Environment for FreeBASIC"),
                                   "fb_welcome_subtitle", GTK_ALIGN_START),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(body), header, FALSE, FALSE, 0);

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(grid), 36);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 12);
    gtk_grid_set_column_homogeneous(GTK_GRID(grid), FALSE);
    gtk_box_pack_start(GTK_BOX(body), grid, FALSE, FALSE, 0);
    GtkWidget* left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    GtkWidget* right = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_grid_attach(GTK_GRID(grid), left, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), right, 1, 0, 1, 1);

    GtkWidget* start = section(FNLANGSTR("WELCOME_SEC_START", "Start"), 4);
    GtkSizeGroup* labels = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
    struct TACTION {
        const char* KEY;
        const char* TEXT;
        const char* ICON;
        intptr_t COMMAND;
    };
    static const TACTION actions[] = {{"WELCOME_ACT_NEW_FILE", "New File", "document-new", 101},
                                      {"WELCOME_ACT_OPEN_FILE", "Open File...", "document-open", 102},
                                      {"WELCOME_ACT_NEW_PROJECT", "New Project...", "folder-new", 451},
                                      {"WELCOME_ACT_OPEN_PROJECT", "Open Project...", "folder-open", 452}};
    for (const auto& a : actions)
        gtk_box_pack_start(GTK_BOX(start),
                           FNCREATEWELCOMEACTIONBUTTON(a.ICON, FNLANGSTR(a.KEY, a.TEXT), a.COMMAND, labels), FALSE,
                           FALSE, 0);
    // Drops the reference from creation. The labels added to the group hold their own, so it lasts
    // as long as they do.
    g_object_unref(labels);
    gtk_box_pack_start(GTK_BOX(left), start, FALSE, FALSE, 0);

    GtkWidget* keys = section(FNLANGSTR("WELCOME_SEC_SHORTCUTS", "Keyboard Shortcuts"), 6);
    GtkWidget* hints = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(hints), 16);
    gtk_grid_set_row_spacing(GTK_GRID(hints), 6);
    // Registered before the refresh at the end, which finds the grid only through this field.
    keep_weak(G_TIDE.WELCOMESHORTCUTSGRID, hints);
    gtk_box_pack_start(GTK_BOX(keys), hints, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(left), keys, FALSE, FALSE, 0);

    GtkWidget* projects = section(FNLANGSTR("WELCOME_SEC_RECENT_PROJECTS", "Recent Projects"), 4);
    GtkWidget* project_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    keep_weak(G_TIDE.WELCOMERECENTPROJECTSBOX, project_box);
    gtk_box_pack_start(GTK_BOX(projects), project_box, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(right), projects, FALSE, FALSE, 0);
    GtkWidget* files = section(FNLANGSTR("WELCOME_SEC_RECENT_FILES", "Recent Files"), 4);
    GtkWidget* file_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    keep_weak(G_TIDE.WELCOMERECENTFILESBOX, file_box);
    gtk_box_pack_start(GTK_BOX(files), file_box, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(right), files, FALSE, FALSE, 0);

    // Has to come after the three keep_weak calls: a container whose field is still null would be
    // skipped and stay empty.
    SUBREFRESHWELCOMEPAGE();
    return page;
}
