// The Compiler and Debugger tabs of the Preferences dialog.
#include <algorithm>

#include "settings/prefs_dialog.h"

#include "codeintel/fb_intellisense.h"
#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "editor/keywords_manager.h"
#include "project/project_core.h"
#include "shell/gui_menu.h"
#include "shell/gui_toolbar.h"
#include "shell/lang_manager.h"

namespace {

GtkWidget* browse_button(GtkWidget* entry, const std::string& title) {
    GtkWidget* button = gtk_button_new_with_label(FNLANGSTR("COMMON_BROWSE", "Browse...").c_str());
    // The button gets its own copy of the title and frees it when it is destroyed. The key must
    // stay "dlg_title", because the click handler looks it up by that name.
    g_object_set_data_full(G_OBJECT(button), "dlg_title", g_strdup(title.c_str()), g_free);
    // The entry travels as the handler's data and receives the chosen path, so it must live as
    // long as the button; the callers place both in the same row.
    g_signal_connect(button, "clicked", G_CALLBACK(CBONPREFSBROWSEEXECUTABLECLICKED), entry);
    return button;
}

GtkWidget* button(const char* key, const char* english, GCallback handler, gpointer data) {
    GtkWidget* b = gtk_button_new_with_label(FNLANGSTR(key, english).c_str());
    // The data pointer is kept by the signal and not copied, so whatever it points to must outlive
    // the button. A null handler gives a button that does nothing when clicked.
    if (handler) g_signal_connect(b, "clicked", handler, data);
    return b;
}

GtkWidget* vbox(int spacing, int border) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, spacing);
    gtk_container_set_border_width(GTK_CONTAINER(box), border);
    return box;
}

// A list box in a compact scrolled window beside a column of buttons; the column is returned in *buttons.
GtkWidget* list_with_buttons(GtkWidget** list, int height, GtkWidget** buttons) {
    *list = gtk_list_box_new();
    // The Edit, Delete and Move handlers act on one selected row, which single selection
    // guarantees.
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(*list), GTK_SELECTION_SINGLE);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    SUBPREFSSETUPCOMPACTSCROLL(scroll, height);
    // A list box cannot scroll by itself; gtk_container_add wraps it in a viewport for the
    // scrolled window.
    gtk_container_add(GTK_CONTAINER(scroll), *list);
    gtk_widget_set_hexpand(scroll, TRUE);
    gtk_widget_set_vexpand(scroll, TRUE);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    // The list takes all the spare width, while the button column packed after it keeps its
    // natural size.
    gtk_box_pack_start(GTK_BOX(row), scroll, TRUE, TRUE, 0);
    *buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_pack_start(GTK_BOX(row), *buttons, FALSE, FALSE, 0);
    return row;
}

// For children that keep their natural height. Those that should grow with the page are packed
// directly with gtk_box_pack_start instead.
void pack(GtkWidget* box, GtkWidget* child) { gtk_box_pack_start(GTK_BOX(box), child, FALSE, FALSE, 0); }

GtkWidget* build_main_page(TPREFSDIALOG* dlg) {
    GtkWidget* box = vbox(10, 12);
    // The order of the two texts matters: SUBPREFSAPPLYCOMPILER takes position 1 as the second
    // compiler. A stored index other than 1 is shown as the first.
    dlg->ACTIVECOMPILERCOMBO = FNPREFSTEXTCOMBO({FNLANGSTR("PREFS_COMP_PRIMARY", "Compiler 1 (Primary)"),
                                                 FNLANGSTR("PREFS_COMP_SECONDARY", "Compiler 2 (Secondary)")},
                                                G_TIDE.ACTIVECOMPILERIDX == 1 ? 1 : 0);
    pack(box, FNPREFSROWBOX(FNLANGSTR("PREFS_COMP_ACTIVE", "Active Compiler:"), dlg->ACTIVECOMPILERCOMBO, nullptr));
    std::string fbc_title = FNLANGSTR("DLG_SELECT_FBC", "Select FreeBASIC Compiler (fbc)");
    dlg->COMPILERPATH1ENTRY = FNPREFSENTRY(G_TIDE.COMPILERPATH1, "fbc");
    // The same entry goes into the row and to its Browse button, which writes the chosen file into
    // it. Nothing reaches G_TIDE until the settings are applied.
    pack(box, FNPREFSROWBOX(FNLANGSTR("PREFS_COMP_PATH1", "Compiler 1 Path:"), dlg->COMPILERPATH1ENTRY,
                            browse_button(dlg->COMPILERPATH1ENTRY, fbc_title)));
    dlg->COMPILERPATH2ENTRY = FNPREFSENTRY(
        G_TIDE.COMPILERPATH2, FNLANGSTR("PREFS_COMP_PATH2_PH", "Optional second fbc (e.g. Win64 / custom build)"));
    pack(box, FNPREFSROWBOX(FNLANGSTR("PREFS_COMP_PATH2", "Compiler 2 Path:"), dlg->COMPILERPATH2ENTRY,
                            browse_button(dlg->COMPILERPATH2ENTRY, fbc_title)));
    gtk_box_pack_start(GTK_BOX(box), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 2);
    dlg->DEFAULTFLAGSENTRY = FNPREFSENTRY(G_TIDE.DEFAULTFLAGS, "");
    pack(box, FNPREFSROWBOX(FNLANGSTR("PREFS_COMP_DEF_FLAGS", "Default Flags:"), dlg->DEFAULTFLAGSENTRY, nullptr));
    dlg->LINKERFLAGSENTRY = FNPREFSENTRY(
        G_TIDE.DEFAULTLINKERFLAGS, FNLANGSTR("PREFS_COMP_LINK_FLAGS_PH", "e.g. -Wl -rpath,'$ORIGIN':'$ORIGIN/lib'"));
    pack(box, FNPREFSROWBOX(FNLANGSTR("PREFS_COMP_DEF_LINK_FLAGS", "Global Linker Flags:"), dlg->LINKERFLAGSENTRY,
                            nullptr));
    return box;
}

GtkWidget* build_presets_page(TPREFSDIALOG* dlg) {
    // The signal handlers below keep the address of this context, so the dialog structure must not
    // move or be freed while its widgets exist.
    TBUILDPRESETLISTCTX& ctx = dlg->PRESETCTX;
    // The stored count is forced into the range 0 to BUILD_PRESET_CAPACITY, so the copy loop
    // cannot run past either array: -3 becomes 0, and a count above the capacity becomes the
    // capacity.
    ctx.COUNT = std::clamp<int64_t>(G_TIDE.BUILDPRESETCOUNT, 0, BUILD_PRESET_CAPACITY);
    ctx.ACTIVEINDEX = G_TIDE.ACTIVEBUILDPRESET;
    // The page edits this copy. The live presets change only when SUBPREFSAPPLYCOMPILER writes the
    // whole list back.
    for (int64_t i = 0; i < ctx.COUNT; ++i) ctx.PRESETS[i] = G_TIDE.BUILDPRESETS[i];

    GtkWidget* box = vbox(8, 12);
    pack(box, FNPREFSHEADER(FNLANGSTR("PREFS_COMP_PRESETS_HDR", "Toolbar Compiler Flag Presets:")));
    GtkWidget* buttons = nullptr;
    GtkWidget* row = list_with_buttons(&ctx.LISTBOX, 140, &buttons);
    gtk_box_pack_start(GTK_BOX(box), row, TRUE, TRUE, 0);
    // Connected before the first refresh at the end of the function, so a selection made by that
    // refresh reaches the handler as well.
    g_signal_connect(ctx.LISTBOX, "row-selected", G_CALLBACK(CBONBUILDPRESETROWSELECTED), &ctx);
    pack(buttons, button("COMMON_ADD_ELLIPSIS", "Add...", G_CALLBACK(CBONBUILDPRESETADDCLICKED), &ctx));
    // This button and the Delete and Move buttons are kept in the context, where code that knows
    // only the context can reach them; Add needs no such field.
    ctx.EDITBUTTON = button("COMMON_EDIT_ELLIPSIS", "Edit...", G_CALLBACK(CBONBUILDPRESETEDITCLICKED), &ctx);
    pack(buttons, ctx.EDITBUTTON);
    ctx.DELETEBUTTON = button("COMMON_DELETE", "Delete", G_CALLBACK(CBONBUILDPRESETDELETECLICKED), &ctx);
    pack(buttons, ctx.DELETEBUTTON);
    gtk_box_pack_start(GTK_BOX(buttons), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 2);
    ctx.MOVEUPBUTTON = button("COMMON_MOVE_UP", "Move Up", G_CALLBACK(CBONBUILDPRESETMOVEUPCLICKED), &ctx);
    pack(buttons, ctx.MOVEUPBUTTON);
    ctx.MOVEDOWNBUTTON = button("COMMON_MOVE_DOWN", "Move Down", G_CALLBACK(CBONBUILDPRESETMOVEDOWNCLICKED), &ctx);
    pack(buttons, ctx.MOVEDOWNBUTTON);
    // Comes last, once the context holds its presets, its list box and its buttons.
    SUBREFRESHBUILDPRESETLISTBOX(&ctx, G_TIDE.ACTIVEBUILDPRESET);
    return box;
}

// Goes through the same add routine as the Add button. Nothing is cleared first, so the context is
// expected to be empty when the page is built.
void fill_folders(TGLOBINCCTX& ctx, const std::vector<std::string>& live) {
    for (const std::string& dir : live) SUBGLOBINCCTXADD(&ctx, dir);
}

// Builds one folder list with its buttons. The context must already hold its folders, because the
// refresh at the end draws from it. The button column is returned so that the caller can add more,
// as the include list does with Rebuild Cache.
GtkWidget* folder_block(GtkWidget* page, const std::string& header, TGLOBINCCTX& ctx, GCallback add) {
    pack(page, FNPREFSHEADER(header));
    GtkWidget* buttons = nullptr;
    // This call also sets ctx.LISTBOX, which the refresh and the Delete handler depend on.
    gtk_box_pack_start(GTK_BOX(page), list_with_buttons(&ctx.LISTBOX, 96, &buttons), TRUE, TRUE, 0);
    pack(buttons, button("COMMON_ADD_ELLIPSIS", "Add...", add, &ctx));
    ctx.REMOVEBUTTON = button("COMMON_DELETE", "Delete", G_CALLBACK(CBONGLOBINCREMOVECLICKED), &ctx);
    pack(buttons, ctx.REMOVEBUTTON);
    SUBREFRESHGLOBINCLISTBOX(&ctx, 0);
    return buttons;
}

GtkWidget* build_paths_page(TPREFSDIALOG* dlg) {
    // Both contexts are filled before their blocks are built, since folder_block shows what it
    // finds in them.
    fill_folders(dlg->INCCTX, G_TIDE.INCLUDEDIRS);
    fill_folders(dlg->LIBCTX, G_TIDE.LIBDIRS);
    GtkWidget* box = vbox(8, 12);
    GtkWidget* inc_buttons =
        folder_block(box, FNLANGSTR("PREFS_COMP_INC_DIRS_HDR", "Additional Include Directories (Global):"),
                     dlg->INCCTX, G_CALLBACK(CBONGLOBINCADDCLICKED));
    // The handler ignores its data, so null is enough. It rebuilds at once and does not wait for
    // the folders edited here to be applied.
    pack(inc_buttons, button("PREFS_COMP_REBUILD_CACHE_BTN", "Rebuild Cache",
                             G_CALLBACK(CBONREBUILDSYMBOLCACHECLICKED), nullptr));
    folder_block(box, FNLANGSTR("PREFS_COMP_LIB_DIRS_HDR", "Additional Library Directories (Global, -p):"),
                 dlg->LIBCTX, G_CALLBACK(CBONGLOBLIBADDCLICKED));
    dlg->EXTRARUNPATHENTRY = FNPREFSENTRY(G_TIDE.EXTRARUNPATH, "e.g. C:/GTK3/bin;C:/msys64/mingw64/bin");
    // The entry is the data of this button: the handler adds the chosen folder to the end of its
    // text, after a semicolon if there is text already.
    GtkWidget* add = button("COMMON_ADD_ELLIPSIS", "Add...", G_CALLBACK(CBONPREFSAPPENDEXTRAPATHCLICKED),
                            dlg->EXTRARUNPATHENTRY);
    gtk_box_pack_start(GTK_BOX(box),
                       FNPREFSROWBOX(FNLANGSTR("PREFS_COMP_EXTRA_PATH", "Runtime DLL PATH:"),
                                     dlg->EXTRARUNPATHENTRY, add),
                       FALSE, FALSE, 2);
    return box;
}

// Replaces a live list as a whole: it is emptied first, then the dialog's folders are added in
// their order. Removed folders vanish this way without being tracked one by one.
void copy_folders_live(const TGLOBINCCTX& ctx, bool include) {
    if (include) SUBIDECLEARGLOBALINCLUDEDIRS();
    else SUBIDECLEARGLOBALLIBDIRS();
    // Bounded by both COUNT and the vector's size, so a mismatch between the two cannot read past
    // the end.
    for (int64_t i = 0; i < ctx.COUNT && i < (int64_t)ctx.DIRS.size(); ++i) {
        if (include) FNIDEADDGLOBALINCLUDEDIR(ctx.DIRS[i]);
        else FNIDEADDGLOBALLIBDIR(ctx.DIRS[i]);
    }
}

}  // namespace

void SUBPREFSSETUPCOMPACTSCROLL(GtkWidget* scrolled, int height) { SUBCONFIGURECOMPACTSCROLLEDWINDOW(scrolled, -1, height); }

// Takes the include signatures from before and after applying. A difference wins even with a
// project loaded; equal signatures give PREFSREFRESH_PROJECT when a project is open and
// PREFSREFRESH_ACTIVETAB when none is.
EPREFSREFRESH FNPREFSCHOOSEREFRESH(const std::string& before, const std::string& after, bool project_loaded) {
    // A change of the library folders alone never discards the header caches.
    if (before != after) return PREFSREFRESH_HEADERS;
    return project_loaded ? PREFSREFRESH_PROJECT : PREFSREFRESH_ACTIVETAB;
}

void CBONREBUILDSYMBOLCACHECLICKED(GtkButton*, gpointer) { SUBINTELLISENSEREBUILDSYMBOLCACHE(); }

// Builds all three inner pages at once. This matters when applying, because SUBPREFSAPPLYCOMPILER
// reads the entries and contexts of each page, whether or not the user ever opened it.
GtkWidget* FNPREFSBUILDCOMPILERTAB(TPREFSDIALOG* dlg) {
    GtkWidget* box = vbox(6, 8);
    GtkWidget* inner = FNPREFSNOTEBOOK();
    gtk_box_pack_start(GTK_BOX(box), inner, TRUE, TRUE, 0);
    SUBPREFSAPPENDPAGE(inner, build_main_page(dlg), FNLANGSTR("PREFS_COMP_SUB_MAIN", "Compilers & Flags"), true);
    SUBPREFSAPPENDPAGE(inner, build_presets_page(dlg), FNLANGSTR("PREFS_COMP_SUB_PRESETS", "Flag Presets"), false);
    SUBPREFSAPPENDPAGE(inner, build_paths_page(dlg), FNLANGSTR("PREFS_COMP_SUB_PATHS", "Paths & Environment"), true);
    return box;
}

void SUBPREFSAPPLYCOMPILER(TPREFSDIALOG* dlg) {
    // Both paths are stored before the choice of the active compiler, which reads them from
    // G_TIDE.
    G_TIDE.COMPILERPATH1 = FNTRIMBLANKS(FNPREFSENTRYTEXT(dlg->COMPILERPATH1ENTRY));
    G_TIDE.COMPILERPATH2 = FNTRIMBLANKS(FNPREFSENTRYTEXT(dlg->COMPILERPATH2ENTRY));

    // Remembered before the choice below overwrites it, so that a switch between the two compilers
    // can be noticed.
    intptr_t previous = G_TIDE.ACTIVECOMPILERIDX;
    bool second = dlg->ACTIVECOMPILERCOMBO && gtk_combo_box_get_active(GTK_COMBO_BOX(dlg->ACTIVECOMPILERCOMBO)) == 1;
    // Choosing the second compiler without giving its path falls back to the first, and the stored
    // index becomes 0 to match.
    if (second && !G_TIDE.COMPILERPATH2.empty()) {
        G_TIDE.ACTIVECOMPILERIDX = 1;
        G_TIDE.COMPILERPATH = G_TIDE.COMPILERPATH2;
    } else {
        G_TIDE.ACTIVECOMPILERIDX = 0;
        // An empty first path runs plain "fbc", while COMPILERPATH1 itself stays empty and the
        // entry shows it so next time.
        G_TIDE.COMPILERPATH = G_TIDE.COMPILERPATH1.empty() ? "fbc" : G_TIDE.COMPILERPATH1;
    }
    if (G_TIDE.ACTIVECOMPILERIDX != previous) SUBINTELLISENSEONCOMPILERCHANGED();
    SUBREFRESHACTIVECOMPILERMENU();

    G_TIDE.DEFAULTFLAGS = FNPREFSENTRYTEXT(dlg->DEFAULTFLAGSENTRY);
    G_TIDE.DEFAULTLINKERFLAGS = FNTRIMBLANKS(FNPREFSENTRYTEXT(dlg->LINKERFLAGSENTRY));
    G_TIDE.EXTRARUNPATH = FNNORMALIZESLASHES(FNTRIMBLANKS(FNPREFSENTRYTEXT(dlg->EXTRARUNPATHENTRY)));

    const TBUILDPRESETLISTCTX& presets = dlg->PRESETCTX;
    // The count, the active index and the presets belong together, so all three are written before
    // the toolbar's list is rebuilt from them.
    G_TIDE.BUILDPRESETCOUNT = presets.COUNT;
    G_TIDE.ACTIVEBUILDPRESET = presets.ACTIVEINDEX;
    for (int64_t i = 0; i < presets.COUNT && i < BUILD_PRESET_CAPACITY; ++i) G_TIDE.BUILDPRESETS[i] = presets.PRESETS[i];
    SUBREBUILDTOOLBARBUILDFLAGSCOMBO();

    // Must be taken before the folders are copied, since that empties and refills the live list.
    // Taken later, both signatures would be equal and a change would go unnoticed.
    std::string before = FNISGETGLOBALINCLUDESIGNATURE(G_TIDE.INCLUDEDIRS);
    copy_folders_live(dlg->INCCTX, true);
    copy_folders_live(dlg->LIBCTX, false);
    std::string after = FNISGETGLOBALINCLUDESIGNATURE(G_TIDE.INCLUDEDIRS);

    // Applying ends in exactly one of these refreshes, even when no folder changed, so that the
    // other settings are picked up too.
    switch (FNPREFSCHOOSEREFRESH(before, after, G_TIDE.PROJLOADED)) {
        case PREFSREFRESH_HEADERS: SUBINTELLISENSEONGLOBALINCLUDEDIRSCHANGED(); break;
        case PREFSREFRESH_PROJECT: SUBINTELLISENSEREBUILDPROJECTASYNC(); break;
        case PREFSREFRESH_ACTIVETAB: SUBINTELLISENSESYNCACTIVETABNOW(); break;
    }
}

GtkWidget* FNPREFSBUILDDEBUGGERTAB(TPREFSDIALOG* dlg) {
    GtkWidget* box = vbox(10, 12);
    pack(box, FNPREFSLABEL(FNLANGSTR("PREFS_DBG_GDB_PATH", "GDB Executable Path (leave empty to use system PATH):")));
    dlg->GDBPATHENTRY = FNPREFSENTRY(G_TDBG.GDBPATH, "gdb");
    GtkWidget* gdb_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    // This row is put together by hand because its label stands on a line of its own above it.
    gtk_box_pack_start(GTK_BOX(gdb_row), dlg->GDBPATHENTRY, TRUE, TRUE, 0);
    pack(gdb_row, browse_button(dlg->GDBPATHENTRY, FNLANGSTR("DLG_SELECT_GDB", "Select GDB Executable")));
    pack(box, gdb_row);
#ifndef _WIN32
    // A Windows program gets a console of its own from GDB: no terminal to choose there.
    dlg->TERMINALENTRY = FNPREFSENTRY(
        G_TDBG.TERMINAL, FNLANGSTR("PREFS_DBG_TERM_PH", "auto (gnome-terminal, konsole, xfce4-terminal, xterm, ...)"));
    pack(box, FNPREFSROWBOX(FNLANGSTR("PREFS_DBG_TERM_LBL", "Linux Terminal Emulator:"), dlg->TERMINALENTRY, nullptr));
#endif
    // Each row ties a dialog field to its text and current value, so one loop can create the boxes
    // and store them. A new option needs a row here and a matching line in SUBPREFSAPPLYDEBUGGER.
    struct {
        GtkWidget** check;
        const char* key;
        const char* english;
        bool value;
    } checks[] = {
        {&dlg->RAWMICHECK, "PREFS_DBG_RAW_MI", "Show Raw GDB/MI Protocol Logs", G_TDBG.RAWMILOG},
        {&dlg->HIDEDOLLARCHECK, "PREFS_DBG_HIDE_DOLLAR", "Hide FreeBASIC Internal Variables ($... / vr$...)",
         G_TDBG.HIDEDOLLARVARS},
        {&dlg->DECODESTRCHECK, "PREFS_DBG_DECODE_STR", "Decode FreeBASIC Strings (String / Zstring / Wstring)",
         G_TDBG.DECODEFBSTRINGS},
    };
    for (auto& c : checks) {
        *c.check = FNPREFSCHECK(FNLANGSTR(c.key, c.english), c.value);
        pack(box, *c.check);
    }
    return box;
}

void SUBPREFSAPPLYDEBUGGER(TPREFSDIALOG* dlg) {
    // An empty path stays empty, which the label describes as using the system PATH.
    G_TDBG.GDBPATH = FNNORMALIZESLASHES(FNTRIMWHITE(FNPREFSENTRYTEXT(dlg->GDBPATHENTRY)));
#ifndef _WIN32
    // The terminal entry is created only outside Windows, so this condition must match the one in
    // FNPREFSBUILDDEBUGGERTAB.
    G_TDBG.TERMINAL = FNTRIMWHITE(FNPREFSENTRYTEXT(dlg->TERMINALENTRY));
#endif
    // A missing check box counts as off instead of being passed to GTK.
    auto on = [](GtkWidget* c) { return c && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c)); };
    G_TDBG.RAWMILOG = on(dlg->RAWMICHECK);
    G_TDBG.HIDEDOLLARVARS = on(dlg->HIDEDOLLARCHECK);
    G_TDBG.DECODEFBSTRINGS = on(dlg->DECODESTRCHECK);
    // Saved only after every field above has been updated, so the stored configuration holds the
    // new values.
    SUBDBGSAVEAPPCONFIG();
    // GDB is asked again only while TARGETSTATE is 2 and the program is not running. The locals
    // signature and the tooltip cache are dropped before the request, so nothing gathered under
    // the old display options remains when the answer arrives.
    if (G_TDBG.TARGETSTATE == 2 && !G_TDBG.ISRUNNING) {
        G_TDBG.LOCALSSIGNATURE.clear();
        SUBDBGRESETHOVERTOOLTIPCACHE();
        SUBDBGSENDCOMMAND("-stack-list-variables --no-values");
    }
}
