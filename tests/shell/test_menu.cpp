/*
 * Builds the program's main menu bar in a test window, flattens its widget tree into text lines
 * and compares those with the expected ones. The menus draw on the shared global G_TIDE, which
 * also holds the handles of their widgets, so a test first changes its fields, then calls the
 * matching refresh function, then reads the menu again. Other tests activate items or call the
 * handlers directly and judge the effect by the G_TIDE fields and the log lines. The last test
 * opens the Preferences dialog from the menu and uses a timer to look into it while it is shown.
 */
#include "settings/theme_manager.h"
#include "shell/gui_menu.h"
#include "shell/test_dispatch_fixture.h"

namespace {

// One line per menu entry: "---" for a separator; check and radio items lead with their state;
// "plain:" marks a label without mnemonic parsing; " >" a submenu, " (off)" an insensitive item.
std::string describe(GtkWidget* w) {
    // Tested first because a GTK separator is itself a menu item and would otherwise be described
    // by its label.
    if (GTK_IS_SEPARATOR_MENU_ITEM(w)) return "---";
    std::string line;
    // Radio has to be asked before check: GtkRadioMenuItem derives from GtkCheckMenuItem, so in
    // the other order a chosen radio item would read "[x] " instead of "(o) ".
    if (GTK_IS_RADIO_MENU_ITEM(w))
        line = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w)) ? "(o) " : "( ) ";
    else if (GTK_IS_CHECK_MENU_ITEM(w))
        line = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w)) ? "[x] " : "[ ] ";
    GtkMenuItem* item = GTK_MENU_ITEM(w);
    if (!gtk_menu_item_get_use_underline(item)) line += "plain:";
    const gchar* label = gtk_menu_item_get_label(item);
    line += label ? label : "";
    if (gtk_menu_item_get_submenu(item)) line += " >";
    if (!gtk_widget_get_sensitive(w)) line += " (off)";
    return line;
}

// Goes depth first, a parent before its children, and extends the prefix with the raw label at
// each level. From "_File / " the submenu "Recent _Files" gets the prefix "_File / Recent _Files /
// ", so its placeholder becomes "_File / Recent _Files / plain:(Empty) (off)". State marks such as
// "[ ] " or " (off)" of a parent are not carried into the prefix.
void walk(GtkWidget* shell, const std::string& prefix, std::vector<std::string>& out) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* k = kids; k; k = k->next) {
        GtkWidget* w = GTK_WIDGET(k->data);
        out.push_back(prefix + describe(w));
        if (!GTK_IS_MENU_ITEM(w)) continue;
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w))) {
            const gchar* label = gtk_menu_item_get_label(GTK_MENU_ITEM(w));
            walk(sub, prefix + (label ? label : "") + " / ", out);
        }
    }
    // Frees only the list cells; the widgets still belong to their container.
    g_list_free(kids);
}

// A null shell gives an empty list, so a handle that was never set shows up as a failed comparison
// and not as a crash.
std::vector<std::string> entries(GtkWidget* shell) {
    std::vector<std::string> out;
    if (shell) walk(shell, "", out);
    return out;
}

// The n-th child of a menu.
GtkWidget* child_at(GtkWidget* menu, int n) {
    // Counts from zero, and separators count as children too. Past the end g_list_nth_data returns
    // null, which the cast passes on.
    GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget* w = GTK_WIDGET(g_list_nth_data(kids, n));
    g_list_free(kids);
    return w;
}

}  // namespace

// Gives each test a freshly built bar over a known state: no recent files or projects, two presets
// with the first active, and no compiler paths. The values are set before the bar is made because
// its first labels already show them. A test that destroys bar_ itself must set it to null or give
// it a successor, since TearDown destroys whatever it points to.
class MenuBar : public ShellWindowTest {
protected:
    GtkWidget* bar_ = nullptr;

    void SetUp() override {
        ShellWindowTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for
        // here. bar_ then stays null, which TearDown allows for.
        if (IsSkipped()) return;
        G_TIDE.RECENTFILECOUNT = 0;
        G_TIDE.RECENTPROJECTCOUNT = 0;
        G_TIDE.BUILDPRESETS[0] = {"Default", "-exx"};
        G_TIDE.BUILDPRESETS[1] = {"Release (O2)", "-O 2"};
        G_TIDE.BUILDPRESETCOUNT = 2;
        G_TIDE.ACTIVEBUILDPRESET = 0;
        G_TIDE.COMPILERPATH1.clear();
        G_TIDE.COMPILERPATH2.clear();
        G_TIDE.ACTIVECOMPILERIDX = 0;
        bar_ = FNCREATEMAINMENU();
        // A new widget starts with a floating reference; sinking it makes the fixture an owner,
        // and the unref in TearDown is the counterpart.
        g_object_ref_sink(bar_);
    }

    void TearDown() override {
        if (bar_) {
            // Destroying takes the widget tree apart while the fixture's reference still keeps the
            // bar object valid; the unref then gives that reference up. Both happen before the
            // base fixture is torn down.
            gtk_widget_destroy(bar_);
            g_object_unref(bar_);
        }
        ShellWindowTest::TearDown();
    }
};

TEST_F(MenuBar, HoldsEveryMenuAndItemInOrder) {
    const std::vector<std::string> want = {
        "_File >",
        "_File / _New",
        "_File / _Open...",
        "_File / Recent _Files >",
        "_File / Recent _Files / plain:(Empty) (off)",
        "_File / ---",
        "_File / _Save",
        "_File / Save _As...",
        "_File / Save _All",
        "_File / ---",
        "_File / _Close",
        "_File / Close _All",
        "_File / ---",
        "_File / E_xit",
        "_Edit >",
        "_Edit / _Undo",
        "_Edit / _Redo",
        "_Edit / ---",
        "_Edit / _Find...",
        "_Edit / Find _Next",
        "_Edit / Find Pre_vious",
        "_Edit / R_eplace...",
        "_Edit / ---",
        "_Edit / _Comment Block",
        "_Edit / _Uncomment Block",
        "_Edit / Format _Indentation",
        "_Edit / Convert _Case >",
        "_Edit / Convert _Case / _UPPERCASE",
        "_Edit / Convert _Case / _lowercase",
        "_Edit / _Whitespace & Tabs >",
        "_Edit / _Whitespace & Tabs / Trim Leading Spaces",
        "_Edit / _Whitespace & Tabs / Trim Trailing Spaces",
        "_Edit / _Whitespace & Tabs / Trim Leading & Trailing Spaces",
        "_Edit / _Whitespace & Tabs / ---",
        "_Edit / _Whitespace & Tabs / Trim Leading Tabs",
        "_Edit / _Whitespace & Tabs / Trim Trailing Tabs",
        "_Edit / _Whitespace & Tabs / Trim Leading & Trailing Tabs",
        "_Edit / _Whitespace & Tabs / ---",
        "_Edit / _Whitespace & Tabs / Trim Leading Spaces & Tabs",
        "_Edit / _Whitespace & Tabs / Trim Trailing Spaces & Tabs",
        "_Edit / _Whitespace & Tabs / Trim Leading & Trailing Spaces & Tabs",
        "_Edit / _Whitespace & Tabs / ---",
        "_Edit / _Whitespace & Tabs / Leading Spaces to Tabs",
        "_Edit / _Whitespace & Tabs / Trailing Spaces to Tabs",
        "_Edit / _Whitespace & Tabs / Leading & Trailing Spaces to Tabs",
        "_Edit / _Whitespace & Tabs / ---",
        "_Edit / _Whitespace & Tabs / Leading Tabs to Spaces",
        "_Edit / _Whitespace & Tabs / Trailing Tabs to Spaces",
        "_Edit / _Whitespace & Tabs / Leading & Trailing Tabs to Spaces",
        "_Edit / Change E_ncoding...",
        "_Edit / ---",
        "_Edit / _Go to Line...",
        "_Edit / Go to _Definition",
        "_Edit / Navigate _Back",
        "_Edit / Show Symbol _Type",
        "_View >",
        "_View / _Split Editor >",
        "_View / _Split Editor / _Single Editor View",
        "_View / _Split Editor / ---",
        "_View / _Split Editor / Split Current File (Left / Right)",
        "_View / _Split Editor / Split Current File (Top / Bottom)",
        "_View / _Split Editor / ---",
        "_View / _Split Editor / Two Editors (Left / Right)...",
        "_View / _Split Editor / Two Editors (Top / Bottom)...",
        "_View / ---",
        "_View / _Zoom >",
        "_View / _Zoom / Zoom _In",
        "_View / _Zoom / Zoom _Out",
        "_View / _Zoom / _Reset Zoom (100%)",
        "_View / ---",
        "_View / [ ] _Word Wrap",
        "_View / [ ] Show _Whitespace & Tabs",
        "_View / [ ] Show _End of Line (EOL)",
        "_View / ---",
        "_View / Fol_d All",
        "_View / _Unfold All",
        "_Project >",
        "_Project / _New Project...",
        "_Project / _Open Project...",
        "_Project / _Recent Projects >",
        "_Project / _Recent Projects / plain:(Empty) (off)",
        "_Project / Create Project from _Files...",
        "_Project / Create Project from F_older...",
        "_Project / ---",
        "_Project / New _Module... (off)",
        "_Project / New F_ile... (off)",
        "_Project / Add Existing Module(s)... (off)",
        "_Project / Add Existing File(s)... (off)",
        "_Project / ---",
        "_Project / Project _Properties... (off)",
        "_Project / _Close Project (off)",
        "_Build >",
        "_Build / _Build Project",
        "_Build / R_ebuild All",
        "_Build / Run _Project",
        "_Build / ---",
        "_Build / _Compile Current File",
        "_Build / _Run Current File",
        "_Build / Compile & Run Current File",
        "_Build / _Quick Run",
        "_Build / ---",
        "_Build / Compiler Flag _Preset >",
        "_Build / Compiler Flag _Preset / (o) plain:Default (-exx)",
        "_Build / Compiler Flag _Preset / ( ) plain:Release (O2)",
        "_Build / ---",
        "_Build / Build & _Debug",
        "_Build / _Launch in Debugger",
        "_Tools >",
        "_Tools / plain:(No External Tools Configured) (off)",
        "_Tools / ---",
        "_Tools / Compare Files (_Diff)...",
        "_Tools / ---",
        "_Tools / _Stop External Tool (off)",
        "_Tools / _Configure External Tools...",
        "_Tools / ---",
        "_Tools / _Plugins >",
        "_Tools / _Plugins / _Manage Plugins...",
        "_Options >",
        "_Options / IDE _Preferences...",
        "_Options / ---",
        "_Options / Active _Compiler >",
        "_Options / Active _Compiler / (o) plain:Compiler 1 (Primary) [fbc]",
        "_Options / Active _Compiler / ( ) plain:Compiler 2 (Secondary) [Not configured] (off)",
        "_Help >",
        "_Help / plain:(No Help Files) (off)",
        "_Help / ---",
        "_Help / About Zunvar",
    };
    std::vector<std::string> got = entries(bar_);
    EXPECT_EQ(got, want);
    // Names the first entry that differs, which is hard to find in a dump of two long lists. The
    // smaller size keeps the index inside both; if one list is merely a prefix of the other, only
    // the comparison above fails.
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (got[i] != want[i]) {
            ADD_FAILURE() << "first difference at " << i << ": got '" << got[i] << "', want '" << want[i] << "'";
            break;
        }
    // The binding texts are display only: nothing in the window reacts to accelerators of its own.
    EXPECT_EQ(gtk_accel_groups_from_object(G_OBJECT(G_TIDE.MAINWINDOW)), nullptr);
}

TEST_F(MenuBar, ItemsSendTheirCommandToTheDispatcher) {
    // Positions count from zero: Build is the fifth menu of the bar, and Quick Run is the eighth
    // child of its menu with the separator included. Quick Run has to go before New, because its
    // expected message depends on no tab being open.
    GtkWidget* build = gtk_menu_item_get_submenu(GTK_MENU_ITEM(child_at(bar_, 4)));
    gtk_menu_item_activate(GTK_MENU_ITEM(child_at(build, 7)));  // Quick Run, no tab open
    GtkWidget* file = gtk_menu_item_get_submenu(GTK_MENU_ITEM(child_at(bar_, 0)));
    gtk_menu_item_activate(GTK_MENU_ITEM(child_at(file, 0)));  // New
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "No active tab for Quick Run.");
    // rfind with start position 0 can match only at the beginning, so this is a prefix test and
    // whatever follows "Untitled" is accepted.
    EXPECT_EQ(lines[1].rfind("Created new file: Untitled", 0), 0u);
}

TEST_F(MenuBar, RecentListsShowNameAndPathVerbatimAndCanBeCleared) {
    G_TIDE.RECENTFILES[0] = "/home/u/a_b/x_1.bas";
    G_TIDE.RECENTFILES[1] = "/w/b.bas";
    G_TIDE.RECENTFILECOUNT = 2;
    G_TIDE.RECENTPROJECTS[0] = "/p/my_proj.fbp";
    G_TIDE.RECENTPROJECTCOUNT = 1;
    // Changing the lists in G_TIDE does not alter the menus built in SetUp; this call brings them
    // up to date.
    SUBREFRESHRECENTMENUS();
    EXPECT_EQ(entries(G_TIDE.MNURECENTFILES),
              (std::vector<std::string>{"plain:x_1.bas   [/home/u/a_b/x_1.bas]", "plain:b.bas   [/w/b.bas]", "---",
                                        "plain:Clear Recent Files"}));
    EXPECT_EQ(entries(G_TIDE.MNURECENTPROJECTS),
              (std::vector<std::string>{"plain:my_proj.fbp   [/p/my_proj.fbp]", "---", "plain:Clear Recent Projects"}));
    // What is drawn keeps its underscores.
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(child_at(G_TIDE.MNURECENTFILES, 0)));
    // This reads the text after mnemonic parsing, while describe reads the raw label. An item that
    // still parsed mnemonics would lose underscores here, although its raw label looked right.
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "x_1.bas   [/home/u/a_b/x_1.bas]");

    // Child 3 follows two files and a separator. Clearing the files must leave the one recent
    // project alone.
    gtk_menu_item_activate(GTK_MENU_ITEM(child_at(G_TIDE.MNURECENTFILES, 3)));
    EXPECT_EQ(G_TIDE.RECENTFILECOUNT, 0);
    EXPECT_EQ(entries(G_TIDE.MNURECENTFILES), std::vector<std::string>{"plain:(Empty) (off)"});
    EXPECT_EQ(G_TIDE.RECENTPROJECTCOUNT, 1);

    // With a single project the clearing item is child 2, after the entry and the separator.
    gtk_menu_item_activate(GTK_MENU_ITEM(child_at(G_TIDE.MNURECENTPROJECTS, 2)));
    EXPECT_EQ(G_TIDE.RECENTPROJECTCOUNT, 0);
    EXPECT_EQ(entries(G_TIDE.MNURECENTPROJECTS), std::vector<std::string>{"plain:(Empty) (off)"});
}

TEST_F(MenuBar, RecentEntriesOutsideTheListOpenNothing) {
    G_TIDE.RECENTFILES[0] = "/w/a.bas";
    G_TIDE.RECENTFILECOUNT = 1;
    G_TIDE.RECENTPROJECTCOUNT = 0;
    // The index travels inside the user-data pointer. With one recent file, 1 is the first index
    // past the end, and -1 checks the lower bound; with no recent projects all four lie outside.
    for (intptr_t i : {-1, 1, 20, 1000}) {
        CBONRECENTFILEMENUACTIVATED(nullptr, (gpointer)i);
        CBONRECENTPROJECTMENUACTIVATED(nullptr, (gpointer)i);
    }
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(G_TIDE.RECENTFILECOUNT, 1);
}

TEST_F(MenuBar, PresetLabelsAndTheSelectedPreset) {
    // The expected labels below cover the ways a name and its flags are joined. "Fast" with "-O 3"
    // becomes "Fast (-O 3)", "Debug" without flags stays bare, and "Release (O2)" keeps its own
    // bracketed part without a second one. "  Spaced " and " -g  " are trimmed to "Spaced (-g)",
    // and the unclosed bracket in "Half (x" does not stop the flags from being added.
    const TBUILDPRESET presets[] = {
        {"Release (O2)", "-O 2"}, {"Debug", ""}, {"Fast", "-O 3"}, {"  Spaced ", " -g  "}, {"Half (x", "-O 1"}};
    for (int i = 0; i < 5; ++i) G_TIDE.BUILDPRESETS[i] = presets[i];
    G_TIDE.BUILDPRESETCOUNT = 5;
    G_TIDE.ACTIVEBUILDPRESET = 7;  // outside the list: the first is shown as chosen
    SUBREFRESHBUILDPRESETSMENU();
    EXPECT_EQ(entries(G_TIDE.MNUBUILDPRESETS),
              (std::vector<std::string>{"(o) plain:Release (O2)", "( ) plain:Debug", "( ) plain:Fast (-O 3)",
                                        "( ) plain:Spaced (-g)", "( ) plain:Half (x (-O 1)"}));
    EXPECT_EQ(G_TIDE.ACTIVEBUILDPRESET, 7) << "showing the list chooses nothing";

    // An index inside the list moves the mark to that entry, here the fourth, and again the
    // refresh leaves the stored index as it was.
    G_TIDE.ACTIVEBUILDPRESET = 3;
    SUBREFRESHBUILDPRESETSMENU();
    EXPECT_EQ(entries(G_TIDE.MNUBUILDPRESETS)[3], "(o) plain:Spaced (-g)");
    EXPECT_EQ(G_TIDE.ACTIVEBUILDPRESET, 3);
}

TEST_F(MenuBar, ChoosingAPresetMakesItActive) {
    // Items 0 and 1 are the presets from SetUp, with 0 active. GTK also signals the radio item
    // that loses its mark, so the stored index has to end on the item chosen and not on the one
    // left.
    gtk_menu_item_activate(GTK_MENU_ITEM(child_at(G_TIDE.MNUBUILDPRESETS, 1)));
    EXPECT_EQ(G_TIDE.ACTIVEBUILDPRESET, 1);
    gtk_menu_item_activate(GTK_MENU_ITEM(child_at(G_TIDE.MNUBUILDPRESETS, 0)));
    EXPECT_EQ(G_TIDE.ACTIVEBUILDPRESET, 0);
    // A stale index from a list that shrank meanwhile changes nothing.
    CBONBUILDPRESETMENUACTIVATED(child_at(G_TIDE.MNUBUILDPRESETS, 0), (gpointer)5);
    EXPECT_EQ(G_TIDE.ACTIVEBUILDPRESET, 0);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(MenuBar, ActiveCompilerItemsFollowTheConfiguredPaths) {
    // In the first case compiler 2 is active but has no path, so the mark falls on compiler 1,
    // whose empty path is shown as fbc. The second case has blanks around both paths, which the
    // labels drop. The third moves the mark back to compiler 1 with both paths set.
    struct Case {
        const char* path1;
        const char* path2;
        intptr_t active;
        std::vector<std::string> want;
    } cases[] = {
        {"", "", 1,
         {"(o) plain:Compiler 1 (Primary) [fbc]", "( ) plain:Compiler 2 (Secondary) [Not configured] (off)"}},
        {" /usr/bin/fbc ", " /opt/fbc2 ", 1,
         {"( ) plain:Compiler 1 (Primary) [/usr/bin/fbc]", "(o) plain:Compiler 2 (Secondary) [/opt/fbc2]"}},
        {"/usr/bin/fbc", "/opt/fbc2", 0,
         {"(o) plain:Compiler 1 (Primary) [/usr/bin/fbc]", "( ) plain:Compiler 2 (Secondary) [/opt/fbc2]"}},
    };
    for (const auto& c : cases) {
        G_TIDE.COMPILERPATH1 = c.path1;
        G_TIDE.COMPILERPATH2 = c.path2;
        G_TIDE.ACTIVECOMPILERIDX = c.active;
        SUBREFRESHACTIVECOMPILERMENU();
        EXPECT_EQ(entries(G_TIDE.MNUACTIVECOMPILER), c.want) << c.path1 << " / " << c.path2;
        // The refresh only displays: in the first case compiler 1 carries the mark while the
        // stored index has to remain 1.
        EXPECT_EQ(G_TIDE.ACTIVECOMPILERIDX, c.active);
    }
    EXPECT_TRUE(LogLines().empty()) << "showing the items switches nothing";
}

TEST_F(MenuBar, ChoosingTheOtherCompilerSwitchesAndReportsIt) {
    G_TIDE.COMPILERPATH1 = "";
    G_TIDE.COMPILERPATH2 = " /opt/fbc2 ";
    G_TIDE.COMPILERPATH = "fbc";
    // The bar was built with both paths empty, so without this refresh the second item would still
    // be insensitive and labelled as not configured.
    SUBREFRESHACTIVECOMPILERMENU();

    gtk_menu_item_activate(GTK_MENU_ITEM(child_at(G_TIDE.MNUACTIVECOMPILER, 1)));
    EXPECT_EQ(G_TIDE.ACTIVECOMPILERIDX, 1);
    EXPECT_EQ(G_TIDE.COMPILERPATH, "/opt/fbc2");
    // The first path is empty, so switching back has to fall back to "fbc" for both the path in
    // use and the log line.
    gtk_menu_item_activate(GTK_MENU_ITEM(child_at(G_TIDE.MNUACTIVECOMPILER, 0)));
    EXPECT_EQ(G_TIDE.ACTIVECOMPILERIDX, 0);
    EXPECT_EQ(G_TIDE.COMPILERPATH, "fbc");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Active compiler switched to Compiler 2 (/opt/fbc2)",
                                                    "Active compiler switched to Compiler 1 (fbc)"}));

    // The second path was removed after the items were made: choosing it does nothing.
    G_TIDE.COMPILERPATH2 = "  ";
    // Drops the two switch messages, so that the empty log at the end speaks for the next
    // activation alone.
    ClearLog();
    // The menu is deliberately not refreshed first: the item still has its old label and is still
    // sensitive, so the handler itself has to look at the current path, where blanks alone count
    // as none.
    gtk_menu_item_activate(GTK_MENU_ITEM(child_at(G_TIDE.MNUACTIVECOMPILER, 1)));
    EXPECT_EQ(G_TIDE.ACTIVECOMPILERIDX, 0);
    EXPECT_EQ(G_TIDE.COMPILERPATH, "fbc");
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(MenuBar, ProjectItemsFollowTheOpenProject) {
    GtkWidget* const* creation[] = {&G_TIDE.MNUPROJNEW, &G_TIDE.MNUPROJOPEN, &G_TIDE.MNUPROJFROMFILES,
                                    &G_TIDE.MNUPROJFROMFOLDER};
    GtkWidget* const* editing[] = {&G_TIDE.MNUPROJNEWMODULE, &G_TIDE.MNUPROJNEWFILE,    &G_TIDE.MNUPROJADDMODULES,
                                   &G_TIDE.MNUPROJADDFILES,  &G_TIDE.MNUPROJPROPERTIES, &G_TIDE.MNUPROJCLOSE};
    // Loading is tried before unloading, so both groups are seen to change in each direction:
    // creating and opening are offered only without a project, the editing items only with one.
    for (bool loaded : {true, false}) {
        G_TIDE.PROJLOADED = loaded;
        SUBUPDATEPROJECTMENUSTATE();
        for (auto* h : creation) EXPECT_EQ(gtk_widget_get_sensitive(*h), !loaded);
        for (auto* h : editing) EXPECT_EQ(gtk_widget_get_sensitive(*h), loaded);
        // Sensitivity belongs to the item that opens the submenu, which is the menu's attach
        // widget. Recent projects stay reachable in both states.
        EXPECT_TRUE(gtk_widget_get_sensitive(gtk_menu_get_attach_widget(GTK_MENU(G_TIDE.MNURECENTPROJECTS))));
    }
}

TEST_F(MenuBar, ViewChecksFollowTheEditorWithoutRunningCommands) {
    // The arguments are word wrap, whitespace and end of line, in that order. Setting a check
    // item's state makes GTK emit the same signals as a click, so the empty log at the end shows
    // that no logging command ran along.
    SUBMENUSYNCVIEWCHECKS(true, false, true);
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(G_TIDE.MNUWORDWRAP)));
    EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(G_TIDE.MNUSHOWWHITESPACE)));
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(G_TIDE.MNUSHOWEOL)));
    SUBMENUSYNCVIEWCHECKS(false, false, false);
    EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(G_TIDE.MNUWORDWRAP)));
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(MenuBar, HandlesAreForgottenWithTheBarAndTakenByItsSuccessor) {
    // Handles that were null from the start would make the null checks after the destruction
    // meaningless.
    for (GtkWidget* h : {G_TIDE.MNUSAVE, G_TIDE.MNURECENTFILES, G_TIDE.MNUTOOLS, G_TIDE.MNUHELP}) ASSERT_NE(h, nullptr);
    gtk_widget_destroy(bar_);
    g_object_unref(bar_);
    // Until a successor exists, TearDown must not find the old pointer, whose reference has
    // already been given up.
    bar_ = nullptr;
    // Holds the addresses of the handles and not their values, so the same table can be read after
    // the bar is gone and again after the next one is built.
    GtkWidget* const* all[] = {&G_TIDE.MNUSAVE,           &G_TIDE.MNUSAVEAS,         &G_TIDE.MNUSAVEALL,
                               &G_TIDE.MNUCLOSE,          &G_TIDE.MNUCLOSEALL,       &G_TIDE.MNURECENTFILES,
                               &G_TIDE.MNUSPLITCLONEH,    &G_TIDE.MNUSPLITFILESV,    &G_TIDE.MNUWORDWRAP,
                               &G_TIDE.MNUSHOWEOL,        &G_TIDE.MNUUNFOLDALL,      &G_TIDE.MNUPROJNEW,
                               &G_TIDE.MNUPROJCLOSE,      &G_TIDE.MNURECENTPROJECTS, &G_TIDE.MNUBUILDPRESETS,
                               &G_TIDE.MNUTOOLS,          &G_TIDE.MNUACTIVECOMPILER, &G_TIDE.MNUHELP};
    for (auto* h : all) EXPECT_EQ(*h, nullptr);
    // Refreshes without a bar do nothing.
    SUBREFRESHRECENTMENUS();
    SUBREFRESHBUILDPRESETSMENU();
    SUBREFRESHACTIVECOMPILERMENU();
    SUBMENUSYNCVIEWCHECKS(true, true, true);
    SUBUPDATEPROJECTMENUSTATE();

    bar_ = FNCREATEMAINMENU();
    g_object_ref_sink(bar_);
    for (auto* h : all) EXPECT_NE(*h, nullptr);
    // Climbs from the Save item to its menu, to the File item that opens it, and on to the bar.
    // Ending at the new bar_ proves that the handle was replaced and is not merely non-null.
    GtkWidget* file_item = gtk_menu_get_attach_widget(GTK_MENU(gtk_widget_get_parent(G_TIDE.MNUSAVE)));
    EXPECT_EQ(gtk_widget_get_parent(file_item), bar_);
    // The Tools and Help menus are filled again.
    EXPECT_FALSE(entries(G_TIDE.MNUTOOLS).empty());
    EXPECT_FALSE(entries(G_TIDE.MNUHELP).empty());
}

namespace {

// The item of a menu shell whose label is text, or null.
GtkWidget* item_labelled(GtkWidget* shell, const std::string& text) {
    // The comparison is exact and uses the raw label, so callers include the mnemonic underscore,
    // as in "_Options". The first match ends the loop.
    GtkWidget* hit = nullptr;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* k = kids; k && !hit; k = k->next) {
        if (!GTK_IS_MENU_ITEM(k->data)) continue;
        const gchar* label = gtk_menu_item_get_label(GTK_MENU_ITEM(k->data));
        if (label && text == label) hit = GTK_WIDGET(k->data);
    }
    g_list_free(kids);
    return hit;
}

// Notes the current tab of the shown Preferences dialog, then cancels it.
gboolean note_prefs_tab_and_cancel(gpointer data) {
    GtkWidget* dialog = FindShownDialog("IDE Preferences");
    // Keeps the timer running, so the search is repeated at the next tick until the dialog is on
    // screen.
    if (!dialog) return G_SOURCE_CONTINUE;
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    GList* kids = gtk_container_get_children(GTK_CONTAINER(content));
    for (GList* k = kids; k; k = k->next) {
        if (!GTK_IS_NOTEBOOK(k->data)) continue;
        GtkNotebook* nb = GTK_NOTEBOOK(k->data);
        // The title is null when the tab's label is not a plain text label; it is then stored as
        // an empty string, which differs from both "General" and the caller's "(no dialog)".
        const gchar* title = gtk_notebook_get_tab_label_text(nb, gtk_notebook_get_nth_page(nb, gtk_notebook_get_current_page(nb)));
        *static_cast<std::string*>(data) = title ? title : "";
    }
    g_list_free(kids);
    // The activation in the test is blocked until the dialog closes, so without this response the
    // test would hang.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
}

}  // namespace

// Every page builder has run when the dialog shows, and it opens on its first tab.
TEST_F(MenuBar, PreferencesOpensOnTheGeneralTab) {
    GtkWidget* options = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item_labelled(bar_, "_Options")));
    ASSERT_NE(options, nullptr);
    GtkWidget* prefs = item_labelled(options, "IDE _Preferences...");
    ASSERT_NE(prefs, nullptr);
    std::string shown = "(no dialog)";
    // The timer must be set before the item is activated, because that call does not return while
    // the dialog is open; the callback runs from the main loop in the meantime.
    guint watch = g_timeout_add(20, note_prefs_tab_and_cancel, &shown);
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(options), prefs, TRUE);  // returns once the dialog closed
    // If the dialog never appeared, the timer is still active and holds the address of the local
    // string, so it must go before the test returns.
    if (shown == "(no dialog)") g_source_remove(watch);
    EXPECT_EQ(shown, "General");
}
