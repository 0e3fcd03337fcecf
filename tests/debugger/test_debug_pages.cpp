// The debugger's pages and tree views: what is built, placeholders, drop-downs, panes, expansion, copying.
#include <gdk/gdkkeysyms.h>

#include "dbg_test_env.h"
#include "debugger/dbg_core.h"
#include "debugger/gui_debug.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

// GTK hands back null when a page's tab is not a plain label. That becomes an empty string here,
// as building a std::string from null is undefined.
std::string TabTitle(int i) {
    GtkNotebook* nb = GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK);
    const char* t = gtk_notebook_get_tab_label_text(nb, gtk_notebook_get_nth_page(nb, i));
    return t ? t : "";
}

std::string FirstString(GtkTreeModel* model, int col) {
    GtkTreeIter it;
    if (!model || !gtk_tree_model_get_iter_first(model, &it)) return "<none>";
    gchar* s = nullptr;
    gtk_tree_model_get(model, &it, col, &s, -1);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

std::string Clipboard() {
    // Waiting for the text runs the main loop until the clipboard's owner answers, so other
    // pending events may be handled during this call. A clipboard without text gives null,
    // reported as an empty string.
    gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = t ? t : "";
    g_free(t);
    return out;
}

// Searches depth first and stops at the first check button whose label matches exactly. Only the
// list of children is freed, since the widgets still belong to their container. Null means that no
// such button lies below w.
GtkWidget* FindCheck(GtkWidget* w, const char* label) {
    if (GTK_IS_CHECK_BUTTON(w) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(w)), label) == 0) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget* hit = nullptr;
    for (GList* k = kids; k && !hit; k = k->next) hit = FindCheck(GTK_WIDGET(k->data), label);
    g_list_free(kids);
    return hit;
}

// Emits the signal on the view directly, so the view needs no keyboard focus. It must be realized,
// though, because the event takes its GdkWindow.
void SendKey(GtkWidget* view, guint keyval, GdkModifierType mods) {
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free drops a reference to the event's window. Without the extra reference taken
    // here, the view would lose its own.
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
    ev->key.keyval = keyval;
    ev->key.state = mods;
    gboolean handled = FALSE;
    g_signal_emit_by_name(view, "key-press-event", ev, &handled);
    gdk_event_free(ev);
}

GtkTreeIter AddVar(GtkTreeStore* store, GtkTreeIter* parent, const char* name, const char* value, const char* type,
                   const char* mi) {
    GtkTreeIter it;
    // A null parent appends a top-level row. Iterators of a GtkTreeStore stay valid while their
    // row exists, so the returned one can serve as the parent of later rows.
    gtk_tree_store_append(store, &it, parent);
    gtk_tree_store_set(store, &it, VARCOL_NAME, name, VARCOL_VALUE, value, VARCOL_TYPE, type, VARCOL_MINAME, mi,
                       VARCOL_CHILDRENREQUESTED, FALSE, VARCOL_FOREGROUND, nullptr, -1);
    return it;
}

}  // namespace

TEST(DebugPages, SevenPagesAfterDebugWithTheirPlaceholdersHiddenWithoutATarget) {
    REQUIRE_DISPLAY();
    // Start-up leaves them unbuilt; the first use builds them after the Debug page, hidden with it.
    DbgUi();
    // This holds only while nothing in the process has built the pages yet, so the test has to run
    // before the others that call SUBDBGENSUREPAGES.
    ASSERT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK)), 4);
    EXPECT_EQ(G_TDBG.BPPAGE, nullptr);
    SUBDBGENSUREPAGES();
    DbgReset();
    G_TDBG.TARGETSTATE = 0;
    SUBDBGSETBOTTOMTABSVISIBLE(false);
    const char* want[] = {"Log",       "Build Output", "Search Results", "Debug",       "Breakpoints", "Call Stack",
                          "Registers", "Watches",      "Memory",         "Disassembly", "Threads"};
    ASSERT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK)), 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(TabTitle(i), want[i]);
    // Pages 3 to 10 are the Debug page and the seven built after it. The first three tabs do not
    // depend on a target and are left out of the check.
    for (int i = 3; i < 11; ++i)
        EXPECT_FALSE(gtk_widget_get_visible(gtk_notebook_get_nth_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), i))) << i;
    EXPECT_FALSE(gtk_widget_get_visible(G_TDBG.DBGTOOLBARBOX));

    // The placeholder stands until the first clear; ending a session clears the inspector.
    EXPECT_EQ(FirstString(GTK_TREE_MODEL(G_TDBG.INSPECTSTORE), 0), "<none>");
    EXPECT_EQ(FirstString(GTK_TREE_MODEL(G_TDBG.REGSSTORE), 0), "Waiting for start...");
    EXPECT_EQ(FirstString(GTK_TREE_MODEL(G_TDBG.THREADSSTORE), 1), "Waiting for start...");
    EXPECT_EQ(FirstString(GTK_TREE_MODEL(G_TDBG.DISASMSTORE), 1), "Waiting for pause...");
    EXPECT_EQ(FirstString(GTK_TREE_MODEL(G_TDBG.HWSTACKSTORE), 1), "Waiting for pause...");
    EXPECT_EQ(FirstString(GTK_TREE_MODEL(G_TDBG.STACKSTORE), 1), "<none>");
    EXPECT_EQ(FirstString(GTK_TREE_MODEL(G_TDBG.WATCHSTORE), 0), "<none>");

    // Building chose the initial items and sent nothing.
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(G_TDBG.MEMSIZELABEL))), "256 Bytes");
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(G_TDBG.MEMENCLABEL))), "ASCII");
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(G_TDBG.SCHEDLOCKLABEL))), "Off (All threads run)");
    EXPECT_EQ(G_TDBG.MEMSIZEINDEX, 2);
    EXPECT_TRUE(DbgEchoedCommands().empty());
    GList* items = gtk_container_get_children(GTK_CONTAINER(G_TDBG.MEMSIZEMENU));
    ASSERT_EQ(g_list_length(items), 6u);
    // Activating a check item emits its signals just as a click would, so the menu need not be
    // popped up. Counting from zero, item 2 is the initial 256 bytes and item 4 is 1024.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(g_list_nth_data(items, 4)), TRUE);
    g_list_free(items);
    EXPECT_EQ(G_TDBG.MEMSIZEINDEX, 4);
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(G_TDBG.MEMSIZELABEL))), "1024 Bytes");
}

TEST(DebugPages, TheDisassemblySidePaneGoesWithBothItsParts) {
    REQUIRE_DISPLAY();
    DbgReset();
    SUBDBGSETBOTTOMTABSVISIBLE(true);
    // The checks below read each widget's own visible flag, not whether it can be seen on screen,
    // so showing the page first gives them a known start.
    gtk_widget_show_all(G_TDBG.DISASMPAGE);
    GtkWidget* regs = FindCheck(G_TDBG.DISASMPAGE, "Registers");
    ASSERT_TRUE(regs);
    ASSERT_TRUE(G_TDBG.HWSTACKCHECK);
    // The pane holds two parts and stays while either is on. Registers off leaves the stack, so it
    // is visible; both off hides it; Registers on again brings it back.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(regs), FALSE);
    EXPECT_TRUE(gtk_widget_get_visible(G_TDBG.DISASMSIDEPANED));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_TDBG.HWSTACKCHECK), FALSE);
    EXPECT_FALSE(gtk_widget_get_visible(G_TDBG.DISASMSIDEPANED));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(regs), TRUE);
    EXPECT_TRUE(gtk_widget_get_visible(G_TDBG.DISASMSIDEPANED));
    // The widgets are shared by the tests of this process, so both parts are switched on again.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_TDBG.HWSTACKCHECK), TRUE);

    gtk_entry_set_text(GTK_ENTRY(G_TDBG.DISASMADDRENTRY), "0x401000");
    // Following the program counter drops an address typed by hand: the entry goes from 0x401000
    // to empty. The handler is called directly, with null for both the widget and the user data.
    CBDBGONDISASMFOLLOWPCCLICKED(nullptr, nullptr);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(G_TDBG.DISASMADDRENTRY)), "");
    SUBDBGSETBOTTOMTABSVISIBLE(false);
}

TEST(DebugPages, AddressColumnsHoldA64BitAddressWhateverTheRowsHold) {
    REQUIRE_DISPLAY();
    DbgReset();
    // The pages must exist before the table below is filled, because it copies the view pointers
    // at that moment and would otherwise keep nulls.
    SUBDBGENSUREPAGES();
    struct {
        GtkWidget* view;
        int column;
    } cases[] = {{G_TDBG.REGSTREE, 1},
                 {gtk_bin_get_child(GTK_BIN(G_TDBG.DISASMREGSSCROLL)), 1},
                 {G_TDBG.DISASMTREE, 1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(c.view);
        // The layout uses the view's own font, so the limits follow the theme in use. The sample
        // is the longest address: "0x" and sixteen hex digits.
        PangoLayout* layout = gtk_widget_create_pango_layout(c.view, "0x0000000000000000");
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        g_object_unref(layout);
        GtkTreeViewColumn* col = gtk_tree_view_get_column(GTK_TREE_VIEW(c.view), c.column);
        // A fixed width: a vector register's hundreds of characters do not widen it.
        EXPECT_EQ(gtk_tree_view_column_get_sizing(col), GTK_TREE_VIEW_COLUMN_FIXED);
        // The column must fit the sample yet stay under twice its width. If the text measures 150
        // pixels, widths from 150 to 299 pass.
        EXPECT_GE(gtk_tree_view_column_get_fixed_width(col), w);
        EXPECT_LT(gtk_tree_view_column_get_fixed_width(col), 2 * w);
    }
}

TEST(DebugPages, ExpandingAVariableAsksForItsChildrenOnce) {
    REQUIRE_DISPLAY();
    DbgReset();
    GtkTreeStore* store = G_TDBG.INSPECTSTORE;
    gtk_tree_store_clear(store);
    GtkTreeIter s = AddVar(store, nullptr, "S", "{...}", "POINT", "v_root_S");
    AddVar(store, &s, "", "", "", "DUMMY");
    GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store), &s);
    GtkTreeView* view = GTK_TREE_VIEW(G_TDBG.INSPECTTREE);
    // The second expansion is the point of the test: it must find that the children were already
    // requested and send nothing, leaving a single command in the log.
    gtk_tree_view_expand_row(view, path, FALSE);
    gtk_tree_view_collapse_row(view, path);
    gtk_tree_view_expand_row(view, path, FALSE);
    gtk_tree_path_free(path);
    EXPECT_EQ(DbgEchoedCommands(), (std::vector<std::string>{"-var-list-children --all-values \"v_root_S\""}));
}

TEST(DebugPages, CopyingRowsAsText) {
    REQUIRE_DISPLAY();
    DbgReset();
    SUBDBGENSUREPAGES();
    GtkTreeStore* store = G_TDBG.INSPECTSTORE;
    gtk_tree_store_clear(store);
    GtkTreeIter s = AddVar(store, nullptr, "S", "{...}", "POINT", "v_root_S");
    AddVar(store, &s, "X", "1", "INTEGER", "v_root_S.X");
    AddVar(store, &s, "Y", "", "", "v_root_S.Y");
    GtkTreeIter c = AddVar(store, nullptr, "C", "{...}", "RECT", "v_root_C");
    AddVar(store, &c, "W", "5", "INTEGER", "v_root_C.W");
    GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store), &s);
    // Only S is expanded. C stays collapsed, which decides whether its child W appears in the
    // copied text.
    gtk_tree_view_expand_row(GTK_TREE_VIEW(G_TDBG.INSPECTTREE), path, FALSE);
    gtk_tree_path_free(path);
    SUBDBGCOPYALLROWSFROMTREE(G_TDBG.INSPECTTREE, 3);
    // Columns are joined by tabs and each level is indented by two spaces. Y has neither value nor
    // type, so its trailing tabs are dropped, and W is absent because its parent is collapsed.
    EXPECT_EQ(Clipboard(), "S\t{...}\tPOINT\n  X\t1\tINTEGER\n  Y\nC\t{...}\tRECT");

    // Ctrl+C on the call stack copies the selected frame; an all-empty row leaves the clipboard alone.
    gtk_list_store_clear(G_TDBG.STACKSTORE);
    // Position -1 appends, and the rest are pairs of column and value up to the final -1. Columns
    // 0 and 6 take integers, the others strings.
    gtk_list_store_insert_with_values(G_TDBG.STACKSTORE, nullptr, -1, 0, 1, 1, "MAIN", 2, "prog.bas", 3, "12", 4,
                                      "0x401000", 5, "/p/prog.bas", 6, 12, -1);
    gtk_list_store_insert_with_values(G_TDBG.STACKSTORE, nullptr, -1, 0, 0, 1, "", 2, "", 3, "", 4, "", 5, "", 6, 0,
                                      -1);
    // SendKey needs the tree's GdkWindow, which exists only once the tree is realized. Hence the
    // tab is made visible, its page shown and the events pumped first.
    SUBDBGSETBOTTOMTABSVISIBLE(true);
    gtk_widget_show_all(G_TDBG.STACKPAGE);
    PumpEvents();
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(G_TDBG.STACKTREE));
    GtkTreePath* first = gtk_tree_path_new_from_indices(0, -1);
    gtk_tree_selection_select_path(sel, first);
    gtk_tree_path_free(first);
    SendKey(G_TDBG.STACKTREE, GDK_KEY_c, GDK_CONTROL_MASK);
    // Five columns are copied, from the level to the address. The full path and the numeric line
    // in columns 5 and 6 stay out.
    EXPECT_EQ(Clipboard(), "1\tMAIN\tprog.bas\t12\t0x401000");
    GtkTreeModel* model = GTK_TREE_MODEL(G_TDBG.STACKSTORE);
    GtkTreeIter second;
    gtk_tree_model_iter_nth_child(model, &second, nullptr, 1);
    EXPECT_EQ(FNDBGFORMATMODELITERCOLS(model, &second, 5, 0), "0");  // the level is a number, never empty
    SUBDBGSETBOTTOMTABSVISIBLE(false);
}

TEST(DebugPages, DeleteRemovesOnlyTopLevelWatches) {
    REQUIRE_DISPLAY();
    DbgReset();
    SUBDBGSETBOTTOMTABSVISIBLE(true);
    gtk_widget_show_all(G_TDBG.WATCHPAGE);
    PumpEvents();
    GtkTreeStore* store = G_TDBG.WATCHSTORE;
    gtk_tree_store_clear(store);
    GtkTreeIter w = AddVar(store, nullptr, "p", "{...}", "POINT", "v_watch_1");
    AddVar(store, &w, "x", "1", "INTEGER", "v_watch_1.x");
    GtkTreeView* view = GTK_TREE_VIEW(G_TDBG.WATCHTREE);
    // The member at path 0:0 has to be displayed before the cursor can be placed on it.
    gtk_tree_view_expand_all(view);
    GtkTreePath* member = gtk_tree_path_new_from_indices(0, 0, -1);
    gtk_tree_view_set_cursor(view, member, nullptr, FALSE);
    gtk_tree_path_free(member);
    SendKey(G_TDBG.WATCHTREE, GDK_KEY_Delete, GdkModifierType(0));
    // A null iterator counts the top-level rows. Delete on the member x leaves the watch p in
    // place, so the count is still 1; with the cursor on p itself it drops to 0.
    EXPECT_EQ(gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr), 1);
    GtkTreePath* top = gtk_tree_path_new_from_indices(0, -1);
    gtk_tree_view_set_cursor(view, top, nullptr, FALSE);
    gtk_tree_path_free(top);
    SendKey(G_TDBG.WATCHTREE, GDK_KEY_Delete, GdkModifierType(0));
    EXPECT_EQ(gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr), 0);
    SUBDBGSETBOTTOMTABSVISIBLE(false);
}

namespace {

// The labels of the menu popped up last, and the menu closed again.
std::vector<std::string> PoppedMenuLabels() {
    std::vector<std::string> out;
    // GTK puts each popped-up menu in a toplevel window of its own, so it is found there without a
    // pointer to the menu. The list is freed, but the windows in it are not owned here.
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next) {
        GtkWidget* w = GTK_WIDGET(t->data);
        GtkWidget* child = GTK_IS_BIN(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
        // Menus closed earlier can linger as hidden toplevels. Skipping them keeps their labels
        // out of the result.
        if (!child || !GTK_IS_MENU(child) || !gtk_widget_get_visible(w)) continue;
        GList* items = gtk_container_get_children(GTK_CONTAINER(child));
        for (GList* i = items; i; i = i->next) {
            const char* l = GTK_IS_SEPARATOR_MENU_ITEM(i->data) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
            std::string text = l ? l : "";
            // A greyed item would read "Copy All (off)", so a test that expects "Copy All" also
            // checks that the item is enabled.
            if (!gtk_widget_get_sensitive(GTK_WIDGET(i->data))) text += " (off)";
            out.push_back(text);
        }
        g_list_free(items);
        gtk_menu_popdown(GTK_MENU(child));
    }
    g_list_free(tops);
    return out;
}

std::vector<std::string> RightClickFirstRow(GtkWidget* view) {
    GdkRectangle cell{};
    GtkTreePath* first = gtk_tree_path_new_from_indices(0, -1);
    // With a null column only y and height are filled in and x stays 0, so the click lands 4
    // pixels from the left edge, halfway down the row.
    gtk_tree_view_get_cell_area(GTK_TREE_VIEW(view), first, nullptr, &cell);
    gtk_tree_path_free(first);
    GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
    // Cell areas are given in the coordinates of the bin window, so the event has to name that
    // window. The reference is for gdk_event_free, as in SendKey.
    ev->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(GTK_TREE_VIEW(view))));
    ev->button.button = 3;
    ev->button.x = cell.x + 4;
    ev->button.y = cell.y + cell.height / 2.0;
    // A newly made event carries no device, so the seat's pointer is filled in by hand.
    gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    EXPECT_TRUE(CBDBGONVARTREEBUTTONPRESS(view, &ev->button, nullptr));
    gdk_event_free(ev);
    PumpEvents();
    return PoppedMenuLabels();
}

}  // namespace

TEST(DebugPages, TheVariablesMenuFollowsTheTypeAndTheRunningState) {
    REQUIRE_DISPLAY();
    DbgReset();
    gtk_widget_show_all(G_TIDE.INSPECTORBOX);
    // The type decides the first entries: a pointer offers its target and its own storage, a
    // string its buffer and descriptor, a plain number only its address. The three break entries
    // are expected only in the case with a paused program.
    struct Case {
        const char* type;
        bool stopped;
        std::vector<std::string> want;
    } cases[] = {
        {"long *", false,
         {"View Target Memory (P)", "View Pointer Storage (&(P))", "-", "Copy Value", "Copy Row (Ctrl+C)",
          "Copy All"}},
        {"FBSTRING", false,
         {"View String Buffer (*(void**)&(P))", "View String Descriptor (&(P))", "-", "Copy Value",
          "Copy Row (Ctrl+C)", "Copy All"}},
        {"long", true,
         {"View in Memory (&(P))", "-", "Break on Write (P)", "Break on Read (P)", "Break on Access (P)", "-",
          "Copy Value", "Copy Row (Ctrl+C)", "Copy All"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Each turn starts from an empty store, so that P is the first row, the one
        // RightClickFirstRow clicks.
        gtk_tree_store_clear(G_TDBG.INSPECTSTORE);
        AddVar(G_TDBG.INSPECTSTORE, nullptr, "P", "1", c.type, "v_root_P");
        G_TDBG.TARGETSTATE = c.stopped ? 2 : 1;
        G_TDBG.ISRUNNING = false;
        // The tree has to lay out the new row before its cell area can be asked for.
        PumpEvents();
        EXPECT_EQ(RightClickFirstRow(G_TDBG.INSPECTTREE), c.want);
    }
    G_TDBG.TARGETSTATE = 0;
}
