// The Preferences dialog with real widgets: its tabs, initial selections, Apply, Cancel and its size.
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "codeintel/fb_intellisense.h"
#include "debugger/dbg_core.h"
#include "settings/prefs_dialog.h"
#include "settings/shortcuts_manager.h"
#include "settings/shortcuts_page.h"
#include "settings_fixture.h"
#include "shell/lang_manager.h"

namespace {

std::string TabLabel(GtkWidget* notebook, int i) {
    GtkWidget* page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), i);
    // GTK returns null for a tab whose label is not a text label; such a tab gives an empty string
    // here.
    const gchar* t = gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(notebook), page);
    return t ? t : "";
}

std::vector<std::string> TabLabels(GtkWidget* notebook) {
    std::vector<std::string> out;
    for (int i = 0; i < gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook)); ++i) out.push_back(TabLabel(notebook, i));
    return out;
}

// The first widget below w (w included) that pred accepts, depth first.
GtkWidget* FindWidget(GtkWidget* w, const std::function<bool(GtkWidget*)>& pred) {
    if (pred(w)) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    // The returned list belongs to the caller but the widgets stay with their container, so only
    // the list is freed. The loop condition stops at the first hit, which leaves later siblings
    // unvisited.
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget* hit = nullptr;
    for (GList* k = kids; k && !hit; k = k->next) hit = FindWidget(GTK_WIDGET(k->data), pred);
    g_list_free(kids);
    return hit;
}

GtkWidget* FindNotebook(GtkWidget* w) {
    return FindWidget(w, [](GtkWidget* x) { return GTK_IS_NOTEBOOK(x); });
}

std::string ComboText(GtkWidget* combo) {
    // GTK hands over a newly allocated string, or null when no row is active, so it is copied and
    // then freed.
    gchar* t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    std::string s = t ? t : "";
    g_free(t);
    return s;
}

std::vector<std::string> ListRows(GtkWidget* list) {
    std::vector<std::string> out;
    // The list box is read by index until GTK reports no row, so no row count is needed. The cast
    // expects each row to hold a label directly.
    for (int i = 0;; ++i) {
        GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), i);
        if (!row) break;
        out.push_back(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(row)))));
    }
    return out;
}

// Builds the dialog on known global state. A test calls Open, works on the widgets reached through
// dlg, and ends with ApplyAndClose or CancelAndClose. The results are then read from G_TIDE,
// G_TDBG, the ini files and the log. While dlg is set, TearDown still has a dialog to close, for
// example after a failed ASSERT.
class PrefsDialog : public SettingsHome {
protected:
    TPREFSDIALOG* dlg = nullptr;
    GtkWidget* bottom = nullptr;
    GtkWidget* toolbar = nullptr;
    std::string mirror;

    void SetUp() override {
        SettingsHome::SetUp();
        // The skip returns from this function at once, but TearDown still runs. That is why bottom
        // and toolbar start as null and are checked before they are released.
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        SUBIDEPREFSSETDEFAULTS();
        SUBLANGSCANPACKAGES(home + "/no-lang");
        SUBTHEMERELOADCATALOG();
        SUBTHEMEINITDEFAULTLIGHT(G_TIDE.ACTIVETHEME);
        // Apply leaves the toolbar alone while the debugger has a target, so a value left from an
        // earlier test would change the results here.
        G_TDBG.TARGETSTATE = 0;
        G_TDBG.ISRUNNING = false;
        bottom = gtk_notebook_new();
        // A new widget has only a floating reference. Sinking it makes the fixture an owner, so
        // the notebook and the toolbar live until TearDown releases them even though they are in
        // no window.
        g_object_ref_sink(bottom);
        G_TIDE.BOTTOMNOTEBOOK = bottom;
        toolbar = gtk_toolbar_new();
        g_object_ref_sink(toolbar);
        gtk_widget_show(toolbar);
        G_TIDE.TOOLBAR = toolbar;
        // The log lines that Apply and the theme buttons write are read back from this file.
        mirror = FreshEnvFile("ZUNVAR_LOG_MIRROR");
    }
    void TearDown() override {
        // The dialog closes and pending events run while the notebook and the toolbar still exist.
        // Their global pointers are cleared next, and the fixture's references go last.
        if (dlg) SUBPREFSDIALOGCLOSE(dlg);
        if (TestHasDisplay()) PumpEvents();
        G_TIDE.BOTTOMNOTEBOOK = nullptr;
        G_TIDE.TOOLBAR = nullptr;
        // The toolbar goes with its buttons: nothing may point at them for a later test.
        G_TIDE.TBBUTTONCOUNT = 0;
        for (auto& slot : G_TIDE.TBBUTTONS) slot = TTOOLBARBUTTONSLOT();
        G_TIDE.TBSAVEALLBUTTON = nullptr;
        G_TIDE.TBPRESETBUTTON = G_TIDE.TBPRESETLABEL = G_TIDE.TBPRESETMENU = nullptr;
        G_TIDE.TBPROJCONFIGITEM = G_TIDE.TBPROJCONFIGBUTTON = G_TIDE.TBPROJCONFIGLABEL = nullptr;
        G_TIDE.TBPROJCONFIGMENU = nullptr;
        if (bottom) g_object_unref(bottom);
        if (toolbar) g_object_unref(toolbar);
        SettingsHome::TearDown();
    }
    void Open() {
        dlg = FNPREFSDIALOGOPEN();
        // The dialog is shown without its modal run, so control comes back to the test. Handling
        // the pending events lets GTK realize it and lay it out before widgets are used.
        gtk_widget_show(dlg->DIALOG);
        PumpEvents();
    }
    void ApplyAndClose() {
        SUBPREFSDIALOGAPPLY(dlg);
        SUBPREFSDIALOGCLOSE(dlg);
        // Closing ends the life of the dialog, so the pointer is cleared; otherwise TearDown would
        // close it a second time.
        dlg = nullptr;
    }
    void CancelAndClose() {
        SUBPREFSDIALOGCANCEL(dlg);
        SUBPREFSDIALOGCLOSE(dlg);
        dlg = nullptr;
    }
    void SetText(GtkWidget* entry, const std::string& text) { gtk_entry_set_text(GTK_ENTRY(entry), text.c_str()); }
    std::string Ini() { return ReadFile(ini); }
    void Package(const std::string& file, const std::string& code) {
        g_mkdir_with_parents((home + "/lang").c_str(), 0755);
        // The same text serves as code and name, so Package("fr.lng", "FR") lists a package with
        // an upper-case code. That lets a test check matching across letter case.
        ASSERT_TRUE(WriteFile(home + "/lang/" + file, "[meta]\ncode=" + code + "\nname=" + code + " name\n"));
    }
};

}  // namespace

TEST_F(PrefsDialog, NineTabsInOrderWithScrolledPagesAndTwoButtons) {
    Open();
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dlg->DIALOG))), "IDE Preferences");
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dlg->DIALOG)));
    EXPECT_EQ(TabLabels(dlg->NOTEBOOK), (std::vector<std::string>{"General", "Editor", "Compiler", "Themes", "Debugger",
                                                                  "Shortcuts", "Toolbar", "Keywords", "Help"}));
    EXPECT_TRUE(gtk_notebook_get_scrollable(GTK_NOTEBOOK(dlg->NOTEBOOK)));
    auto page_name = [&](int i) {
        return std::string(gtk_widget_get_name(gtk_notebook_get_nth_page(GTK_NOTEBOOK(dlg->NOTEBOOK), i)));
    };
    EXPECT_EQ(page_name(1), "fb_dialog_scroll");  // only the Editor tab scrolls as a whole
    for (int i : {0, 2, 3, 4, 7}) EXPECT_NE(page_name(i), "fb_dialog_scroll") << i;

    GtkWidget* compiler = FindNotebook(gtk_notebook_get_nth_page(GTK_NOTEBOOK(dlg->NOTEBOOK), 2));
    ASSERT_NE(compiler, nullptr);
    EXPECT_EQ(TabLabels(compiler),
              (std::vector<std::string>{"Compilers & Flags", "Flag Presets", "Paths & Environment"}));
    // A widget without a name of its own reports its type name. "GtkBox" therefore shows that this
    // page is a plain box with no scrolling wrapper around it.
    EXPECT_STREQ(gtk_widget_get_name(gtk_notebook_get_nth_page(GTK_NOTEBOOK(compiler), 1)), "GtkBox");
    GtkWidget* themes = FindNotebook(gtk_notebook_get_nth_page(GTK_NOTEBOOK(dlg->NOTEBOOK), 3));
    ASSERT_NE(themes, nullptr);
    EXPECT_EQ(TabLabels(themes), (std::vector<std::string>{"Fonts & Editor", "Interface & Shell", "Syntax"}));
    // CONTROLS is addressed by fixed index when a theme is loaded into the widgets and read back,
    // so an empty entry would mean a theme field without a control.
    for (int i = 0; i < THEME_CONTROL_COUNT; ++i) EXPECT_NE(dlg->THEMECTX.CONTROLS[i], nullptr) << i;

    EXPECT_EQ(gtk_dialog_get_widget_for_response(GTK_DIALOG(dlg->DIALOG), GTK_RESPONSE_CANCEL) != nullptr, true);
    GtkWidget* apply = gtk_dialog_get_widget_for_response(GTK_DIALOG(dlg->DIALOG), GTK_RESPONSE_ACCEPT);
    ASSERT_NE(apply, nullptr);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(apply)), "Apply");
}

TEST_F(PrefsDialog, InitialSelectionsOfTheChoiceLists) {
    Package("de.lng", "de");
    Package("fr.lng", "FR");
    SUBLANGSCANPACKAGES(home + "/lang");
    const std::string first = FNASCIILOWER(FNLANGGETCODEBYINDEX(0));  // no match: the first package
    const std::pair<const char*, std::string> langs[] = {
        {"de", "de"}, {"FR", "fr"}, {"fr", "fr"}, {"xx", first}, {"", first}};
    // Both sides are lowered before comparing because the list may keep a package's code in its
    // own case. "FR" and "fr" must reach the same row, while "xx" and the empty code land on the
    // first.
    for (const auto& [code, want] : langs)
        EXPECT_EQ(FNASCIILOWER(FNLANGGETCODEBYINDEX(FNPREFSLANGUAGEROW(code))), want) << code;
    // Rows 0, 1 and 2 stand for 16, 24 and 32 pixels. Sizes without a row of their own still
    // select one: 20 and 31 go to row 1, and 40 goes to row 2.
    const std::pair<intptr_t, intptr_t> icons[] = {{16, 0}, {20, 1}, {24, 1}, {31, 1}, {32, 2}, {40, 2}};
    for (auto [size, row] : icons) EXPECT_EQ(FNPREFSICONSIZEROW(size), row) << size;
    const std::pair<const char*, intptr_t> encodings[] = {
        {"UTF-8", 0}, {"koi8-r", 6}, {" windows-1251 ", 1}, {"Windows-1250", 3}, {"cp437", 5},
        {"UTF-32LE", 8}, {"iso-8859-1", 9}, {"Latin-9", 0}, {"", 0}};
    // Names match after trimming and without regard to case, as " windows-1251 " shows. An unknown
    // or empty name selects row 0, which is UTF-8.
    for (auto [name, row] : encodings) EXPECT_EQ(FNPREFSENCODINGROW(name), row) << name;
    EXPECT_EQ(FNPREFSEOLROW(0), 1);  // CRLF
    // Row order and stored mode differ: mode 2 sits on row 0 and mode 0 on row 1. Mode 1 has no
    // row and falls to row 0, so applying the dialog turns it into mode 2.
    EXPECT_EQ(FNPREFSEOLROW(2), 0);
    EXPECT_EQ(FNPREFSEOLROW(1), 0);
}

TEST_F(PrefsDialog, ApplyUntouchedNormalisesChoicesAndKeepsTheRest) {
    struct {
        intptr_t icon;
        const char* encoding;
        intptr_t eol, kcase;
        intptr_t want_icon;
        const char* want_encoding;
        intptr_t want_eol, want_kcase;
    } cases[] = {
        {20, "koi8-r", 0, 2, 24, "KOI8-R", 0, 2},
        {40, "Latin-9", 1, 7, 32, "UTF-8", 2, 0},
        {16, "windows-1251", 2, 3, 16, "Windows-1251", 2, 3},
    };
    // Each case opens a fresh dialog and applies it without touching a control, so a change in
    // G_TIDE can come only from the trip through the widgets. In the second case 40 becomes 32,
    // the unknown encoding becomes UTF-8, line-end mode 1 becomes 2 and keyword case 7, outside
    // the list, becomes 0.
    for (const auto& c : cases) {
        G_TIDE.ICONSIZE = c.icon;
        G_TIDE.DEFAULTENCODING = c.encoding;
        G_TIDE.DEFAULTEOLMODE = c.eol;
        G_TIDE.KEYWORDCASE = c.kcase;
        // These values need no normalising, so they must come back unchanged. They would be lost
        // if Apply wrote a control's starting value instead of the loaded setting.
        G_TIDE.TABWIDTH = 7;
        G_TIDE.SHOWCHANGEHISTORY = true;
        G_TIDE.AUTOCLOSEBLOCKS = false;
        G_TIDE.TERMINALPATH = "myterm";
        Open();
        // The list already shows the tidy spelling before Apply; the setting itself takes it over
        // only when Apply runs.
        EXPECT_EQ(ComboText(dlg->ENCODINGCOMBO), c.want_encoding);
        ApplyAndClose();
        EXPECT_EQ(G_TIDE.ICONSIZE, c.want_icon) << c.icon;
        EXPECT_EQ(G_TIDE.DEFAULTENCODING, c.want_encoding) << c.encoding;
        EXPECT_EQ(G_TIDE.DEFAULTEOLMODE, c.want_eol) << c.eol;
        EXPECT_EQ(G_TIDE.KEYWORDCASE, c.want_kcase);
        EXPECT_EQ(G_TIDE.TABWIDTH, 7);
        EXPECT_TRUE(G_TIDE.SHOWCHANGEHISTORY);
        EXPECT_FALSE(G_TIDE.AUTOCLOSEBLOCKS);
        EXPECT_EQ(G_TIDE.TERMINALPATH, "myterm");
        EXPECT_NE(Ini().find(std::string("DefaultEncoding=") + c.want_encoding + "\n"), std::string::npos);
    }
}

TEST_F(PrefsDialog, ApplyStoresEditedControlsLogsAndWritesBothFiles) {
    Open();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dlg->SHOWTOOLBARCHECK), FALSE);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(dlg->TABWIDTHSPIN), 99);  // the spin's limit holds
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(dlg->LINESPACINGSPIN), 3);
    // The check boxes are all turned on together, and the matching settings are looked at one by
    // one after Apply.
    for (GtkWidget* check : dlg->EDITORCHECKS) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
    gtk_combo_box_set_active(GTK_COMBO_BOX(dlg->KEYWORDCASECOMBO), 3);
    gtk_combo_box_set_active(GTK_COMBO_BOX(dlg->EOLCOMBO), 1);
    gtk_combo_box_set_active(GTK_COMBO_BOX(dlg->ICONSIZECOMBO), 0);
    ApplyAndClose();

    EXPECT_FALSE(G_TIDE.SHOWTOOLBAR);
    EXPECT_FALSE(gtk_widget_get_visible(toolbar));
    EXPECT_EQ(G_TIDE.TABWIDTH, 16);
    EXPECT_EQ(G_TIDE.LINESPACING, 3);
    // Pointers to members let one loop read the sixteen switches by name. A check box stored into
    // the wrong field would leave another switch at its earlier value.
    for (bool TIDESTATE::*f : {&TIDESTATE::USESPACESFORTABS, &TIDESTATE::SHOWLINENUMBERS,
                               &TIDESTATE::SHOWINDENTATIONGUIDES, &TIDESTATE::HIGHLIGHTSELECTIONMATCHES,
                               &TIDESTATE::ENABLECODEFOLDING, &TIDESTATE::DEFAULTWORDWRAP,
                               &TIDESTATE::DEFAULTSHOWWHITESPACE, &TIDESTATE::HIGHLIGHTMATCHINGBLOCKS,
                               &TIDESTATE::AUTOINDENTONENTER, &TIDESTATE::AUTOCLOSEBLOCKS,
                               &TIDESTATE::ENABLEAUTOCOMPLETE, &TIDESTATE::ENABLECALLTIPS,
                               &TIDESTATE::MONITOREXTERNALCHANGES, &TIDESTATE::CONVERTKEYWORDSONSAVE,
                               &TIDESTATE::DEFAULTBOM, &TIDESTATE::SHOWCHANGEHISTORY})
        EXPECT_TRUE(G_TIDE.*f);
    EXPECT_EQ(G_TIDE.KEYWORDCASE, 3);
    // Row 1 of the line-end list is stored as mode 0, the reverse of the lookup that picks the
    // starting row.
    EXPECT_EQ(G_TIDE.DEFAULTEOLMODE, 0);
    EXPECT_EQ(G_TIDE.ICONSIZE, 16);
    std::string text = Ini();
    for (const char* line : {"ShowToolbar=0\n", "TabWidth=16\n", "IconSize=16\n", "ActiveTheme=Default Light\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The debugger's settings have a file of their own, and Apply writes it even though this test
    // changed none of them.
    EXPECT_TRUE(FileExists(cfg + "/debugger.ini"));
    std::string log = ReadFile(mirror);
    EXPECT_NE(log.find("IDE preferences and theme 'Default Light' applied.\n"), std::string::npos) << log;
}

TEST_F(PrefsDialog, TheToolbarStaysAsItIsWhileTheDebuggerHasATarget) {
    // With a target present, Apply still stores the new toolbar setting but leaves the visible
    // widget as it is. Both halves are checked, since the setting and the widget part ways here.
    G_TDBG.TARGETSTATE = 1;
    Open();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dlg->SHOWTOOLBARCHECK), FALSE);
    ApplyAndClose();
    G_TDBG.TARGETSTATE = 0;
    EXPECT_FALSE(G_TIDE.SHOWTOOLBAR);
    EXPECT_TRUE(gtk_widget_get_visible(toolbar));
}

TEST_F(PrefsDialog, TheDragAndDropSwitchIsKeptButNotOfferedHere) {
    WriteIni("ide.ini", "[General]\nWin32ExperimentalOle2Dnd=0\n");
    SUBLOADIDEPREFERENCESFROMINI();
    ASSERT_FALSE(G_TIDE.WIN32EXPERIMENTALOLE2DND);
    Open();
    std::vector<std::string> checks;
    // The walk calls itself, which a plain lambda cannot do by name, so it is held in a
    // std::function captured by reference.
    std::function<void(GtkWidget*)> collect = [&](GtkWidget* w) {
        if (GTK_IS_CHECK_BUTTON(w)) checks.push_back(gtk_button_get_label(GTK_BUTTON(w)));
        if (!GTK_IS_CONTAINER(w)) return;
        GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* k = kids; k; k = k->next) collect(GTK_WIDGET(k->data));
        g_list_free(kids);
    };
    // Page 0 is the General tab. Comparing the full list of its check boxes catches an added
    // switch as well as a missing one.
    collect(gtk_notebook_get_nth_page(GTK_NOTEBOOK(dlg->NOTEBOOK), 0));
    EXPECT_EQ(checks, std::vector<std::string>{"Show Main Toolbar"});
    // The value has no control here, so it must pass through Apply untouched, both in memory and
    // in the file that is written again.
    ApplyAndClose();
    EXPECT_FALSE(G_TIDE.WIN32EXPERIMENTALOLE2DND);
    EXPECT_NE(Ini().find("\nWin32ExperimentalOle2Dnd=0\n"), std::string::npos) << Ini();
}

TEST_F(PrefsDialog, CompilerApplyRules) {
    struct {
        const char* path1;
        const char* path2;
        int row;
        intptr_t want_idx;
        const char* want_path;
    } cases[] = {
        {"/opt/fbc/fbc", "/opt/fbc64/fbc", 1, 1, "/opt/fbc64/fbc"},
        {"/opt/fbc/fbc", "  ", 1, 0, "/opt/fbc/fbc"},  // no second path: Compiler 1
        {" ", "/opt/fbc64/fbc", 0, 0, "fbc"},          // blank first path: fbc from PATH
        {" /usr/bin/fbc ", "", -1, 0, "/usr/bin/fbc"},
    };
    // A row of -1 leaves the list without a selection and counts as the first compiler. The second
    // compiler is used only when its path is not blank: with "  " the choice falls back to index 0
    // and the first path. Both paths are stored trimmed, so " /usr/bin/fbc " becomes
    // "/usr/bin/fbc".
    for (const auto& c : cases) {
        Open();
        SetText(dlg->COMPILERPATH1ENTRY, c.path1);
        SetText(dlg->COMPILERPATH2ENTRY, c.path2);
        gtk_combo_box_set_active(GTK_COMBO_BOX(dlg->ACTIVECOMPILERCOMBO), c.row);
        ApplyAndClose();
        EXPECT_EQ(G_TIDE.ACTIVECOMPILERIDX, c.want_idx) << c.path1 << "," << c.path2;
        EXPECT_EQ(G_TIDE.COMPILERPATH, c.want_path) << c.path1 << "," << c.path2;
        EXPECT_EQ(G_TIDE.COMPILERPATH1, FNTRIMBLANKS(c.path1));
        EXPECT_EQ(G_TIDE.COMPILERPATH2, FNTRIMBLANKS(c.path2));
    }
    Open();
    // The last case ended on the first compiler, and a newly opened dialog must show that stored
    // choice even though no row was selected before.
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(dlg->ACTIVECOMPILERCOMBO)), 0);
    // The same text goes into two fields that are treated differently: the compiler flags keep
    // their outer blanks, while the linker flags are trimmed. The run path is trimmed too and its
    // backslashes become slashes; the semicolon between folders stays.
    SetText(dlg->DEFAULTFLAGSENTRY, " -g -exx ");
    SetText(dlg->LINKERFLAGSENTRY, " -g -exx ");
    SetText(dlg->EXTRARUNPATHENTRY, " C:\\GTK3\\bin;D:\\lib ");
    ApplyAndClose();
    EXPECT_EQ(G_TIDE.DEFAULTFLAGS, " -g -exx ");
    EXPECT_EQ(G_TIDE.DEFAULTLINKERFLAGS, "-g -exx");
    EXPECT_EQ(G_TIDE.EXTRARUNPATH, "C:/GTK3/bin;D:/lib");
}

TEST_F(PrefsDialog, PresetAndFolderWorkingCopiesGoLiveOnlyOnApply) {
    G_TIDE.BUILDPRESETCOUNT = 2;
    G_TIDE.BUILDPRESETS[0] = {"GUI App", "-s gui"};
    G_TIDE.BUILDPRESETS[1] = {"Plain", ""};
    G_TIDE.ACTIVEBUILDPRESET = 1;
    SUBIDECLEARGLOBALINCLUDEDIRS();
    FNIDEADDGLOBALINCLUDEDIR("/opt/Foo");
    SUBIDECLEARGLOBALLIBDIRS();
    Open();
    // A preset's row shows its flags in brackets after the name, and a preset without flags shows
    // the name alone.
    EXPECT_EQ(ListRows(dlg->PRESETCTX.LISTBOX), (std::vector<std::string>{"GUI App (-s gui)", "Plain"}));
    GtkListBoxRow* sel = gtk_list_box_get_selected_row(GTK_LIST_BOX(dlg->PRESETCTX.LISTBOX));
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(gtk_list_box_row_get_index(sel), 1);
    EXPECT_EQ(ListRows(dlg->INCCTX.LISTBOX), (std::vector<std::string>{"/opt/Foo"}));
    EXPECT_TRUE(gtk_widget_get_sensitive(dlg->INCCTX.REMOVEBUTTON));
    // The library list was cleared before opening, so it has no row to remove and its button is
    // off, unlike the one of the include list.
    EXPECT_FALSE(gtk_widget_get_sensitive(dlg->LIBCTX.REMOVEBUTTON));

    // Writing to the dialog's copy stands in for the preset buttons. COUNT has to rise with the
    // new slot, and ACTIVEINDEX points at it, so that Apply carries over three presets with the
    // new one active.
    dlg->PRESETCTX.PRESETS[2] = {"Debug", "-g"};
    dlg->PRESETCTX.COUNT = 3;
    dlg->PRESETCTX.ACTIVEINDEX = 2;
    // "/opt/foo/" loses its slash and is new because case matters. "/opt/Foo//" folds to the entry
    // already there, and the blank text is ignored. The list therefore grows from one folder to
    // two.
    for (const char* d : {"/opt/foo/", "/opt/Foo//", "  "}) SUBGLOBINCCTXADD(&dlg->INCCTX, d);
    SUBGLOBINCCTXADD(&dlg->LIBCTX, "C:\\");
    // The live lists must still have their old sizes at this point; a change before Apply could
    // not be undone by Cancel.
    EXPECT_EQ(G_TIDE.INCLUDEDIRCOUNT, 1);
    EXPECT_EQ(G_TIDE.BUILDPRESETCOUNT, 2);
    ApplyAndClose();

    EXPECT_EQ(G_TIDE.BUILDPRESETCOUNT, 3);
    EXPECT_EQ(G_TIDE.ACTIVEBUILDPRESET, 2);
    EXPECT_EQ(G_TIDE.BUILDPRESETS[2].FLAGS, "-g");
    EXPECT_EQ(G_TIDE.INCLUDEDIRS, (std::vector<std::string>{"/opt/Foo", "/opt/foo"}));
    // A drive root keeps its slash, so "C:\" is stored as "C:/" and not as "C:".
    EXPECT_EQ(G_TIDE.LIBDIRS, (std::vector<std::string>{"C:/"}));
    EXPECT_NE(ReadFile(mirror).find("symbol cache cleared due to include directories change"), std::string::npos);
}

TEST_F(PrefsDialog, IncludeSignatureAndTheChoiceOfRefresh) {
    // The signature is the number of folders followed by the folders themselves, with a bar before
    // each. Blanks are trimmed and backslashes become slashes, so two spellings of one folder
    // compare equal, while a difference in letter case still counts as a change.
    EXPECT_EQ(FNISGETGLOBALINCLUDESIGNATURE({}), "0");
    EXPECT_EQ(FNISGETGLOBALINCLUDESIGNATURE({" /opt/Foo ", "C:\\inc"}), "2|/opt/Foo|C:/inc");
    EXPECT_NE(FNISGETGLOBALINCLUDESIGNATURE({"/opt/Foo"}), FNISGETGLOBALINCLUDESIGNATURE({"/opt/foo"}));
    struct {
        std::vector<std::string> before, after;
        bool project;
        EPREFSREFRESH want;
    } cases[] = {
        {{"/a"}, {"/a", "/b"}, false, PREFSREFRESH_HEADERS},
        {{"/a"}, {"/A"}, true, PREFSREFRESH_HEADERS},
        {{"/a"}, {"/a"}, true, PREFSREFRESH_PROJECT},
        {{}, {}, false, PREFSREFRESH_ACTIVETAB},
    };
    // A changed signature wins over an open project: the second case has a project and still asks
    // for the headers. With equal signatures an open project is refreshed, and without one only
    // the active tab.
    for (const auto& c : cases)
        EXPECT_EQ(FNPREFSCHOOSEREFRESH(FNISGETGLOBALINCLUDESIGNATURE(c.before), FNISGETGLOBALINCLUDESIGNATURE(c.after),
                                       c.project),
                  c.want);

    // The live lists keep folders that differ in letter case; slashes still fold.
    SUBIDECLEARGLOBALLIBDIRS();
    EXPECT_TRUE(FNIDEADDGLOBALLIBDIR("/opt/Foo"));
    EXPECT_TRUE(FNIDEADDGLOBALLIBDIR("/opt/foo"));
    // With its slashes turned and the last one removed this is "/opt/foo", which is already
    // listed, so the add reports false and the count stays at 2.
    EXPECT_FALSE(FNIDEADDGLOBALLIBDIR("\\opt\\foo\\"));
    EXPECT_EQ(G_TIDE.LIBDIRCOUNT, 2);
    SUBIDECLEARGLOBALLIBDIRS();
}

TEST_F(PrefsDialog, DebuggerSettingsAreTrimmedSavedAndNothingIsSentWithoutAStoppedProgram) {
    Open();
    // Tabs and line ends are trimmed as well as blanks, and the path's backslashes become slashes
    // before it is stored.
    SetText(dlg->GDBPATHENTRY, " \tC:\\gdb\\gdb.exe\r\n");
    SetText(dlg->TERMINALENTRY, "\t xterm ");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dlg->RAWMICHECK), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dlg->HIDEDOLLARCHECK), FALSE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dlg->DECODESTRCHECK), TRUE);
    // This marker shows whether Apply touched the debugger's view of local variables. No program
    // is stopped here, so it must still read "kept" afterwards.
    G_TDBG.LOCALSSIGNATURE = "kept";
    ApplyAndClose();
    EXPECT_EQ(G_TDBG.GDBPATH, "C:/gdb/gdb.exe");
    EXPECT_EQ(G_TDBG.TERMINAL, "xterm");
    EXPECT_TRUE(G_TDBG.RAWMILOG);
    EXPECT_FALSE(G_TDBG.HIDEDOLLARVARS);
    EXPECT_TRUE(G_TDBG.DECODEFBSTRINGS);
    EXPECT_EQ(G_TDBG.LOCALSSIGNATURE, "kept");
    std::string ini_text = ReadFile(cfg + "/debugger.ini");
    EXPECT_NE(ini_text.find("gdb_path=C:/gdb/gdb.exe\nterminal=xterm\nraw_mi_log=1\nhide_dollar_vars=0\n"),
              std::string::npos)
        << ini_text;
    // The debugger's state is global and the fixtures do not reset these fields, so the test puts
    // them back itself.
    G_TDBG.GDBPATH.clear();
    G_TDBG.TERMINAL.clear();
    G_TDBG.RAWMILOG = false;
}

TEST_F(PrefsDialog, ThemeControlsRoundTripAndColoursReadBackInCanonicalForm) {
    G_TIDE.ACTIVETHEME.EDITORBG = "abcdef";    // no "#"
    G_TIDE.ACTIVETHEME.SYNSTRINGFG = "bogus";  // does not parse: opaque black
    G_TIDE.ACTIVETHEME.SELMATCHALPHA = 85;
    G_TIDE.ACTIVETHEME.SYNKEYWORD6ITALIC = true;
    // The copy is taken after the four fields were changed and before the dialog opens, so it
    // holds what the controls were loaded from.
    TIDETHEME before = G_TIDE.ACTIVETHEME;
    Open();
    EXPECT_EQ(ComboText(dlg->THEMECTX.THEMECOMBO), "Default Light");
    // A built-in theme can be neither saved nor deleted, so both buttons are off and the hint
    // points to New / Clone.
    EXPECT_FALSE(gtk_widget_get_sensitive(dlg->THEMECTX.SAVEBUTTON));
    EXPECT_FALSE(gtk_widget_get_sensitive(dlg->THEMECTX.DELETEBUTTON));
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(dlg->THEMECTX.HINTLABEL))),
              "Built-in preset (click 'New / Clone' to save custom theme)");
    // This reads the controls back into WORKTHEME without applying anything. A colour comes back
    // as "#" and six capital digits: "abcdef" gains the sign, and a colour that did not parse
    // returns as the black its button showed. The name and the built-in flag have no control and
    // must survive.
    SUBPREFSREADCONTROLSTOTHEME(&dlg->THEMECTX);
    const TIDETHEME& t = dlg->THEMECTX.WORKTHEME;
    EXPECT_EQ(t.EDITORBG, "#ABCDEF");
    EXPECT_EQ(t.SYNSTRINGFG, "#000000");
    EXPECT_EQ(t.SELMATCHALPHA, 85);
    EXPECT_TRUE(t.SYNKEYWORD6ITALIC);
    EXPECT_EQ(t.SYNCOMMENTFG, before.SYNCOMMENTFG);
    EXPECT_EQ(t.HISTORYREVERTEDBG, before.HISTORYREVERTEDBG);
    EXPECT_EQ(t.DIFFPHANTOMBG, before.DIFFPHANTOMBG);
    EXPECT_EQ(t.CALLTIPHIGHLIGHTFG, before.CALLTIPHIGHLIGHTFG);
    EXPECT_EQ(t.NAME, "Default Light");
    EXPECT_TRUE(t.ISBUILTIN);

    GdkRGBA red{1, 0, 0, 0.5};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dlg->THEMECTX.CONTROLS[7]), &red);  // EDITORBG
    // The stored form has no place for transparency, so half-transparent red reads back as plain
    // "#FF0000".
    EXPECT_EQ(FNPREFSGETCOLORBTN(dlg->THEMECTX.CONTROLS[7]), "#FF0000");
    CancelAndClose();
    // Cancel brings back the exact starting text without its "#", so the theme is restored from a
    // copy and not read from the controls.
    EXPECT_EQ(G_TIDE.ACTIVETHEME.EDITORBG, "abcdef");  // the starting theme is back
    EXPECT_FALSE(FileExists(FNTHEMEGETTHEMESDIR() + "/Default Light.ini"));
}

// A custom theme made from Default Dark, saved to its file and made the active one.
static TIDETHEME ActiveCustomTheme(const std::string& name) {
    TIDETHEME custom;
    SUBTHEMEINITDEFAULTDARK(custom);
    // The name and the flag are set after the dark colours are filled in; set earlier, they could
    // be overwritten. With the flag off the dialog treats the theme as the user's own and allows
    // Save and Delete.
    custom.NAME = name;
    custom.ISBUILTIN = false;
    // EXPECT is used because an ASSERT returns without a value, which a function that returns a
    // theme cannot do.
    EXPECT_TRUE(FNTHEMESAVETOFILE(custom));
    G_TIDE.ACTIVETHEME = custom;
    return custom;
}

TEST_F(PrefsDialog, ApplyWithACustomThemeWritesItsFile) {
    TIDETHEME custom = ActiveCustomTheme("Night Owl");
    Open();
    EXPECT_EQ(ComboText(dlg->THEMECTX.THEMECOMBO), "Night Owl");
    EXPECT_TRUE(gtk_widget_get_sensitive(dlg->THEMECTX.SAVEBUTTON));
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(dlg->THEMECTX.HINTLABEL))), "Custom user theme (.ini)");
    GdkRGBA green{0, 1, 0, 1};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dlg->THEMECTX.CONTROLS[7]), &green);
    ApplyAndClose();
    EXPECT_EQ(G_TIDE.ACTIVETHEME.EDITORBG, "#00FF00");
    // The colour was changed without pressing Save, so finding it in the theme's own file shows
    // that Apply writes a custom theme there as well as making it active. The file name goes
    // through the same function the program uses for it.
    std::string file = ReadFile(FNTHEMEGETTHEMESDIR() + "/" + FNTHEMESANITIZEFILENAME(custom) + ".ini");
    EXPECT_NE(file.find("#00FF00"), std::string::npos);
    EXPECT_NE(ReadFile(mirror).find("IDE preferences and theme 'Night Owl' applied."), std::string::npos);
}

TEST_F(PrefsDialog, ClosingStoresANewSizeOfAtLeast360By300) {
    struct {
        int w, h;
        intptr_t stored_w, stored_h;
        bool written;
    } cases[] = {
        {640, 480, 640, 480, true},
        {359, 480, 640, 480, false},  // too narrow: the stored size stays
        {640, 299, 640, 480, false},
        {640, 480, 640, 480, false},  // unchanged: nothing to write
        {700, 300, 700, 300, true},
    };
    // Starting from zero means no size is stored yet, so the first case has something new to
    // write.
    G_TIDE.PREFSDLGWIDTH = 0;
    G_TIDE.PREFSDLGHEIGHT = 0;
    for (const auto& c : cases) {
        // Removing the file before each case makes its presence afterwards answer whether this one
        // close wrote the settings.
        g_unlink(ini.c_str());
        Open();
        // As a window manager would: the X window gets the size whatever the dialog asks for.
        gdk_window_resize(gtk_widget_get_window(dlg->DIALOG), c.w, c.h);
        // A resize reaches GTK as an event some time after the request, so the test waits until
        // the window reports the new size. Closing earlier could store the old one.
        ASSERT_TRUE(PumpUntil([&] {
            int w = 0, h = 0;
            gtk_window_get_size(GTK_WINDOW(dlg->DIALOG), &w, &h);
            return w == c.w && h == c.h;
        })) << c.w << "x" << c.h;
        CancelAndClose();
        // The cases build on each other: 359x480 and 640x299 each miss one limit, so 640x480 from
        // the first case stays. 700x300 meets the height limit exactly and is stored. The dialog
        // is cancelled each time, so the size is kept even when the settings are not.
        EXPECT_EQ(G_TIDE.PREFSDLGWIDTH, c.stored_w) << c.w << "x" << c.h;
        EXPECT_EQ(G_TIDE.PREFSDLGHEIGHT, c.stored_h) << c.w << "x" << c.h;
        EXPECT_EQ(FileExists(ini), c.written) << c.w << "x" << c.h;
    }
    Open();
    int w = 0, h = 0;
    // A dialog opened now must ask for the size stored by the last case.
    gtk_window_get_default_size(GTK_WINDOW(dlg->DIALOG), &w, &h);
    EXPECT_EQ(w, 700);
    EXPECT_EQ(h, 300);
}

// No page, scrolled or not, makes the dialog wider than the smallest width it stores.
TEST_F(PrefsDialog, NoPageForcesADialogWiderThan360) {
    Open();
    for (int i = 0; i < gtk_notebook_get_n_pages(GTK_NOTEBOOK(dlg->NOTEBOOK)); ++i) {
        int min_w = 0;
        gtk_widget_get_preferred_width(gtk_notebook_get_nth_page(GTK_NOTEBOOK(dlg->NOTEBOOK), i), &min_w, nullptr);
        // A page may need at most 340 pixels, which leaves 20 of the 360 for what the dialog puts
        // around it. The label in the message tells which tab is too wide.
        EXPECT_LE(min_w, 340) << TabLabel(dlg->NOTEBOOK, i);
    }
    int min_w = 0;
    gtk_widget_get_preferred_width(dlg->DIALOG, &min_w, nullptr);
    EXPECT_LE(min_w, 360);
}

TEST_F(PrefsDialog, ReadBlockedSettingsChangeOnlyInMemory) {
    // With reading blocked, writing ide.ini could replace settings that were never loaded. Apply
    // still changes the values in memory and writes debugger.ini, which the block does not cover.
    // The base fixture's TearDown lifts the block again.
    G_BIDEPREFSREADBLOCKED = true;
    Open();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dlg->SHOWTOOLBARCHECK), FALSE);
    ApplyAndClose();
    EXPECT_FALSE(G_TIDE.SHOWTOOLBAR);
    EXPECT_FALSE(FileExists(ini));
    EXPECT_TRUE(FileExists(cfg + "/debugger.ini"));
}

// The modal run: Escape and the window's close button cancel; Apply applies; the dialog is gone after.
TEST_F(PrefsDialog, TheModalRunEndsWithApplyOrCancel) {
    struct {
        const char* how;
        bool applies;
    } cases[] = {{"apply", true}, {"escape", false}, {"delete", false}, {"cancel", false}};
    for (const auto& c : cases) {
        G_TIDE.SHOWTOOLBAR = true;
        // The lower-case name shows whether Apply ran: applying turns it into "KOI8-R", while each
        // way of cancelling leaves it as it is.
        G_TIDE.DEFAULTENCODING = "koi8-r";
        g_unlink(ini.c_str());
        std::string how = c.how;
        // The modal run blocks the caller, so the answer has to come from a timer that fires
        // inside the run's own event loop. It looks every 20 ms until the dialog is shown, answers
        // once and then removes itself.
        g_timeout_add(20, [](gpointer data) -> gboolean {
            const std::string& how = *static_cast<std::string*>(data);
            GtkWidget* dialog = FindShownDialog("IDE Preferences");
            if (!dialog) return G_SOURCE_CONTINUE;
            if (how == "apply") gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            else if (how == "cancel") gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            else if (how == "delete") gtk_window_close(GTK_WINDOW(dialog));
            else g_signal_emit_by_name(dialog, "close");  // what Escape is bound to
            return G_SOURCE_REMOVE;
        }, &how);
        SUBSHOWPREFERENCESDIALOG();
        // The timer holds a pointer to the local variable how. If the dialog never appeared the
        // timer would still be waiting, so it is removed before that variable goes out of scope.
        g_source_remove_by_user_data(&how);
        EXPECT_EQ(G_TIDE.DEFAULTENCODING, c.applies ? "KOI8-R" : "koi8-r") << c.how;
        EXPECT_EQ(FileExists(ini), c.applies) << c.how;  // the size is already stored after the first run
        // A dialog that is hidden but not destroyed would still be in this list, so the check
        // covers more than what is on screen.
        GList* tops = gtk_window_list_toplevels();
        for (GList* t = tops; t; t = t->next)
            EXPECT_FALSE(GTK_IS_DIALOG(t->data)) << c.how;
        g_list_free(tops);
    }
}

namespace {

// One pending answer to a dialog. WhenDialog allocates it for its timer, and the timer's callback
// deletes it once the action has run.
struct TDIALOGACTION {
    std::string TITLE;  // empty: a message dialog
    std::function<void(GtkDialog*)> ACT;
};

// Acts on the next dialog titled title (a message dialog when title is empty) once its run shows it.
void WhenDialog(const std::string& title, std::function<void(GtkDialog*)> act) {
    // The timer must be set before the code that opens the dialog, since that code does not return
    // until the dialog is answered. The search repeats every 20 ms, so it does not matter how long
    // the dialog takes to appear. The action is moved into heap memory because it runs after this
    // function has returned.
    g_timeout_add(20, [](gpointer data) -> gboolean {
        auto* a = static_cast<TDIALOGACTION*>(data);
        GtkWidget* hit = nullptr;
        GList* tops = gtk_window_list_toplevels();
        for (GList* t = tops; t; t = t->next) {
            GtkWidget* w = GTK_WIDGET(t->data);
            // Dialogs that exist but are not shown are passed over: an answer sent before the run
            // has started would be lost.
            if (!GTK_IS_DIALOG(w) || !gtk_widget_get_visible(w)) continue;
            const gchar* name = gtk_window_get_title(GTK_WINDOW(w));
            if (a->TITLE.empty() ? GTK_IS_MESSAGE_DIALOG(w) : (name && a->TITLE == name)) hit = w;
        }
        g_list_free(tops);
        if (!hit) return G_SOURCE_CONTINUE;
        a->ACT(GTK_DIALOG(hit));
        // The action runs before its holder is deleted, and returning G_SOURCE_REMOVE keeps the
        // timer from using the freed pointer again.
        delete a;
        return G_SOURCE_REMOVE;
    }, new TDIALOGACTION{title, std::move(act)});
}

// The entries of a dialog's content, from top to bottom.
std::vector<GtkWidget*> Entries(GtkDialog* d) {
    std::vector<GtkWidget*> out;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
        if (GTK_IS_ENTRY(w)) out.push_back(w);
        if (!GTK_IS_CONTAINER(w)) return;
        GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* k = kids; k; k = k->next) walk(GTK_WIDGET(k->data));
        g_list_free(kids);
    };
    walk(gtk_dialog_get_content_area(d));
    // Container order need not follow the screen, for instance in a grid, so entries are sorted by
    // their vertical position in the dialog. The positions exist only after layout, which holds
    // for a dialog that WhenDialog has found shown.
    auto top = [d](GtkWidget* w) {
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(w, GTK_WIDGET(d), 0, 0, &x, &y);
        return y;
    };
    std::sort(out.begin(), out.end(), [&](GtkWidget* a, GtkWidget* b) { return top(a) < top(b); });
    return out;
}

int64_t Selected(GtkWidget* list) { return FNPREFSSELECTEDROW(list); }

void SelectRow(GtkWidget* list, int row) {
    gtk_list_box_select_row(GTK_LIST_BOX(list), gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), row));
}

}  // namespace

TEST_F(PrefsDialog, PresetButtonsFollowTheSelectionAndTheActivePresetFollowsItsPreset) {
    G_TIDE.BUILDPRESETCOUNT = 4;
    G_TIDE.BUILDPRESETS[0] = {"A", ""};
    G_TIDE.BUILDPRESETS[1] = {"B", ""};
    G_TIDE.BUILDPRESETS[2] = {"C", ""};
    G_TIDE.BUILDPRESETS[3] = {"D", ""};
    G_TIDE.ACTIVEBUILDPRESET = 2;
    Open();
    // This refers to the dialog's own copy, so the button handlers below change the very state
    // that the checks read.
    TBUILDPRESETLISTCTX& c = dlg->PRESETCTX;
    auto states = [&] {
        return std::vector<bool>{(bool)gtk_widget_get_sensitive(c.EDITBUTTON), (bool)gtk_widget_get_sensitive(c.DELETEBUTTON),
                                 (bool)gtk_widget_get_sensitive(c.MOVEUPBUTTON),
                                 (bool)gtk_widget_get_sensitive(c.MOVEDOWNBUTTON)};
    };
    struct {
        int row;
        std::vector<bool> want;  // Edit, Delete, Move Up, Move Down
    } rows[] = {{0, {true, true, false, true}}, {2, {true, true, true, true}}, {3, {true, true, true, false}}};
    for (const auto& r : rows) {
        SelectRow(c.LISTBOX, r.row);
        EXPECT_EQ(states(), r.want) << r.row;
    }
    gtk_list_box_unselect_all(GTK_LIST_BOX(c.LISTBOX));
    EXPECT_EQ(states(), (std::vector<bool>{false, false, false, false}));

    auto names = [&] { return ListRows(c.LISTBOX); };
    // Moving C up from row 2 must take the active mark with it to row 1, since the mark is a
    // position and not a name.
    SelectRow(c.LISTBOX, 2);
    CBONBUILDPRESETMOVEUPCLICKED(nullptr, &c);  // the active one moves: it stays active
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C", "B", "D"}));
    EXPECT_EQ(c.ACTIVEINDEX, 1);
    EXPECT_EQ(Selected(c.LISTBOX), 1);
    // A moves down past C, so C slides from row 1 to row 0. The active index has to follow
    // although C was not the selected preset.
    SelectRow(c.LISTBOX, 0);
    CBONBUILDPRESETMOVEDOWNCLICKED(nullptr, &c);  // its neighbour moves over it
    EXPECT_EQ(names(), (std::vector<std::string>{"C", "A", "B", "D"}));
    EXPECT_EQ(c.ACTIVEINDEX, 0);
    SelectRow(c.LISTBOX, 3);
    CBONBUILDPRESETMOVEDOWNCLICKED(nullptr, &c);  // already last
    EXPECT_EQ(names(), (std::vector<std::string>{"C", "A", "B", "D"}));
    SelectRow(c.LISTBOX, 1);
    CBONBUILDPRESETDELETECLICKED(nullptr, &c);  // below the active one: it keeps its preset
    EXPECT_EQ(names(), (std::vector<std::string>{"C", "B", "D"}));
    EXPECT_EQ(c.ACTIVEINDEX, 0);
    // The active mark is put on D, the last row, so that the next delete removes the active preset
    // itself. Afterwards the mark goes to row 0, while the selection goes to the new last row, 1.
    c.ACTIVEINDEX = 2;
    SelectRow(c.LISTBOX, 2);
    CBONBUILDPRESETDELETECLICKED(nullptr, &c);  // the active one: the first becomes active
    EXPECT_EQ(names(), (std::vector<std::string>{"C", "B"}));
    EXPECT_EQ(c.ACTIVEINDEX, 0);
    EXPECT_EQ(Selected(c.LISTBOX), 1);
    // The first call removes B, which is still selected. The second finds one preset left and
    // refuses, so the list never becomes empty.
    CBONBUILDPRESETDELETECLICKED(nullptr, &c);
    CBONBUILDPRESETDELETECLICKED(nullptr, &c);  // the last preset stays
    EXPECT_EQ(names(), (std::vector<std::string>{"C"}));
    SelectRow(c.LISTBOX, 0);
    // The remaining preset can be edited, but it is too few to delete and has no neighbour to
    // change places with.
    EXPECT_EQ(states(), (std::vector<bool>{true, false, false, false}));
    CBONBUILDPRESETDELETECLICKED(nullptr, nullptr);  // no state: nothing happens
}

TEST_F(PrefsDialog, PresetPromptAddsEditsAndRefusesABarInTheName) {
    Open();
    TBUILDPRESETLISTCTX& c = dlg->PRESETCTX;
    int64_t count = c.COUNT;
    // The answer is prepared before the button handler runs, because the handler returns only when
    // the prompt has closed.
    WhenDialog("Add Compiler Preset", [](GtkDialog* d) {
        std::vector<GtkWidget*> e = Entries(d);
        ASSERT_EQ(e.size(), 2u);
        // The bar is dropped and the outer blanks are trimmed, so this becomes "FastBuild". In the
        // flags only the outer blanks go; the one inside "-O 3" stays.
        gtk_entry_set_text(GTK_ENTRY(e[0]), "  Fast|Build  ");
        gtk_entry_set_text(GTK_ENTRY(e[1]), " -O 3 ");
        gtk_widget_activate(e[1]);  // Enter in the flags entry confirms
    });
    CBONBUILDPRESETADDCLICKED(nullptr, &c);
    ASSERT_EQ(c.COUNT, count + 1);
    EXPECT_EQ(c.PRESETS[count].NAME, "FastBuild");
    EXPECT_EQ(c.PRESETS[count].FLAGS, "-O 3");
    EXPECT_EQ(Selected(c.LISTBOX), count);

    WhenDialog("Edit Compiler Preset", [](GtkDialog* d) {
        std::vector<GtkWidget*> e = Entries(d);
        EXPECT_EQ(std::string(gtk_entry_get_text(GTK_ENTRY(e[0]))), "FastBuild");
        gtk_entry_set_text(GTK_ENTRY(e[0]), "   ");  // a blank name changes nothing
        gtk_dialog_response(d, GTK_RESPONSE_ACCEPT);
    });
    CBONBUILDPRESETEDITCLICKED(nullptr, &c);
    EXPECT_EQ(c.PRESETS[count].NAME, "FastBuild");

    // The list is made to look full without filling its slots. The handler must return before it
    // opens a prompt: no answer is prepared here, so an open prompt would hold the test.
    c.COUNT = BUILD_PRESET_CAPACITY;
    CBONBUILDPRESETADDCLICKED(nullptr, &c);  // full: no prompt opens
    EXPECT_EQ(c.COUNT, BUILD_PRESET_CAPACITY);
}

TEST_F(PrefsDialog, FolderListsNormaliseAddsAndRemoveRows) {
    Open();
    TGLOBINCCTX& inc = dlg->INCCTX;
    const std::pair<const char*, const char*> adds[] = {
        {"/usr/include/", "/usr/include"}, {"C:\\", "C:/"}, {"/", "/"}, {"D:\\lib\\\\", "D:/lib"}};
    for (auto [in, want] : adds) {
        SUBGLOBINCCTXADD(&inc, in);
        // Trailing slashes go, except where the slash is the root itself, as in "/" and "C:/".
        EXPECT_EQ(inc.DIRS.back(), want) << in;
    }
    // Without its slashes this equals the first folder, so the count stays at four.
    SUBGLOBINCCTXADD(&inc, "/usr/include//");
    EXPECT_EQ(inc.COUNT, 4);
    // A row past the end falls back to the first row when the list is filled again, so a selection
    // remains.
    SUBREFRESHGLOBINCLISTBOX(&inc, 99);
    EXPECT_EQ(Selected(inc.LISTBOX), 0);
    SelectRow(inc.LISTBOX, 3);
    CBONGLOBINCREMOVECLICKED(nullptr, &inc);
    EXPECT_EQ(ListRows(inc.LISTBOX), (std::vector<std::string>{"/usr/include", "C:/", "/"}));
    // Removing the last of four rows leaves rows 0 to 2, and the selection moves up to row 2 so
    // that Remove can be pressed again.
    EXPECT_EQ(Selected(inc.LISTBOX), 2);
    // Each call depends on the selection the one before it left behind; three calls empty the list
    // and turn the button off.
    for (int i = 0; i < 3; ++i) CBONGLOBINCREMOVECLICKED(nullptr, &inc);
    EXPECT_EQ(inc.COUNT, 0);
    EXPECT_FALSE(gtk_widget_get_sensitive(inc.REMOVEBUTTON));
}

TEST_F(PrefsDialog, ChoosingAThemePreviewsItAndSchedulesOneListRebuild) {
    TIDETHEME custom;
    SUBTHEMEINITDEFAULTLIGHT(custom);
    custom.NAME = "Big Font";
    custom.ISBUILTIN = false;
    // The other interface font is what sets this theme apart: choosing a theme that changes it
    // schedules a rebuild of the theme list.
    custom.UIFONT = "Sans 14";
    ASSERT_TRUE(FNTHEMESAVETOFILE(custom));
    Open();
    TTHEMEDLGCTX& t = dlg->THEMECTX;
    // Selecting a row runs the preview at once, so the active theme is already Default Dark. The
    // font is the same, so no rebuild is waiting and the id stays 0.
    gtk_combo_box_set_active(GTK_COMBO_BOX(t.THEMECOMBO), 1);  // Default Dark: same interface font
    EXPECT_EQ(G_TIDE.ACTIVETHEME.NAME, "Default Dark");
    EXPECT_EQ(t.REBUILDIDLEID, 0u);
    gtk_combo_box_set_active(GTK_COMBO_BOX(t.THEMECOMBO), 2);
    EXPECT_EQ(t.WORKTHEME.NAME, "Big Font");
    EXPECT_TRUE(gtk_widget_get_sensitive(t.SAVEBUTTON));
    guint pending = t.REBUILDIDLEID;
    EXPECT_NE(pending, 0u);
    gtk_combo_box_set_active(GTK_COMBO_BOX(t.THEMECOMBO), 0);
    // The font changes again before the first rebuild has run. The id staying the same shows that
    // no second rebuild was queued beside it.
    EXPECT_EQ(t.REBUILDIDLEID, pending);  // still the one rebuild
    GtkWidget* before = t.THEMECOMBO;
    g_object_ref(before);  // so that the new list cannot take the old one's address
    // The rebuild runs when the event loop is idle, so events are handled until its id is back to
    // 0. The combo box is then a new widget, and t.THEMECOMBO has to be read again instead of
    // using the old pointer.
    ASSERT_TRUE(PumpUntil([&] { return t.REBUILDIDLEID == 0; }));
    EXPECT_NE(t.THEMECOMBO, before);
    g_object_unref(before);
    EXPECT_EQ(ComboText(t.THEMECOMBO), "Default Light");
    EXPECT_FALSE(FileExists(ini));
    CancelAndClose();
    // The previews replaced the active theme without writing it to ide.ini, and Cancel leaves the
    // starting theme active.
    EXPECT_EQ(G_TIDE.ACTIVETHEME.NAME, "Default Light");
}

TEST_F(PrefsDialog, NewCloneRefusesBuiltInNamesAndCreatesAtOnce) {
    Open();
    TTHEMEDLGCTX& t = dlg->THEMECTX;
    for (const char* name : {"  default DARK ", ""}) {
        // The lambda keeps its own copy of the text because it runs later, inside the prompt.
        std::string typed = name;
        WhenDialog("New / Clone Theme", [typed](GtkDialog* d) {
            std::vector<GtkWidget*> e = Entries(d);
            EXPECT_EQ(std::string(gtk_entry_get_text(GTK_ENTRY(e[0]))), "Default Light Custom");
            gtk_entry_set_text(GTK_ENTRY(e[0]), typed.c_str());
            gtk_widget_activate(e[0]);
        });
        CBONPREFSTHEMENEWCLICKED(nullptr, &t);
    }
    // The built-in name is recognised after trimming and in another letter case, and the message
    // repeats it trimmed but in the case it was typed.
    EXPECT_NE(ReadFile(mirror).find("Error: cannot overwrite built-in theme 'default DARK'.\n"), std::string::npos);
    // Only the two built-in themes are listed, so neither refused name left an entry.
    EXPECT_EQ(FNTHEMEGETCOUNT(), 2);

    // Accepting the suggested name creates the file, selects the theme and makes it active
    // straight away, without Apply.
    WhenDialog("New / Clone Theme", [](GtkDialog* d) { gtk_widget_activate(Entries(d)[0]); });
    CBONPREFSTHEMENEWCLICKED(nullptr, &t);
    EXPECT_TRUE(FileExists(FNTHEMEGETTHEMESDIR() + "/Default Light Custom.ini"));
    EXPECT_NE(ReadFile(mirror).find("Created new theme: Default Light Custom\n"), std::string::npos);
    EXPECT_EQ(ComboText(t.THEMECOMBO), "Default Light Custom");
    EXPECT_TRUE(gtk_widget_get_sensitive(t.DELETEBUTTON));
    EXPECT_EQ(G_TIDE.ACTIVETHEME.NAME, "Default Light Custom");

    // The empty title matches the message dialog that asks for confirmation. After the delete the
    // dialog has to show a theme that still exists, so it goes back to Default Light.
    WhenDialog("", [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_YES); });
    CBONPREFSTHEMEDELETECLICKED(nullptr, &t);
    EXPECT_FALSE(FileExists(FNTHEMEGETTHEMESDIR() + "/Default Light Custom.ini"));
    EXPECT_NE(ReadFile(mirror).find("Theme deleted: Default Light Custom\n"), std::string::npos);
    EXPECT_EQ(t.WORKTHEME.NAME, "Default Light");
}

TEST_F(PrefsDialog, AThemeFileThatCannotBeWrittenIsLogged) {
    std::string dir = FNTHEMEGETTHEMESDIR();
    // A link into a folder that does not exist: no temporary file can be made beside its target.
    ASSERT_EQ(symlink((dir + "/missing/Blocked.ini").c_str(), (dir + "/Blocked.ini").c_str()), 0);
    Open();
    TTHEMEDLGCTX& t = dlg->THEMECTX;
    WhenDialog("New / Clone Theme", [](GtkDialog* d) {
        gtk_entry_set_text(GTK_ENTRY(Entries(d)[0]), "Blocked");
        gtk_widget_activate(Entries(d)[0]);
    });
    CBONPREFSTHEMENEWCLICKED(nullptr, &t);
    std::string log = ReadFile(mirror);
    EXPECT_NE(log.find("Could not write the theme file: " + dir + "/Blocked.ini\n"), std::string::npos) << log;
    // A failed write must not look like success: there is no message about a new theme, and the
    // active theme stays the one from before.
    EXPECT_EQ(log.find("Created new theme"), std::string::npos);
    EXPECT_EQ(G_TIDE.ACTIVETHEME.NAME, "Default Light");
}

namespace {

void SendKey(GtkWidget* w, guint keyval, guint state) {
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    // Freeing the event also drops a reference to its window, so one is added here; without it the
    // widget's window would lose a reference that it still needs. The widget must already be
    // realized to have a window.
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
    ev->key.keyval = keyval;
    ev->key.state = state;
    gtk_widget_event(w, ev);
    gdk_event_free(ev);
}

struct TKEYPRESS {
    guint KEYVAL, STATE;
};

// Presses the keys in the capture dialog, then answers it (0: the keys end it themselves).
void CaptureKeys(std::vector<TKEYPRESS> keys, gint response) {
    // The keys are copied into the lambda because they are pressed only once the capture dialog is
    // shown, after this function has returned.
    WhenDialog("Assign Shortcut", [keys, response](GtkDialog* d) {
        for (const TKEYPRESS& k : keys) SendKey(GTK_WIDGET(d), k.KEYVAL, k.STATE);
        if (response != 0) gtk_dialog_response(d, response);
    });
}

std::vector<std::string> ListedLabels(GtkWidget* page) {
    GtkWidget* tree = FindWidget(page, [](GtkWidget* w) { return GTK_IS_TREE_VIEW(w); });
    // The model the tree shows is read, so rows removed by the filter are missing from the result.
    // Column 1 holds the label.
    return ColumnTexts(gtk_tree_view_get_model(GTK_TREE_VIEW(tree)), 1);
}

int64_t ActionIndex(const std::string& ini_key) { return FNFINDSHORTCUTBYINIKEY(FNASCIILOWER(ini_key)); }

void SelectAction(GtkWidget* page, int64_t index) {
    GtkWidget* tree = FindWidget(page, [](GtkWidget* w) { return GTK_IS_TREE_VIEW(w); });
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(tree));
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        gint idx = -1;
        // Column 3 holds the action's index in the shortcut tables, which need not equal the row's
        // position in a filtered list. The index starts at -1, and the -1 at the end closes GTK's
        // argument list.
        gtk_tree_model_get(model, &it, 3, &idx, -1);
        if (idx == index) gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)), &it);
    }
}

// Shows the shortcuts page in a window of its own, without the Preferences dialog. The page edits
// the global table G_AWORKINGSHORTCUTS, and the live table G_ASHORTCUTS changes only when the page
// is applied. The shortcut system is initialised before the page is built from it.
class ShortcutsPage : public PrefsDialog {
protected:
    GtkWidget* window = nullptr;
    GtkWidget* page = nullptr;
    void SetUp() override {
        PrefsDialog::SetUp();
        // A skip in the base class returns only from that function, so it has to be noticed here
        // before widgets are made without a display.
        if (IsSkipped()) return;
        SUBSHORTCUTSSYSTEMINIT();
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        page = FNSHORTCUTSBUILDPREFERENCESPAGE();
        gtk_container_add(GTK_CONTAINER(window), page);
        gtk_widget_show_all(window);
        PumpEvents();
    }
    void TearDown() override {
        // The page goes before the base class releases the toolbar and resets the settings.
        if (window) gtk_widget_destroy(window);
        PrefsDialog::TearDown();
    }
    void Filter(const std::string& text) {
        GtkWidget* entry = FindWidget(page, [](GtkWidget* w) { return GTK_IS_ENTRY(w); });
        gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    }
};

}  // namespace

TEST_F(ShortcutsPage, FilterMatchesCategoryLabelOrBinding) {
    // The filter is trimmed, ignores case and matches part of a text, so "ctrl+f" also finds
    // bindings that go on after the F.
    Filter(" ctrl+f ");
    EXPECT_EQ(ListedLabels(page), (std::vector<std::string>{"Close All", "Find...", "Uncomment Block", "Navigate Back",
                                                            "Compile Current File", "Restart Debugging"}));
    Filter("DEBUG");
    EXPECT_EQ(ListedLabels(page).size(), 10u);
    Filter("");
    EXPECT_EQ((int64_t)ListedLabels(page).size(), G_ISHORTCUTCOUNT);
}

TEST_F(ShortcutsPage, AConflictIsAnsweredThreeWays) {
    const int64_t run = ActionIndex("CMD_BUILD_RUN"), quick = ActionIndex("CMD_BUILD_QUICK_RUN");
    ASSERT_GE(run, 0);
    ASSERT_GE(quick, 0);
    struct {
        gint answer;
        const char* run_after;
        const char* quick_after;
    } cases[] = {{GTK_RESPONSE_YES, "F5", ""}, {GTK_RESPONSE_NO, "F5", "F5"}, {GTK_RESPONSE_CANCEL, "Shift+F5", "F5"}};
    for (const auto& c : cases) {
        // Each case changes the working table, so the defaults are put back first. Quick Run then
        // holds F5 and Run holds Shift+F5 again.
        CBONSHORTCUTRESETALLCLICKED(nullptr, nullptr);
        SelectAction(page, run);
        std::string question;
        CaptureKeys({{GDK_KEY_F5, 0}}, GTK_RESPONSE_ACCEPT);
        // Both answers are set up in advance, since one handler call opens the capture dialog and
        // then the question. The empty title waits for a message dialog and so does not answer the
        // capture dialog.
        WhenDialog("", [&question, answer = c.answer](GtkDialog* d) {
            gchar* text = nullptr;
            g_object_get(d, "text", &text, nullptr);
            question = text ? text : "";
            g_free(text);
            gtk_dialog_response(d, answer);
        });
        CBONSHORTCUTASSIGNCLICKED(nullptr, nullptr);
        EXPECT_EQ(question, "Shortcut 'F5' is already assigned to 'Quick Run' (Build).");
        // Yes moves F5 to Run and leaves Quick Run without a binding, No lets both have it, and
        // Cancel leaves both as they were.
        EXPECT_EQ(G_AWORKINGSHORTCUTS[run].CURRENTACCEL, c.run_after) << c.answer;
        EXPECT_EQ(G_AWORKINGSHORTCUTS[quick].CURRENTACCEL, c.quick_after) << c.answer;
        EXPECT_EQ(G_ASHORTCUTS[quick].CURRENTACCEL, "F5");  // the live table waits for Apply
    }
}

TEST_F(ShortcutsPage, TheCaptureDialogTakesEveryKey) {
    struct {
        std::vector<TKEYPRESS> keys;
        const char* start;
        bool ok;
        const char* result;
    } cases[] = {
        {{{GDK_KEY_Escape, 0}}, "F2", false, "F2"},
        {{{GDK_KEY_Escape, GDK_CONTROL_MASK}}, "", true, "Ctrl+Escape"},
        {{{GDK_KEY_Return, 0}}, "", true, "Return"},
        {{{GDK_KEY_Control_L, GDK_CONTROL_MASK}}, "", false, ""},  // a modifier alone captures nothing
        {{{GDK_KEY_Control_L, GDK_CONTROL_MASK}}, " F9 ", true, "F9"},
    };
    for (const auto& c : cases) {
        std::string binding = c.start;
        // Escape alone closes the dialog by itself, so no response is sent after it. Together with
        // Ctrl it is an ordinary key to capture, and so is Return, which must not press a button
        // instead.
        bool escape_alone = c.keys[0].KEYVAL == GDK_KEY_Escape && c.keys[0].STATE == 0;
        CaptureKeys(c.keys, escape_alone ? 0 : GTK_RESPONSE_ACCEPT);
        EXPECT_EQ(FNSHORTCUTSCAPTUREMODALDIALOG(nullptr, "Quick Run", binding), c.ok) << c.result;
        // A refused capture must leave the caller's text exactly as it was. Accepting with no new
        // key returns the starting binding trimmed, as " F9 " shows, but only if there was one.
        EXPECT_EQ(binding, c.ok ? c.result : c.start);
    }
}

TEST_F(ShortcutsPage, ApplyMakesBindingsLiveAndWritesThem) {
    const int64_t quick = ActionIndex("CMD_BUILD_QUICK_RUN"), fresh = ActionIndex("CMD_FILE_NEW");
    SelectAction(page, quick);
    CaptureKeys({{GDK_KEY_F11, 0}}, GTK_RESPONSE_ACCEPT);
    CBONSHORTCUTASSIGNCLICKED(nullptr, nullptr);
    SelectAction(page, fresh);
    CBONSHORTCUTCLEARCLICKED(nullptr, nullptr);
    // Clearing changed the working table alone, so the live binding is still there until the page
    // is applied.
    EXPECT_EQ(G_ASHORTCUTS[fresh].CURRENTACCEL, "Ctrl+N");
    SUBSHORTCUTSAPPLYPREFERENCESPAGE();
    EXPECT_EQ(G_ASHORTCUTS[quick].CURRENTACCEL, "F11");
    EXPECT_EQ(FNSHORTCUTSFINDCMDIDBYACCEL("F11"), 507);
    std::string text = Ini();
    EXPECT_NE(text.find("[Shortcuts]"), std::string::npos);
    EXPECT_NE(text.find("CMD_BUILD_QUICK_RUN=F11\n"), std::string::npos) << text;
    // A cleared binding is written with an empty value and not left out, so the file tells it
    // apart from an action that was never mentioned.
    EXPECT_NE(text.find("CMD_FILE_NEW=\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[General]"), std::string::npos);  // the whole file, not the section alone
}

namespace {

GtkWidget* NewCloneButton(TTHEMEDLGCTX& t) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(t.THEMEROW));
    // The button is found by its place in the row, so a widget added before it would make this
    // return a different one.
    GtkWidget* b = GTK_WIDGET(g_list_nth_data(kids, 2));  // Theme:, the list, New / Clone..., Save, Delete
    g_list_free(kids);
    return b;
}

std::vector<std::string> ComboTexts(GtkWidget* combo) {
    return ColumnTexts(gtk_combo_box_get_model(GTK_COMBO_BOX(combo)), 0);
}

int PixelWidth(GtkWidget* w, const std::string& text) {
    // The layout takes its font from the widget, so the same text can measure differently in the
    // dialog and in its entry.
    PangoLayout* layout = gtk_widget_create_pango_layout(w, text.c_str());
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    return width;
}

}  // namespace

// Bytes that are not UTF-8 never reach GTK: the theme list (and a screen reader) get the name as meant.
TEST_F(PrefsDialog, AThemeNameInLatin1IsListedReadably) {
    std::string dir = FNTHEMEGETTHEMESDIR();
    ASSERT_TRUE(WriteFile(dir + "/Latin1.ini", "Name=Th\xe8me\nUiFont=Sans 10\n"));
    // The file was written directly, not through the theme functions, so the catalog must be read
    // again to include it.
    SUBTHEMERELOADCATALOG();
    Open();
    std::vector<std::string> names = ComboTexts(dlg->THEMECTX.THEMECOMBO);
    ASSERT_EQ(names.size(), 3u);
    // The byte e8 becomes the letter it stands for in Latin-1, and the same readable name must
    // arrive in the working theme when the entry is chosen.
    EXPECT_EQ(names[2], "Th\u00e8me");
    gtk_combo_box_set_active(GTK_COMBO_BOX(dlg->THEMECTX.THEMECOMBO), 2);
    EXPECT_EQ(dlg->THEMECTX.WORKTHEME.NAME, "Th\u00e8me");
    CancelAndClose();
}

// A new theme whose name is an existing custom theme's in another letter case takes its place:
// one entry, one file, and Delete leaves nothing that a later start would bring back.
TEST_F(PrefsDialog, NewCloneInAnotherLetterCaseReplacesTheThemeAndItsFile) {
    ActiveCustomTheme("Default Dark Custom");
    std::string dir = FNTHEMEGETTHEMESDIR();
    Open();
    TTHEMEDLGCTX& t = dlg->THEMECTX;
    WhenDialog("New / Clone Theme", [](GtkDialog* d) {
        gtk_entry_set_text(GTK_ENTRY(Entries(d)[0]), "default dark CUSTOM");
        gtk_widget_activate(Entries(d)[0]);
    });
    gtk_button_clicked(GTK_BUTTON(NewCloneButton(t)));
    EXPECT_EQ(ComboTexts(t.THEMECOMBO),
              (std::vector<std::string>{"Default Light", "Default Dark", "default dark CUSTOM"}));
    // The two names differ only in case, but on a case-sensitive file system they are two files,
    // so the old one has to be removed when the new one is written.
    EXPECT_FALSE(FileExists(dir + "/Default Dark Custom.ini"));
    EXPECT_TRUE(FileExists(dir + "/default dark CUSTOM.ini"));

    WhenDialog("", [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_YES); });
    gtk_button_clicked(GTK_BUTTON(t.DELETEBUTTON));
    EXPECT_FALSE(FileExists(dir + "/default dark CUSTOM.ini"));
    CancelAndClose();
    // Reading the folder again shows what a later start would find: just the two built-in themes.
    SUBTHEMERELOADCATALOG();
    EXPECT_EQ(FNTHEMEGETCOUNT(), 2);
}

// Colour buttons show no text: each is named by its row's label, as a screen reader announces it.
TEST_F(PrefsDialog, EveryColourButtonHasTheNameOfItsRow) {
    Open();
    TTHEMEDLGCTX& t = dlg->THEMECTX;
    int buttons = 0;
    for (GtkWidget* w : t.CONTROLS) {
        // CONTROLS also holds widgets that are not colour buttons, such as those for fonts and
        // switches; they are passed over and not counted.
        if (!w || !GTK_IS_COLOR_BUTTON(w)) continue;
        ++buttons;
        const gchar* name = atk_object_get_name(gtk_widget_get_accessible(w));
        EXPECT_TRUE(name && *name) << buttons;
    }
    // The count keeps the loop honest: without it, a list with no colour buttons would pass
    // unchecked.
    EXPECT_EQ(buttons, 85);
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(t.CONTROLS[7])), "Editor Text / Bg:");  // EDITORBG
    CancelAndClose();
}

// The New / Clone Theme dialog is wide enough for its whole title and for a long name.
TEST_F(PrefsDialog, TheNewThemeDialogShowsItsTitleAndALongName) {
    Open();
    // These starting values make the test fail if the dialog never appears, because the title
    // width then stays at 0.
    int title_room = -1, title_width = 0, entry_width = -1, long_name = 0;
    WhenDialog("New / Clone Theme", [&](GtkDialog* d) {
        // For the dialog the natural width is taken, the size it opens with when nothing else
        // decides. For the entry below it is the minimum, which holds even in a narrow window.
        gtk_widget_get_preferred_width(GTK_WIDGET(d), nullptr, &title_room);
        title_width = PixelWidth(GTK_WIDGET(d), "New / Clone Theme");
        GtkWidget* entry = Entries(d)[0];
        gtk_widget_get_preferred_width(entry, &entry_width, nullptr);
        long_name = PixelWidth(entry, "Harbour Night Custom for the late shift");
        gtk_dialog_response(d, GTK_RESPONSE_CANCEL);
    });
    gtk_button_clicked(GTK_BUTTON(NewCloneButton(dlg->THEMECTX)));
    ASSERT_GT(title_width, 0);
    // Room beside the title for a window manager's three buttons.
    EXPECT_GE(title_room, title_width + 3 * 32);
    EXPECT_GE(entry_width, long_name);
    CancelAndClose();
}
