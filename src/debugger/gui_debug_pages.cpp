// The debugger's inspector and its seven bottom pages: strips, drop-downs and the Disassembly panes.
#include <algorithm>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "debugger/dbg_lowlevel.h"
#include "debugger/gui_debug.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

namespace {

// Builds the inspector tree and the bottom notebook's debugger pages late, and keeps their widgets
// in G_TDBG fields that turn null when a widget is destroyed. SUBDBGDEFERPAGES notes what is
// pending and where the pages belong; the inspector is then built when its box is mapped, or
// together with the pages by SUBDBGENSUREPAGES. Each page builder creates its widgets, connects
// the callbacks, inserts the page and moves the position on. Once built, the pages take their
// visibility from the Debug page, and the breakpoint list is filled. The remaining callbacks show
// or hide the side panes of the Disassembly page and ask for new disassembly.
template <typename T>
T* track(T* widget, T** field) {
    *field = widget;
    // The weak pointer takes no reference: the container owns the widget, and GTK clears the field
    // at its end. Let a field track one widget at a time, because the end of an older one would
    // also clear a pointer to its successor.
    g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(field));
    return widget;
}

GtkWidget* scrolled(GtkWidget* child) {
    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    if (child) gtk_container_add(GTK_CONTAINER(sw), child);
    return sw;
}

GtkWidget* tool_row() {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(row), 2);
    return row;
}

// A row that scrolls sideways in a narrow panel instead of widening it.
GtkWidget* tool_strip(GtkWidget* row) {
    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    // The automatic horizontal policy lets the strip become narrower than its row. With no
    // vertical scrolling it always asks for the full height of the buttons.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC, GTK_POLICY_NEVER);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(sw), row);
    return sw;
}

// The data pointer goes to the handler unchanged, which lets one handler serve several buttons, as
// with -1 and 1 for the memory paging.
GtkWidget* add_button(GtkWidget* row, const char* icon, const std::string& label, const std::string& tip,
                      GCallback clicked, gpointer data = nullptr) {
    GtkWidget* b = FNDBGCREATESMALLTOOLBTN(icon, label.c_str(), tip.c_str());
    g_signal_connect(b, "clicked", clicked, data);
    gtk_box_pack_start(GTK_BOX(row), b, FALSE, FALSE, 0);
    return b;
}

GtkWidget* new_tree_view() { return gtk_tree_view_new(); }

GtkWidget* placeholder_entry(const std::string& placeholder, int chars) {
    GtkWidget* e = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(e), placeholder.c_str());
    // With 0 characters the entry keeps its default width, as in the watch entry, which expands to
    // fill its row anyway.
    if (chars > 0) gtk_entry_set_width_chars(GTK_ENTRY(e), chars);
    return e;
}

// The item of the choice already made is active before the handlers are connected, so building
// chooses nothing.
GtkWidget* add_dropdown(GtkWidget* row, const std::vector<std::string>& items, int32_t* choice, GCallback toggled,
                        GtkWidget** button_field, GtkWidget** label_field, GtkWidget** menu_field) {
    // An index outside the list is corrected in the caller's own field, not just for display: with
    // six items, a stored 7 becomes 0.
    if (*choice < 0 || (size_t)*choice >= items.size()) *choice = 0;
    const int initial = *choice;
    GtkWidget *label = nullptr, *menu = nullptr;
    GtkWidget* button = FNDBGCREATECOMBOBUTTON(items[(size_t)initial].c_str(), &label, &menu);
    track(button, button_field);
    track(label, label_field);
    track(menu, menu_field);
    GSList* group = nullptr;
    std::vector<GtkWidget*> radios;
    for (const std::string& text : items) {
        GtkWidget* item = gtk_radio_menu_item_new_with_label(group, text.c_str());
        // Each new item joins the group of those before it, which makes the choices exclude each
        // other. Without passing the group on, every item would be a group of its own.
        group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(item));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        radios.push_back(item);
    }
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(radios[(size_t)initial]), TRUE);
    // Each handler gets the item's position as its data. A change of choice emits "toggled" for
    // the item switched off as well as for the one switched on, so a handler has to check which of
    // the two it was called for.
    for (size_t i = 0; i < radios.size(); ++i) g_signal_connect(radios[i], "toggled", toggled, GINT_TO_POINTER((int)i));
    // The popup menu is not a child of the page, so showing the page would not reach its items.
    gtk_widget_show_all(menu);
    gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);
    return button;
}

GtkWidget* add_check(GtkWidget* row, const std::string& label, GCallback toggled) {
    GtkWidget* c = gtk_check_button_new_with_label(label.c_str());
    // The box is ticked before the handler is connected, so building a page does not run the
    // toggle callbacks.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c), TRUE);
    g_signal_connect(c, "toggled", toggled, nullptr);
    gtk_box_pack_start(GTK_BOX(row), c, FALSE, FALSE, 2);
    return c;
}

// Each page goes at the position after the one before it.
void insert_page(GtkWidget* page, const std::string& title, int& at) {
    // The position is the caller's variable and grows by one for each page inserted.
    gtk_notebook_insert_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), page, gtk_label_new(title.c_str()), at++);
}

void build_breakpoints_page(int& at) {
    GtkWidget* page = track(gtk_box_new(GTK_ORIENTATION_VERTICAL, 2), &G_TDBG.BPPAGE);
    GtkWidget* row = tool_row();
    add_button(row, "list-add", FNLANGSTR("DBG_BTN_ADD_WP", "Add Watchpoint..."),
               FNLANGSTR("DBG_TIP_ADD_WP", "Add Hardware Data Watchpoint"), G_CALLBACK(CBDBGONADDWATCHPOINTCLICKED));
    gtk_box_pack_start(GTK_BOX(page), row, FALSE, FALSE, 0);
    GtkWidget* tree = track(new_tree_view(), &G_TDBG.BPTREE);
    SUBDBGSETUPBREAKPOINTSTREEVIEW(tree);
    gtk_box_pack_start(GTK_BOX(page), scrolled(tree), TRUE, TRUE, 0);
    insert_page(page, FNLANGSTR("DBG_TAB_BREAKPOINTS", "Breakpoints"), at);
}

// Serves pages that consist of a tree alone. The scrolled window is itself the notebook page, so
// that is what goes into the page field.
void build_list_page(GtkWidget** page_field, GtkWidget** tree_field, void (*setup)(GtkWidget*),
                     const std::string& title, int& at) {
    GtkWidget* tree = track(new_tree_view(), tree_field);
    setup(tree);
    insert_page(track(scrolled(tree), page_field), title, at);
}

void build_watches_page(int& at) {
    GtkWidget* page = track(gtk_box_new(GTK_ORIENTATION_VERTICAL, 2), &G_TDBG.WATCHPAGE);
    GtkWidget* row = tool_row();
    GtkWidget* entry = track(
        placeholder_entry(FNLANGSTR("DBG_WATCH_ENTRY_PH", "Add watch expression (e.g. myVar, arr(i), ptr->field)..."),
                          0),
        &G_TDBG.WATCHENTRY);
    g_signal_connect(entry, "activate", G_CALLBACK(CBDBGONWATCHADDTRIGGERED), nullptr);
    // As low as the small buttons beside it: the bottom pane is short and the list gets the rest.
    SUBDBGADDWIDGETCSS(entry, "entry { min-height: 22px; padding-top: 0px; padding-bottom: 0px; }");
    // Takes back the border of 2 that tool_row sets, to save height in this strip.
    gtk_container_set_border_width(GTK_CONTAINER(row), 0);
    gtk_box_pack_start(GTK_BOX(row), entry, TRUE, TRUE, 0);
    // The button and Enter in the entry share one handler, so both ways of adding a watch behave
    // alike.
    add_button(row, "list-add", FNLANGSTR("COMMON_ADD", "Add"), FNLANGSTR("DBG_TIP_ADD_WATCH", "Add Watch Expression"),
               G_CALLBACK(CBDBGONWATCHADDTRIGGERED));
    gtk_box_pack_start(GTK_BOX(page), row, FALSE, FALSE, 0);
    GtkWidget* tree = track(new_tree_view(), &G_TDBG.WATCHTREE);
    SUBDBGSETUPWATCHESTREEVIEW(tree);
    gtk_box_pack_start(GTK_BOX(page), scrolled(tree), TRUE, TRUE, 0);
    insert_page(page, FNLANGSTR("DBG_TAB_WATCHES", "Watches"), at);
}

void build_memory_page(int& at) {
    GtkWidget* page = track(gtk_box_new(GTK_ORIENTATION_VERTICAL, 2), &G_TDBG.MEMPAGE);
    GtkWidget* row = tool_row();
    GtkWidget* addr = track(
        placeholder_entry(FNLANGSTR("DBG_MEM_ADDR_PH", "Address or variable (e.g. &myVar, 0x405000, $rsp)..."), 16),
        &G_TDBG.MEMADDRENTRY);
    g_signal_connect(addr, "activate", G_CALLBACK(CBDBGONMEMGOTRIGGERED), nullptr);
    gtk_box_pack_start(GTK_BOX(row), addr, TRUE, TRUE, 0);
    add_button(row, "system-search", FNLANGSTR("DBG_BTN_GO", "Go"), FNLANGSTR("DBG_TIP_MEM_GO", "Read Memory"),
               G_CALLBACK(CBDBGONMEMGOTRIGGERED));
    // The data is the paging direction, -1 for back and 1 for forward.
    add_button(row, "go-previous", "", FNLANGSTR("DBG_TIP_MEM_PREV", "Previous Page"), G_CALLBACK(CBDBGONMEMNAVCLICKED),
               GINT_TO_POINTER(-1));
    add_button(row, "go-next", "", FNLANGSTR("DBG_TIP_MEM_NEXT", "Next Page"), G_CALLBACK(CBDBGONMEMNAVCLICKED),
               GINT_TO_POINTER(1));
    // MEMSIZEINDEX holds the position in this list, so inserting or reordering entries changes
    // what a stored index means. The first two entries both name 256 bytes and differ only in the
    // step.
    add_dropdown(row,
                 {FNLANGSTR("DBG_MEM_STEP_1B", "Step 1 B (256 B)"), FNLANGSTR("DBG_MEM_STEP_16B", "Step 16 B (256 B)"),
                  FNLANGSTR("DBG_MEM_SIZE_256", "256 Bytes"), FNLANGSTR("DBG_MEM_SIZE_512", "512 Bytes"),
                  FNLANGSTR("DBG_MEM_SIZE_1024", "1024 Bytes"), FNLANGSTR("DBG_MEM_SIZE_4096", "4096 Bytes")},
                 &G_TDBG.MEMSIZEINDEX, G_CALLBACK(CBDBGONMEMSIZEPOPUPTOGGLED), &G_TDBG.MEMSIZEBUTTON,
                 &G_TDBG.MEMSIZELABEL, &G_TDBG.MEMSIZEMENU);
    // The name of the system charset is put into the label now, so SYSCHARSET has to be set before
    // the page is built. MEMENCINDEX depends on the order of the entries too.
    add_dropdown(row,
                 {"ASCII", FNLANGFMT1("DBG_MEM_ENC_SYSTEM", "System (%1)", G_TDBG.SYSCHARSET), "UTF-8",
                  "UTF-16LE (WString)", "UTF-32LE"},
                 &G_TDBG.MEMENCINDEX, G_CALLBACK(CBDBGONMEMENCODINGPOPUPTOGGLED), &G_TDBG.MEMENCBUTTON,
                 &G_TDBG.MEMENCLABEL, &G_TDBG.MEMENCMENU);
    gtk_box_pack_start(GTK_BOX(page), tool_strip(row), FALSE, FALSE, 0);
    GtkWidget* view = track(gtk_text_view_new(), &G_TDBG.MEMTEXTVIEW);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    // The text cannot be edited, but a visible cursor still lets the keyboard move through the
    // dump and shows where it stands.
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), TRUE);
    // The signal belongs to the text buffer, not the view, and is emitted when the cursor or the
    // selection moves. Giving the view another buffer later would lose this connection.
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "mark-set", G_CALLBACK(CBDBGONMEMBUFFERMARKSET),
                     nullptr);
    g_signal_connect(view, "key-press-event", G_CALLBACK(CBDBGONMEMVIEWKEYPRESS), nullptr);
    g_signal_connect(view, "button-press-event", G_CALLBACK(CBDBGONMEMVIEWBUTTONPRESS), nullptr);
    gtk_box_pack_start(GTK_BOX(page), scrolled(view), TRUE, TRUE, 0);
    insert_page(page, FNLANGSTR("DBG_TAB_MEMORY", "Memory"), at);
}

// Nests two split panes: the instruction list on the left, and on the right a second split holding
// the registers and the hardware stack. The right part can thus disappear as a whole when both of
// its halves are hidden.
GtkWidget* disasm_panes() {
    GtkWidget* outer = track(gtk_paned_new(GTK_ORIENTATION_HORIZONTAL), &G_TDBG.DISASMPANED);
    GtkWidget* list = track(new_tree_view(), &G_TDBG.DISASMTREE);
    SUBDBGSETUPDISASSEMBLYTREEVIEW(list);
    gtk_paned_pack1(GTK_PANED(outer), scrolled(list), TRUE, TRUE);
    GtkWidget* side = track(gtk_paned_new(GTK_ORIENTATION_HORIZONTAL), &G_TDBG.DISASMSIDEPANED);
    GtkWidget* regs = new_tree_view();
    SUBDBGSETUPDISASMREGISTERSTREEVIEW(regs);
    // The scrolled window is tracked here rather than the tree, because it is what the Registers
    // check box shows and hides.
    gtk_paned_pack1(GTK_PANED(side), track(scrolled(regs), &G_TDBG.DISASMREGSSCROLL), TRUE, TRUE);
    GtkWidget* stack = track(new_tree_view(), &G_TDBG.HWSTACKTREE);
    SUBDBGSETUPHWSTACKTREEVIEW(stack);
    gtk_paned_pack2(GTK_PANED(side), track(scrolled(stack), &G_TDBG.HWSTACKSCROLL), TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(outer), side, TRUE, TRUE);
    // The divider positions come from G_TDBG, so both must hold their values before the page is
    // built.
    gtk_paned_set_position(GTK_PANED(outer), G_TDBG.DISASMH1POS);
    gtk_paned_set_position(GTK_PANED(side), G_TDBG.DISASMH2POS);
    return outer;
}

void build_disassembly_page(int& at) {
    GtkWidget* page = track(gtk_box_new(GTK_ORIENTATION_VERTICAL, 2), &G_TDBG.DISASMPAGE);
    GtkWidget* row = tool_row();
    GtkWidget* addr = track(placeholder_entry(FNLANGSTR("DBG_DISASM_ADDR_PH", "$pc (or symbol/address)"), 14),
                            &G_TDBG.DISASMADDRENTRY);
    g_signal_connect(addr, "activate", G_CALLBACK(CBDBGONDISASMGOTRIGGERED), nullptr);
    gtk_box_pack_start(GTK_BOX(row), addr, FALSE, FALSE, 0);
    add_button(row, "system-search", FNLANGSTR("DBG_BTN_GO", "Go"),
               FNLANGSTR("DBG_TIP_DISASM_GO", "Disassemble Address"), G_CALLBACK(CBDBGONDISASMGOTRIGGERED));
    add_button(row, "go-jump", "PC", FNLANGSTR("DBG_TIP_DISASM_PC", "Follow Program Counter ($pc)"),
               G_CALLBACK(CBDBGONDISASMFOLLOWPCCLICKED));
    add_button(row, "go-down", "stepi", FNLANGSTR("DBG_TIP_DISASM_STEPI", "Step One Machine Instruction"),
               G_CALLBACK(CBDBGONDISASMSTEPICLICKED));
    add_button(row, "go-next", "nexti", FNLANGSTR("DBG_TIP_DISASM_NEXTI", "Next Machine Instruction (Over Calls)"),
               G_CALLBACK(CBDBGONDISASMNEXTICLICKED));
    // This box starts ticked without a callback, so building the page asks for no disassembly.
    track(add_check(row, FNLANGSTR("DBG_CHK_MIXED_SRC", "Mixed Source"), G_CALLBACK(CBDBGONDISASMMIXEDTOGGLED)),
          &G_TDBG.DISASMMIXEDCHECK);
    add_check(row, FNLANGSTR("DBG_CHK_DISASM_REGS", "Registers"), G_CALLBACK(CBDBGONDISASMREGSTOGGLED));
    // This box is tracked while the Registers box is not; that one is reached only through its own
    // toggle callback.
    track(add_check(row, FNLANGSTR("DBG_CHK_DISASM_STACK", "HW Stack"), G_CALLBACK(CBDBGONDISASMSTACKTOGGLED)),
          &G_TDBG.HWSTACKCHECK);
    gtk_box_pack_start(GTK_BOX(page), tool_strip(row), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), disasm_panes(), TRUE, TRUE, 0);
    insert_page(page, FNLANGSTR("DBG_TAB_DISASM", "Disassembly"), at);
}

void build_threads_page(int& at) {
    GtkWidget* page = track(gtk_box_new(GTK_ORIENTATION_VERTICAL, 2), &G_TDBG.THREADSPAGE);
    GtkWidget* row = tool_row();
    add_button(row, "view-refresh", FNLANGSTR("COMMON_REFRESH", "Refresh"),
               FNLANGSTR("DBG_TIP_THR_REFRESH", "Refresh Thread List"), G_CALLBACK(CBDBGONTHREADSREFRESHCLICKED));
#ifndef _WIN32
    // The Windows build leaves scheduler locking at GDB's default: the strip keeps only Refresh there.
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new(FNLANGSTR("DBG_SCHED_LOCK_LBL", "Scheduler Locking:").c_str()),
                       FALSE, FALSE, 6);
    // SCHEDLOCKINDEX is the position in this list. On Windows this block is left out, so nothing
    // here sets the button, label and menu fields, and code that uses them has to allow for null
    // there.
    add_dropdown(row,
                 {FNLANGSTR("DBG_SCHED_OFF", "Off (All threads run)"),
                  FNLANGSTR("DBG_SCHED_STEP", "Step (Lock other threads on step)"),
                  FNLANGSTR("DBG_SCHED_ON", "On (Only current thread runs)")},
                 &G_TDBG.SCHEDLOCKINDEX, G_CALLBACK(CBDBGONSCHEDLOCKPOPUPTOGGLED), &G_TDBG.SCHEDLOCKBUTTON,
                 &G_TDBG.SCHEDLOCKLABEL, &G_TDBG.SCHEDLOCKMENU);
#endif
    gtk_box_pack_start(GTK_BOX(page), tool_strip(row), FALSE, FALSE, 0);
    GtkWidget* tree = track(new_tree_view(), &G_TDBG.THREADSTREE);
    SUBDBGSETUPTHREADSTREEVIEW(tree);
    gtk_box_pack_start(GTK_BOX(page), scrolled(tree), TRUE, TRUE, 0);
    insert_page(page, FNLANGSTR("DBG_TAB_THREADS", "Threads"), at);
}

void show_side_pane(GtkWidget* pane, bool on) {
    // The pane is null before the page is built and after it has been destroyed.
    if (!pane) return;
    if (on)
        gtk_widget_show_all(pane);
    else
        gtk_widget_hide(pane);
}

}  // namespace

// Returns a button that opens its own menu when clicked. The menu starts empty: the caller adds
// the items and may change the label later through the returned pointers.
GtkWidget* FNDBGCREATECOMBOBUTTON(const char* label_text, GtkWidget** out_label, GtkWidget** out_menu) {
    GtkWidget* button = gtk_menu_button_new();
    gtk_menu_button_set_direction(GTK_MENU_BUTTON(button), GTK_ARROW_DOWN);
    gtk_widget_set_name(button, "fb_tb_combo_btn");
    gtk_widget_set_focus_on_click(button, FALSE);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* label = gtk_label_new(label_text ? label_text : "");
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    GtkWidget* arrow = gtk_image_new_from_icon_name("pan-down-symbolic", GTK_ICON_SIZE_MENU);
    gtk_image_set_pixel_size(GTK_IMAGE(arrow), 12);
    gtk_box_pack_end(GTK_BOX(box), arrow, FALSE, FALSE, 0);
    // A button holds a single child, so the label and the arrow are put into one box first.
    gtk_container_add(GTK_CONTAINER(button), box);
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_button_set_popup(GTK_MENU_BUTTON(button), menu);
    // Either out pointer may be null when the caller has no use for that widget.
    if (out_label) *out_label = label;
    if (out_menu) *out_menu = menu;
    return button;
}

// Expects INSPECTORBOX to be a valid box and does not check it; SUBDBGENSUREINSPECTOR tests that
// before calling.
void SUBDBGBUILDINSPECTOR() {
    GtkWidget* tree = track(new_tree_view(), &G_TDBG.INSPECTTREE);
    SUBDBGSETUPINSPECTTREEVIEW(tree);
    gtk_box_pack_start(GTK_BOX(G_TIDE.INSPECTORBOX), scrolled(tree), TRUE, TRUE, 0);
}

// The order of the calls is the order of the tabs. The builders advance the local copy of the
// position: starting at 2, Breakpoints takes 2, Call Stack 3, and so on up to Threads at 8.
void SUBDBGBUILDBOTTOMPAGES(int at) {
    build_breakpoints_page(at);
    build_list_page(&G_TDBG.STACKPAGE, &G_TDBG.STACKTREE, SUBDBGSETUPCALLSTACKTREEVIEW,
                    FNLANGSTR("DBG_TAB_CALLSTACK", "Call Stack"), at);
    build_list_page(&G_TDBG.REGSPAGE, &G_TDBG.REGSTREE, SUBDBGSETUPREGISTERSTREEVIEW,
                    FNLANGSTR("DBG_TAB_REGISTERS", "Registers"), at);
    build_watches_page(at);
    build_memory_page(at);
    build_disassembly_page(at);
    build_threads_page(at);
}

static void CBDBGONINSPECTORBOXMAP(GtkWidget*, gpointer) { SUBDBGENSUREINSPECTOR(); }

void SUBDBGDEFERPAGES() {
    if (G_TIDE.INSPECTORBOX && GTK_IS_BOX(G_TIDE.INSPECTORBOX)) {
        // The flag is set only when there is a box to fill, so without one the inspector stays
        // unbuilt.
        G_TDBG.INSPECTORPENDING = true;
        g_signal_connect(G_TIDE.INSPECTORBOX, "map", G_CALLBACK(CBDBGONINSPECTORBOXMAP), nullptr);
    }
    if (G_TIDE.BOTTOMNOTEBOOK) {
        g_signal_connect(G_TIDE.BOTTOMNOTEBOOK, "switch-page", G_CALLBACK(CBDBGONBOTTOMNOTEBOOKSWITCHPAGE), nullptr);
        // The number of pages now present is the position just after the last of them, so call
        // this once the pages that belong in front are in place. A value of 0 or more also marks
        // the debugger pages as not yet built.
        G_TDBG.PAGESAT = gtk_notebook_get_n_pages(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK));
    }
}

void SUBDBGENSUREINSPECTOR() {
    if (!G_TDBG.INSPECTORPENDING || !G_TIDE.INSPECTORBOX || !GTK_IS_BOX(G_TIDE.INSPECTORBOX)) return;
    // The flag is cleared before building, so a nested call returns at the check above and cannot
    // add a second tree.
    G_TDBG.INSPECTORPENDING = false;
    // One build is enough, so the map handler goes away with it. The function and the data must
    // match what was connected, here null data.
    g_signal_handlers_disconnect_by_func(G_TIDE.INSPECTORBOX, (gpointer)CBDBGONINSPECTORBOXMAP, nullptr);
    SUBDBGBUILDINSPECTOR();
    // New widgets start hidden, and the box may already be on screen, so they have to be shown
    // explicitly.
    gtk_widget_show_all(G_TIDE.INSPECTORBOX);
}

void SUBDBGENSUREPAGES() {
    SUBDBGENSUREINSPECTOR();
    // A negative position means that there is nothing to build, which makes repeated calls cheap.
    if (G_TDBG.PAGESAT < 0 || !G_TIDE.BOTTOMNOTEBOOK) return;
    // Pages may have been removed since the position was noted: a remembered 4 with only 3 pages
    // left becomes 3. Pages added in the meantime end up behind the new ones.
    const int at = std::min<int>(G_TDBG.PAGESAT, gtk_notebook_get_n_pages(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK)));
    // Reset before building, because inserting pages can emit notebook signals, and a call made
    // from there must not build the pages again.
    G_TDBG.PAGESAT = -1;
    SUBDBGBUILDBOTTOMPAGES(at);
    // The new pages follow the Debug page: hidden with it, shown with it.
    GtkWidget* debug = G_TDBG.DEBUGLOGPAGE ? GTK_WIDGET(G_TDBG.DEBUGLOGPAGE) : nullptr;
    // Without a Debug page to follow, the pages are shown for any target state other than 0.
    const bool shown = debug ? gtk_widget_get_visible(debug) : G_TDBG.TARGETSTATE != 0;
    // The fields are read only now because the build above has just filled them.
    GtkWidget* pages[] = {G_TDBG.BPPAGE,  G_TDBG.STACKPAGE,  G_TDBG.REGSPAGE,   G_TDBG.WATCHPAGE,
                          G_TDBG.MEMPAGE, G_TDBG.DISASMPAGE, G_TDBG.THREADSPAGE};
    for (GtkWidget* p : pages) {
        SUBDBGSETPAGESHOWN(p, false);
        if (shown) SUBDBGSETPAGESHOWN(p, true);
    }
    // Breakpoints set before the page existed.
    SUBDBGSYNCBREAKPOINTSTREEVIEW();
}

void SUBDBGUPDATEDISASMRIGHTPANEVISIBILITY() {
    if (!G_TDBG.DISASMSIDEPANED) return;
    // This checks the panes' own visible flags, which do not depend on their parents. A test that
    // included the parents would give false for ever once the side part was hidden, and it could
    // not come back.
    bool any = (G_TDBG.DISASMREGSSCROLL && gtk_widget_get_visible(G_TDBG.DISASMREGSSCROLL)) ||
               (G_TDBG.HWSTACKSCROLL && gtk_widget_get_visible(G_TDBG.HWSTACKSCROLL));
    if (any)
        gtk_widget_show(G_TDBG.DISASMSIDEPANED);
    else
        gtk_widget_hide(G_TDBG.DISASMSIDEPANED);
}

void CBDBGONDISASMREGSTOGGLED(GtkToggleButton* check, gpointer) {
    // The pane has to change first, since the update that follows reads its flag to decide about
    // the whole right side.
    show_side_pane(G_TDBG.DISASMREGSSCROLL, gtk_toggle_button_get_active(check));
    SUBDBGUPDATEDISASMRIGHTPANEVISIBILITY();
}

void CBDBGONDISASMSTACKTOGGLED(GtkToggleButton* check, gpointer) {
    bool on = gtk_toggle_button_get_active(check);
    show_side_pane(G_TDBG.HWSTACKSCROLL, on);
    // The stack is requested only when its pane is switched on and exists; hiding it costs no
    // request.
    if (on && G_TDBG.HWSTACKSCROLL) SUBDBGREQUESTHWSTACKREFRESH();
    SUBDBGUPDATEDISASMRIGHTPANEVISIBILITY();
}

// Only asks for new disassembly; the state of the box is not passed along with the request.
void CBDBGONDISASMMIXEDTOGGLED(GtkToggleButton*, gpointer) { SUBDBGREQUESTDISASSEMBLYREFRESH(); }

// Serves both the Go button and Enter in the address entry. The address is not passed on either;
// it stays in the entry.
void CBDBGONDISASMGOTRIGGERED(GtkWidget*, gpointer) { SUBDBGREQUESTDISASSEMBLYREFRESH(); }

void CBDBGONDISASMFOLLOWPCCLICKED(GtkWidget*, gpointer) {
    // The entry is emptied before the request, so no typed address is left in it when the request
    // goes out. The placeholder naming $pc then shows again.
    if (G_TDBG.DISASMADDRENTRY) gtk_entry_set_text(GTK_ENTRY(G_TDBG.DISASMADDRENTRY), "");
    SUBDBGREQUESTDISASSEMBLYREFRESH();
}
