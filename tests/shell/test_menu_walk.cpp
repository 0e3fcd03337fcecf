// Every item of the menu bar and of the context menus, chosen as a person chooses it (the menu's
// "deactivate" first, then the item), reaches its handler: something a person can see happens.
#include <algorithm>
#include <map>
#include <set>

#include "editor/editor_fixture.h"
#include "editor/gui_diff.h"
#include "editor/gui_search.h"
#include "project/callbacks.h"
#include "project/gui_explorer.h"
#include "project/gui_panels.h"
#include "project/gui_project.h"
#include "settings/theme_manager.h"
#include "project/project_core.h"
#include "shell/gui_menu.h"
#include "shell/gui_toolbar.h"
#include "shell/test_dispatch_fixture.h"

namespace {

// Windows other than the main one that the walk closes again; each one shown counts as an answer.
class WindowCloser {
public:
    WindowCloser() { source_ = g_timeout_add(25, &WindowCloser::Tick, this); }
    ~WindowCloser() { g_source_remove(source_); }
    int shown() const { return shown_; }
    void Reset() {
        shown_ = 0;
        seen_.clear();
    }

    // Every shown window that is not the main window or a popup.
    static std::vector<GtkWidget*> OtherWindows() {
        std::vector<GtkWidget*> out;
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next) {
            GtkWidget* w = GTK_WIDGET(l->data);
            if (w != G_TIDE.MAINWINDOW && gtk_widget_get_visible(w) &&
                gtk_window_get_window_type(GTK_WINDOW(w)) == GTK_WINDOW_TOPLEVEL)
                out.push_back(w);
        }
        g_list_free(tops);
        return out;
    }

    // Closes every other window now; dialogs are answered with Cancel.
    static void CloseAll() {
        for (GtkWidget* w : OtherWindows()) close(w, true);
    }

private:
    static void close(GtkWidget* w, bool hard) {
        if (GTK_IS_DIALOG(w))
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
        else if (hard)
            gtk_widget_destroy(w);
        else
            gtk_window_close(GTK_WINDOW(w));
    }
    static gboolean Tick(gpointer self) {
        auto* me = static_cast<WindowCloser*>(self);
        for (GtkWidget* w : OtherWindows()) {
            int& ticks = me->seen_[w];
            if (ticks++ == 0) ++me->shown_;
            if (ticks == 2) close(w, false);
            if (ticks > 8) close(w, true);  // a window that ignores the close request
        }
        return G_SOURCE_CONTINUE;
    }
    guint source_ = 0;
    int shown_ = 0;
    std::map<GtkWidget*, int> seen_;
};

std::string clipboard_text() {
    gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string s = t ? t : "";
    g_free(t);
    return s;
}

void note_notebook(std::string& s, GtkWidget* nb) {
    if (!nb || !GTK_IS_NOTEBOOK(nb)) {
        s += "-|";
        return;
    }
    s += std::to_string(gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb))) + "/" +
         std::to_string(gtk_notebook_get_current_page(GTK_NOTEBOOK(nb))) + "/" +
         std::to_string(gtk_widget_is_visible(nb)) + "|";
    for (int i = 0, n = gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)); i < n; ++i)
        s += std::to_string(gtk_widget_get_visible(gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), i)));
    s += "|";
}

// What a person can see of the window, in one text: panes, pages, the editor's text and view, the
// clipboard, the focus and every check item of the menus.
std::string visible_state() {
    std::string s;
    for (GtkWidget* nb : {G_TIDE.NOTEBOOK, G_TIDE.NOTEBOOK2, G_TIDE.SIDEBARNOTEBOOK, G_TIDE.BOTTOMNOTEBOOK})
        note_notebook(s, nb);
    s += std::to_string(G_TIDE.SPLITMODE) + std::to_string(G_TIDE.DIFFVIEWACTIVE) + std::to_string(G_TIDE.PROJLOADED);
    for (GtkWidget* w : {G_TIDE.TOOLBAR, G_TIDE.STATUSBARBOX, G_TSEARCH.BAR, G_TSEARCH.REPLACEROW})
        s += w ? std::to_string(gtk_widget_is_visible(w)) : "-";
    if (G_TIDE.MAINWINDOW) {
        s += gtk_window_get_title(GTK_WINDOW(G_TIDE.MAINWINDOW));
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(G_TIDE.MAINWINDOW));
        s += std::string("|focus:") + (focus ? G_OBJECT_TYPE_NAME(focus) : "-") + "|";
        GdkWindow* gw = gtk_widget_get_window(G_TIDE.MAINWINDOW);
        if (gw) s += std::to_string((int)gdk_window_get_state(gw));
    }
    if (GtkWidget* sci = FNGETCURRENTFOCUSEDEDITORWIDGET()) {
        sptr_t len = FNSCI(sci, SCI_GETLENGTH);
        s += "|text:" + std::string(reinterpret_cast<const char*>(FNSCI(sci, SCI_GETCHARACTERPOINTER)), (size_t)len);
        for (unsigned msg : {SCI_GETSELECTIONSTART, SCI_GETSELECTIONEND, SCI_GETZOOM, SCI_GETVIEWWS, SCI_GETWRAPMODE,
                             SCI_GETVIEWEOL, SCI_GETFIRSTVISIBLELINE, SCI_GETREADONLY, SCI_GETEOLMODE,
                             SCI_GETINDENTATIONGUIDES, SCI_CALLTIPACTIVE, SCI_AUTOCACTIVE})
            s += "," + std::to_string(FNSCI(sci, msg));
        for (sptr_t line = 0, n = FNSCI(sci, SCI_GETLINECOUNT); line < n; ++line)
            s += "," + std::to_string(FNSCI(sci, SCI_MARKERGET, (uptr_t)line)) +
                 std::to_string(FNSCI(sci, SCI_GETLINEVISIBLE, (uptr_t)line));
        if (TEDITORTAB* tab = FNGETTABFROMWIDGET(sci)) s += "|mode:" + std::to_string(tab->SYNTAXMODE) + tab->ENCODING;
    }
    s += "|breakpoints:" + std::to_string(G_TDBG.BPCOUNT);
    if (G_TIDE.DEBUGVIEW && GTK_IS_TEXT_VIEW(G_TIDE.DEBUGVIEW))  // what went to the debugger
        s += "|debug:" + std::to_string(gtk_text_buffer_get_char_count(
                             gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TIDE.DEBUGVIEW))));
    s += "|recent:" + std::to_string(G_TIDE.RECENTFILECOUNT) + "," + std::to_string(G_TIDE.RECENTPROJECTCOUNT);
    for (GtkTreeModel* m : {GTK_TREE_MODEL(G_TIDE.BUILDOUTPUTSTORE), G_TSEARCH.RESULTSSTORE})
        s += "|rows:" + std::to_string(m ? gtk_tree_model_iter_n_children(m, nullptr) : -1);
    s += "|clip:" + clipboard_text();
    return s;
}

int log_lines(const std::string& mirror) {
    std::string text = ReadFile(mirror);
    return (int)std::count(text.begin(), text.end(), '\n');
}

std::string plain(const char* label) {
    std::string out;
    for (const char* p = label ? label : ""; *p; ++p)
        if (*p != '_') out += *p;
    return out;
}

// The leaf items of a menu and its submenus, with their paths ("File / Recent Files / Clear").
// A click cannot choose an insensitive item, and choosing the radio item already chosen changes nothing.
bool choosable(GtkWidget* item) {
    if (!gtk_widget_is_sensitive(item)) return false;
    return !(GTK_IS_RADIO_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)));
}

void collect_leaves(GtkWidget* menu, const std::string& prefix, std::vector<std::pair<std::string, GtkWidget*>>& out) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* k = kids; k; k = k->next) {
        GtkWidget* w = GTK_WIDGET(k->data);
        if (!GTK_IS_MENU_ITEM(w) || GTK_IS_SEPARATOR_MENU_ITEM(w) || !gtk_widget_get_visible(w)) continue;
        std::string path = prefix + plain(gtk_menu_item_get_label(GTK_MENU_ITEM(w)));
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w)))
            collect_leaves(sub, path + " / ", out);
        else
            out.push_back({path, w});
    }
    g_list_free(kids);
}

// Whether an item's own handlers ran when it was chosen. They ran when a handler connected after them
// ran, or when the item was destroyed only once its activation had begun (a modal dialog's loop lets
// the menu go meanwhile); an item destroyed before, with its menu, ran nothing.
struct TItemProbe {
    GtkWidget* item = nullptr;
    bool began = false, ran = false, destroyed_late = false;
    bool reached() const { return ran || destroyed_late; }
};

gboolean note_activation(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
    auto* probe = static_cast<TItemProbe*>(data);
    if (g_value_get_object(&params[0]) == probe->item) probe->began = true;
    return TRUE;
}
void note_ran(GtkMenuItem*, gpointer data) { static_cast<TItemProbe*>(data)->ran = true; }
void note_destroyed(GtkWidget*, gpointer data) {
    auto* probe = static_cast<TItemProbe*>(data);
    if (probe->began) probe->destroyed_late = true;
}

}  // namespace

const std::string kNothing = "nothing happened";

// Code navigation shows nothing and reports nothing when the caret is on no known symbol: for these
// items reaching the handler is what the walk can check.
bool quiet_when_idle(const std::string& path) {
    for (const char* name : {"Go to Definition", "Navigate Back", "Show Symbol Type"})
        if (path.find(name) != std::string::npos) return true;
    return false;
}

class MenuWalk : public ShellWindowTest {
protected:
    std::string fixture_;
    WindowCloser* closer_ = nullptr;

    void SetUp() override {
        ShellWindowTest::SetUp();
        if (IsSkipped()) return;
        fixture_ = dir_ + "/walk.bas";
        WriteFile(dir_ + "/other.bas", "Print 1\n");
        gtk_window_resize(GTK_WINDOW(G_TIDE.MAINWINDOW), 1150, 750);
        closer_ = new WindowCloser;
    }
    void TearDown() override {
        delete closer_;
        WindowCloser::CloseAll();
        PumpEvents();
        ShellWindowTest::TearDown();
    }

    // One editor tab on the fixture with undo steps both ways and the two indented lines selected,
    // nothing else open or split.
    void Reset() {
        WindowCloser::CloseAll();
        PumpEvents();
        G_TDBG.TARGETSTATE = 0;
        SUBDBGSYNCTOOLBARBUTTONSUI();
        if (G_TIDE.DIFFVIEWACTIVE) SUBDIFFCLOSEVIEW();
        if (G_TIDE.SPLITMODE != 0) SUBAPPLYEDITORSPLITMODE(0, 0);
        SUBSEARCHHIDEBAR();
        for (GtkWidget* nb : {G_TIDE.NOTEBOOK2, G_TIDE.NOTEBOOK}) {
            for (int i = 0; nb && i < gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)); ++i) {
                GtkWidget* page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), i);
                if (FNISSCINTILLAWIDGET(page)) FNSCI(page, SCI_SETSAVEPOINT);
            }
            if (nb) SUBCLOSEALLTABSINNOTEBOOK(nb);
        }
        // Written anew each time, as Save writes it: blanks and tabs to trim or convert, a comment to
        // remove, indentation to mend.
        WriteFile(fixture_, "Sub Alpha()\n  \tPrint \"beta\"  \t\n\t    'x = 1    \nEnd Sub\nAlpha()\n");
        SUBOPENFILEBYPATH(fixture_);
        PumpEvents();
        if (G_TIDE.BUILDOUTPUTSTORE) gtk_list_store_clear(G_TIDE.BUILDOUTPUTSTORE);
        if (GtkWidget* sci = FNGETCURRENTFOCUSEDEDITORWIDGET()) {
            // Two edits apart, the second undone: Undo and Redo each have a step to take.
            FNSCI(sci, SCI_INSERTTEXT, 0, (sptr_t)"'y\n");
            FNSCI(sci, SCI_INSERTTEXT, FNSCI(sci, SCI_GETLENGTH), (sptr_t)"'z\n");
            FNSCI(sci, SCI_UNDO);
            FNSCI(sci, SCI_SETZOOM, 2);
            FNSCI(sci, SCI_SETSEL, FNSCI(sci, SCI_POSITIONFROMLINE, 2), FNSCI(sci, SCI_GETLINEENDPOSITION, 3));
        }
        if (G_TSEARCH.FINDENTRY) gtk_entry_set_text(GTK_ENTRY(G_TSEARCH.FINDENTRY), "Print");
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "zv-walk", -1);
        PumpEvents();
    }

    // Chooses item from menu as a click does and reports what it led to; "" when something showed.
    std::string Choose(GtkWidget* menu, GtkWidget* item) {
        TItemProbe probe;
        probe.item = item;
        guint activate_id = g_signal_lookup("activate", GTK_TYPE_MENU_ITEM);
        gulong hook = g_signal_add_emission_hook(activate_id, 0, note_activation, &probe, nullptr);
        gulong ran = g_signal_connect(item, "activate", G_CALLBACK(note_ran), &probe);
        gulong destroyed = g_signal_connect(item, "destroy", G_CALLBACK(note_destroyed), &probe);
        g_object_ref(item);
        std::string before = visible_state();
        int lines = log_lines(mirror_);
        closer_->Reset();
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), item, TRUE);
        auto effect = [&] {
            return closer_->shown() > 0 || log_lines(mirror_) != lines || visible_state() != before;
        };
        bool seen = PumpUntil(effect, std::chrono::milliseconds(1500));
        g_signal_remove_emission_hook(activate_id, hook);
        for (gulong h : {ran, destroyed})  // a destroyed item has lost them already
            if (g_signal_handler_is_connected(item, h)) g_signal_handler_disconnect(item, h);
        g_object_unref(item);
        if (!probe.reached()) return "never ran";
        return seen ? "" : kNothing;
    }
};

TEST_F(MenuWalk, EveryMenuBarItemReachesItsHandler) {
    ASSERT_NE(G_TIDE.MENUBAR, nullptr);
    std::vector<std::pair<std::string, GtkWidget*>> leaves;
    collect_leaves(G_TIDE.MENUBAR, "", leaves);
    ASSERT_GT(leaves.size(), 50u);
    // Exit ends the window this process shares between its tests; the end-to-end test chooses it.
    const std::set<std::string> ends_the_window = {"File / Exit"};
    std::vector<std::string> silent;
    for (const auto& [path, item] : leaves) {
        if (ends_the_window.count(path)) continue;
        Reset();
        if (!choosable(item)) continue;
        std::string outcome = Choose(gtk_widget_get_parent(item), item);
        if (outcome == kNothing && quiet_when_idle(path)) continue;
        if (!outcome.empty()) silent.push_back(path + ": " + outcome);
    }
    EXPECT_TRUE(silent.empty()) << ::testing::PrintToString(silent);
}

// Ctrl+C goes to the main window first: with Build Output's rows focused it copies the rows, not the
// editor's selection.
TEST_F(MenuWalk, CtrlCInBuildOutputCopiesItsRows) {
    Reset();
    SUBBUILDOUTPUTAPPENDROW(1, "walk.bas", 2, "error 1: x", fixture_, false, 0);
    SUBBUILDOUTPUTAPPENDROW(2, "walk.bas", 3, "warning 2: y", fixture_, false, 0);
    GtkWidget* view = G_TIDE.BUILDOUTPUTVIEW;
    ASSERT_NE(view, nullptr);
    // The Build Output page brought forward, as a person clicks its tab before its rows.
    GtkWidget* page = view;
    while (page && gtk_widget_get_parent(page) != G_TIDE.BOTTOMNOTEBOOK) page = gtk_widget_get_parent(page);
    ASSERT_NE(page, nullptr);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK),
                                  gtk_notebook_page_num(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), page));
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(view); }));
    gtk_tree_selection_select_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)));
    gtk_widget_grab_focus(view);
    PumpEvents();
    ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(G_TIDE.MAINWINDOW)), view);
    SendKey(G_TIDE.MAINWINDOW, GDK_KEY_c, GDK_CONTROL_MASK);
    EXPECT_EQ(clipboard_text(), "walk.bas(2): error 1: x\nwalk.bas(3): warning 2: y");
    // In the editor the same key copies the selection.
    GtkWidget* sci = FNGETCURRENTFOCUSEDEDITORWIDGET();
    sptr_t sub_line = FNSCI(sci, SCI_POSITIONFROMLINE, 1);
    FNSCI(sci, SCI_SETSEL, sub_line + 4, sub_line + 9);
    gtk_widget_grab_focus(sci);
    PumpEvents();
    SendKey(G_TIDE.MAINWINDOW, GDK_KEY_c, GDK_CONTROL_MASK);
    EXPECT_EQ(clipboard_text(), "Alpha");
}

namespace {

// A point inside the first row of a tree view, in the view's own coordinates.
bool first_row_point(GtkWidget* view, int* x, int* y) {
    if (!view || !GTK_IS_TREE_VIEW(view) || !gtk_widget_get_mapped(view)) return false;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkTreeIter it;
    if (!model || !gtk_tree_model_get_iter_first(model, &it)) return false;
    GtkTreePath* path = gtk_tree_path_new_first();
    GdkRectangle r;
    gtk_tree_view_get_cell_area(GTK_TREE_VIEW(view), path, gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0), &r);
    gtk_tree_path_free(path);
    // Well inside the cell: a pane's divider takes input a few pixels beyond its edge.
    gtk_tree_view_convert_bin_window_to_widget_coords(GTK_TREE_VIEW(view), r.x + std::min(r.width / 2, 40),
                                                      r.y + r.height / 2, x, y);
    return true;
}

// The page of a notebook whose tab reads title, brought forward.
GtkWidget* show_page(GtkWidget* nb, const std::string& title) {
    for (int i = 0, n = nb ? gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)) : 0; i < n; ++i) {
        GtkWidget* page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), i);
        const gchar* label = gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(nb), page);
        if (label && title == label) {
            gtk_widget_show(page);
            gtk_notebook_set_current_page(GTK_NOTEBOOK(nb), i);
            PumpEvents();
            return page;
        }
    }
    return nullptr;
}

GtkWidget* first_tree_view(GtkWidget* root) {
    if (!root) return nullptr;
    if (GTK_IS_TREE_VIEW(root)) return root;
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    GtkWidget* found = nullptr;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList* k = kids; k && !found; k = k->next) found = first_tree_view(GTK_WIDGET(k->data));
    g_list_free(kids);
    return found;
}

// One context menu: how to make its widget ready and where a right click opens it.
struct ContextTarget {
    std::string name;
    std::function<GtkWidget*()> prepare;  // the widget, with rows and a shown page
};

}  // namespace

TEST_F(MenuWalk, EveryContextMenuItemReachesItsHandler) {
    auto editor = [] { return FNGETCURRENTFOCUSEDEDITORWIDGET(); };
    auto build_rows = [this] {
        SUBBUILDOUTPUTAPPENDROW(1, "walk.bas", 2, "error 1: x", fixture_, false, 0);
        show_page(G_TIDE.BOTTOMNOTEBOOK, "Build Output");
        return G_TIDE.BUILDOUTPUTVIEW;
    };
    auto search_rows = [this] {
        SUBSEARCHRESULTSMODELAPPEND(G_TSEARCH.RESULTSSTORE, "walk.bas", 2, "    Print \"beta\"", fixture_, 12, 17, 0);
        show_page(G_TIDE.BOTTOMNOTEBOOK, "Search Results");
        return G_TSEARCH.RESULTSVIEW;
    };
    auto explorer = [this] {
        SUBEXPLORERNAVIGATETO(dir_);
        return first_tree_view(show_page(G_TIDE.SIDEBARNOTEBOOK, "Explorer"));
    };
    auto project_tree = [this] {
        SUBADDRECENTPROJECT(dir_ + "/none.fbp");
        SUBREFRESHPROJECTTREE();
        show_page(G_TIDE.SIDEBARNOTEBOOK, "Project");
        return G_TIDE.PROJTREEVIEW;
    };
    auto debug_editor = [] {
        G_TDBG.TARGETSTATE = 1;  // a target loaded: the menu holds the debugger's items
        SUBDBGSYNCTOOLBARBUTTONSUI();
        return FNGETCURRENTFOCUSEDEDITORWIDGET();
    };
    const ContextTarget targets[] = {
        {"editor", editor},
        {"editor while debugging", debug_editor},
        {"Build Output", build_rows},
        {"Search Results", search_rows},
        {"Explorer", explorer},
        {"project tree", project_tree},
    };
    std::vector<std::string> silent;
    for (const ContextTarget& t : targets) {
        auto pop_up = [&]() -> GtkWidget* {
            Reset();
            GtkWidget* w = t.prepare();
            int x = 30, y = 12;
            if (GTK_IS_TREE_VIEW(w) && !first_row_point(w, &x, &y)) return nullptr;
            if (FNISSCINTILLAWIDGET(w)) {  // inside the selection, which a right click keeps
                sptr_t pos = FNSCI(w, SCI_GETSELECTIONSTART) + 3;
                x = (int)FNSCI(w, SCI_POINTXFROMPOSITION, 0, pos);
                y = (int)FNSCI(w, SCI_POINTYFROMPOSITION, 0, pos) + 4;
            }
            GtkWidget* m = w ? TestPopUpMenuAt(w, x, y) : nullptr;
            return m;
        };
        GtkWidget* menu = pop_up();
        if (!menu) {
            silent.push_back(t.name + ": no menu");
            continue;
        }
        std::vector<std::pair<std::string, GtkWidget*>> leaves;
        collect_leaves(menu, "", leaves);
        std::vector<std::string> paths;
        for (const auto& leaf : leaves) paths.push_back(leaf.first);
        gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
        EXPECT_FALSE(paths.empty()) << t.name;
        for (const std::string& path : paths) {
            menu = pop_up();
            std::vector<std::pair<std::string, GtkWidget*>> now;
            if (menu) collect_leaves(menu, "", now);
            auto it = std::find_if(now.begin(), now.end(), [&](const auto& l) { return l.first == path; });
            if (it == now.end()) {
                silent.push_back(t.name + " / " + path + ": gone");
                continue;
            }
            if (!choosable(it->second)) {
                gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
                continue;
            }
            std::string outcome = Choose(menu, it->second);
            if (outcome == kNothing && quiet_when_idle(path)) continue;
            if (!outcome.empty()) silent.push_back(t.name + " / " + path + ": " + outcome);
        }
    }
    EXPECT_TRUE(silent.empty()) << ::testing::PrintToString(silent);
}

// The divider between the editor and the bottom pane is stored where the user left it, whatever
// toolbar shows when the window closes: sessions that end while debugging leave it in place.
TEST_F(ShellWindowTest, DividerStoredWhileDebuggingGivesTheSameLayoutNextTime) {
    gtk_window_resize(GTK_WINDOW(G_TIDE.MAINWINDOW), 1150, 750);
    G_TIDE.PANEDVERTPOS = 520;
    auto paned = [] { return gtk_paned_get_position(GTK_PANED(G_TIDE.VPANED)); };
    for (int session = 0; session < 3; ++session) {
        // A start: the stored divider applied with the main toolbar showing.
        G_TDBG.TARGETSTATE = 0;
        SUBDBGSYNCTOOLBARBUTTONSUI();
        ASSERT_TRUE(PumpUntil([] {
            int w = 0, h = 0;
            gtk_window_get_size(GTK_WINDOW(G_TIDE.MAINWINDOW), &w, &h);
            return h == 750 && gtk_widget_get_allocated_height(G_TIDE.VPANED) > 400;
        }));
        FNIDLEAPPLYSAVEDSPLITTERS(nullptr);
        ASSERT_TRUE(PumpUntil([&] { return paned() == 520; })) << session << ": " << paned();
        int bottom = gtk_widget_get_allocated_height(G_TIDE.VPANED) - paned();
        // Debugging, then the window closes.
        G_TDBG.TARGETSTATE = 2;
        SUBDBGSYNCTOOLBARBUTTONSUI();
        PumpUntil([] { return G_TDBG.DBGTOOLBARBOX && gtk_widget_get_allocated_height(G_TDBG.DBGTOOLBARBOX) > 1; });
        PumpEvents();
        SUBSAVEMAINWINDOWGEOMETRYANDSPLITTERS();
        EXPECT_EQ(G_TIDE.PANEDVERTPOS, 520) << "session " << session << ", bottom pane " << bottom;
    }
    G_TDBG.TARGETSTATE = 0;
    SUBDBGSYNCTOOLBARBUTTONSUI();
}

namespace {

// The overflow arrow GtkToolbar keeps as an internal child.
GtkWidget* overflow_arrow(GtkWidget* toolbar) {
    GtkWidget* arrow = nullptr;
    gtk_container_forall(
        GTK_CONTAINER(toolbar),
        [](GtkWidget* w, gpointer data) {
            if (GTK_IS_TOGGLE_BUTTON(w) && !GTK_IS_TOOL_ITEM(w)) *static_cast<GtkWidget**>(data) = w;
        },
        &arrow);
    return arrow;
}

}  // namespace

// Every toolbar button names itself; a drop-down that does not fit is reached through the arrow.
TEST_F(ShellWindowTest, ToolbarButtonsAreNamedAndTheOverflowArrowOffersTheDropDown) {
    ASSERT_NE(G_TIDE.TOOLBAR, nullptr);
    GList* kids = gtk_container_get_children(GTK_CONTAINER(G_TIDE.TOOLBAR));
    int buttons = 0;
    for (GList* k = kids; k; k = k->next) {
        if (!GTK_IS_TOOL_BUTTON(k->data)) continue;
        GtkWidget* inner = gtk_bin_get_child(GTK_BIN(k->data));
        gchar* tip = gtk_widget_get_tooltip_text(inner);
        EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(inner)), tip);
        g_free(tip);
        ++buttons;
    }
    g_list_free(kids);
    EXPECT_GT(buttons, 10);
    ASSERT_NE(G_TIDE.TBPRESETBUTTON, nullptr);
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(G_TIDE.TBPRESETBUTTON)), "Compiler Target / Flags");

    G_TIDE.BUILDPRESETS[0] = {"Default", "-exx"};
    G_TIDE.BUILDPRESETS[1] = {"Release (O2)", "-O 2"};
    G_TIDE.BUILDPRESETCOUNT = 2;
    G_TIDE.ACTIVEBUILDPRESET = 0;
    SUBREBUILDMAINTOOLBAR();
    gtk_widget_show(G_TIDE.TOOLBAR);
    int through_arrow = 0;
    for (int width : {900, 600}) {
        gtk_window_resize(GTK_WINDOW(G_TIDE.MAINWINDOW), width, 750);
        ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_allocated_width(G_TIDE.TOOLBAR) <= width; })) << width;
        PumpEvents();
        GtkWidget* item = gtk_widget_get_parent(G_TIDE.TBPRESETBUTTON);
        if (gtk_widget_get_child_visible(item) && gtk_widget_get_mapped(G_TIDE.TBPRESETBUTTON)) continue;
        ++through_arrow;
        GtkWidget* arrow = overflow_arrow(G_TIDE.TOOLBAR);
        ASSERT_TRUE(arrow && gtk_widget_get_mapped(arrow)) << "no overflow arrow at " << width;
        ASSERT_TRUE(TestClickWidget(arrow, gtk_widget_get_allocated_width(arrow) / 2,
                                    gtk_widget_get_allocated_height(arrow) / 2));
        GtkWidget* menu = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            GtkWidget* grab = gtk_grab_get_current();
            return (menu = grab && GTK_IS_MENU(grab) ? grab : nullptr) != nullptr;
        }));
        GtkWidget* release = TestFindMenuItem(menu, "Release (O2)  [-O 2]");
        if (!release) release = TestFindMenuItem(menu, FNFORMATBUILDPRESETITEM(G_TIDE.BUILDPRESETS[1]));
        ASSERT_NE(release, nullptr) << ::testing::PrintToString(TestMenuLabels(menu));
        ASSERT_TRUE(TestActivateMenuItem(menu, release));
        EXPECT_EQ(G_TIDE.ACTIVEBUILDPRESET, 1) << width;
        G_TIDE.ACTIVEBUILDPRESET = 0;
        SUBSETTOOLBARBUILDPRESETACTIVE(0);
    }
    EXPECT_GT(through_arrow, 0);  // a narrow window puts the drop-down in the overflow menu
    gtk_window_resize(GTK_WINDOW(G_TIDE.MAINWINDOW), 1150, 750);
}

void give_uri(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uri) {
    gchar* uris[] = {static_cast<gchar*>(uri), nullptr};
    gtk_selection_data_set_uris(data, uris);
}

// A file dropped on the editor's text opens in a tab, as it does anywhere on the window.
TEST_F(ShellWindowTest, AFileDroppedOnTheTextOpens) {
    std::string target = dir_ + "/target.bas", dropped = dir_ + "/dropped.bas";
    WriteFile(target, "Print 1\n");
    WriteFile(dropped, "Print 2\n");
    SUBOPENFILEBYPATH(target);
    GtkWidget* sci = FNGETCURRENTFOCUSEDEDITORWIDGET();
    ASSERT_NE(sci, nullptr);
    // A drag source of its own: a window with a button that offers the file as a URI.
    GtkWidget* source_win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(source_win), 1250, 900);
    GtkWidget* source = gtk_button_new_with_label("drag me");
    gtk_container_add(GTK_CONTAINER(source_win), source);
    static GtkTargetEntry uri_target = {(gchar*)"text/uri-list", 0, 0};
    gtk_drag_source_set(source, GDK_BUTTON1_MASK, &uri_target, 1, GDK_ACTION_COPY);
    gchar* uri = g_filename_to_uri(dropped.c_str(), nullptr, nullptr);
    g_signal_connect(source, "drag-data-get", G_CALLBACK(give_uri), uri);
    gtk_widget_show_all(source_win);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(source) && gtk_widget_get_allocated_width(sci) > 100; }));
    ASSERT_TRUE(TestDragWidget(source, 10, 10, sci, gtk_widget_get_allocated_width(sci) / 2, 40));
    EXPECT_TRUE(PumpUntil([&] {
        TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
        return tab && tab->FILEPATH == dropped;
    }));
    EXPECT_EQ(PrimaryPages(), 2);
    gtk_widget_destroy(source_win);
    g_free(uri);
}
