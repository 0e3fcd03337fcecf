// The Toolbar page of the Preferences dialog: its working copy, the list edits and Apply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/prefs_dialog.h"
#include "shell/gui_toolbar.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

// Gives the text in column 1 of each row, in order. gtk_tree_model_get returns a copy of the
// string, which must be freed, and a cell without text becomes an empty string so that positions
// still match the rows.
std::vector<std::string> Rows(GtkListStore* store) {
    std::vector<std::string> out;
    GtkTreeIter it;
    GtkTreeModel* m = GTK_TREE_MODEL(store);
    for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gchar* text = nullptr;
        gtk_tree_model_get(m, &it, 1, &text, -1);
        out.push_back(text ? text : "");
        g_free(text);
    }
    return out;
}

std::vector<std::string> WorkingIds() {
    std::vector<std::string> out;
    for (int64_t i = 0; i < G_TTBPREFSUI.COUNT; ++i) out.push_back(G_TTBPREFSUI.ITEMS[i].ACTIONID);
    return out;
}

// Finds the row by the index kept in column 2, not by its position in the view. The selection is
// cleared first, so when no row carries want, nothing stays selected.
void SelectRowWithIndex(GtkWidget* view, GtkListStore* store, int want) {
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    gtk_tree_selection_unselect_all(sel);
    GtkTreeIter it;
    GtkTreeModel* m = GTK_TREE_MODEL(store);
    for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gint idx = -1;
        gtk_tree_model_get(m, &it, 2, &idx, -1);
        if (idx == want) gtk_tree_selection_select_iter(sel, &it);
    }
}

void SelectAvailable(const std::string& action_id) {
    int ci = (int)FNTBFINDCATALOGINDEX(action_id);
    ASSERT_GE(ci, 0) << action_id;
    SelectRowWithIndex(G_TTBPREFSUI.AVAILVIEW, G_TTBPREFSUI.AVAILSTORE, ci);
}

void SelectItem(int i) {
    if (i < 0)
        gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(G_TTBPREFSUI.ACTIVEVIEW)));
    else
        SUBTBSELECTACTIVEROW(i);
}

// Calls the button's handler directly. It takes its inputs from the page: the available row chosen
// here, and the item selected in the active list, which decides where the new one lands.
void Add(const std::string& action_id) {
    SelectAvailable(action_id);
    CBONTBADDCLICKED(nullptr, nullptr);
}

// Types text into an entry one character at a time, as a user does.
void TypeInto(GtkWidget* entry, const std::string& text) {
    for (char c : text) {
        const char one[2] = {c, 0};  // the "insert-text" handlers read up to a terminator
        // The position is read again for each character because a handler may have rewritten the
        // entry, and gtk_editable_insert_text moves pos past what it inserted. One byte goes in at
        // a time, so text must be ASCII: a longer UTF-8 character would be split.
        gint pos = gtk_editable_get_position(GTK_EDITABLE(entry));
        gtk_editable_insert_text(GTK_EDITABLE(entry), one, 1, &pos);
        gtk_editable_set_position(GTK_EDITABLE(entry), pos);
    }
}

std::string EntryText(GtkWidget* e) { return gtk_entry_get_text(GTK_ENTRY(e)); }

class ToolbarPrefsPage : public ::testing::Test {
protected:
    // GTEST_SKIP returns from here before win_ is made, yet TearDown still runs; hence the null
    // check there.
    void SetUp() override {
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        G_TIDE.TOOLBAR = nullptr;
        G_TIDE.TBCUSTOMIZED = false;
        G_TIDE.TBITEMCOUNT = 0;
        win_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    }
    // Sets the live configuration that Build takes over into the page, so it must run before
    // Build; ids has to fit TBITEMS.
    void Customise(const std::vector<std::string>& ids) {
        G_TIDE.TBCUSTOMIZED = true;
        G_TIDE.TBITEMCOUNT = (intptr_t)ids.size();
        for (size_t i = 0; i < ids.size(); ++i) G_TIDE.TBITEMS[i] = TTOOLBARITEMCONFIG{ids[i], "", ""};
    }
    void Build() {
        gtk_container_add(GTK_CONTAINER(win_), FNTOOLBARBUILDPREFERENCESPAGE());
        gtk_widget_show_all(win_);
    }
    void TearDown() override {
        // The window goes first: G_TTBPREFSUI holds pointers to widgets inside it, and the reset
        // afterwards leaves none of them for the next test.
        if (win_) gtk_widget_destroy(win_);
        G_TTBPREFSUI = TTBPREFSUI{};
        G_TIDE.TBCUSTOMIZED = false;
        G_TIDE.TBITEMCOUNT = 0;
    }
    GtkWidget* win_ = nullptr;
};

}  // namespace

TEST_F(ToolbarPrefsPage, NotCustomisedOpensOnTheDefaultsAndCancelChangesNothingLive) {
    Customise({"CMD:999"});
    // A leftover item with the flag off: the flag decides, so building the page must put the
    // defaults in place of CMD:999, in the live list as well as in the working copy.
    G_TIDE.TBCUSTOMIZED = false;
    Build();
    TTOOLBARITEMCONFIG defaults[TOOLBAR_ITEM_CAPACITY];
    intptr_t n = 0;
    SUBTBPOPULATEDEFAULTITEMS(defaults, TOOLBAR_ITEM_CAPACITY, n);
    ASSERT_EQ(G_TIDE.TBITEMCOUNT, n);
    EXPECT_EQ(G_TIDE.TBITEMS[0].ACTIONID, defaults[0].ACTIONID);
    EXPECT_EQ(G_TTBPREFSUI.COUNT, n);
    EXPECT_FALSE(G_TTBPREFSUI.CUSTOMIZED);
    EXPECT_EQ(FNTBGETSELECTEDACTIVEINDEX(), 0);
    EXPECT_EQ(Rows(G_TTBPREFSUI.ACTIVESTORE).front(), "New File");

    // Edits stay in the working copy until Apply.
    Add("SEP");
    EXPECT_TRUE(G_TTBPREFSUI.CUSTOMIZED);
    EXPECT_EQ(G_TTBPREFSUI.COUNT, n + 1);
    EXPECT_EQ(G_TIDE.TBITEMCOUNT, n);
    EXPECT_FALSE(G_TIDE.TBCUSTOMIZED);
}

TEST_F(ToolbarPrefsPage, AddInsertsAfterTheSelectionOrAppendsAndKeepsEachDropDownOnce) {
    Customise({"CMD:101", "CMD:102", "WIDGET:BUILD_PRESETS"});
    Build();
    // With item 0 selected the new one goes in at 1, and the selection moves to it.
    SelectItem(0);
    Add("CMD:103");
    EXPECT_EQ(WorkingIds(), (std::vector<std::string>{"CMD:101", "CMD:103", "CMD:102", "WIDGET:BUILD_PRESETS"}));
    EXPECT_EQ(FNTBGETSELECTEDACTIVEINDEX(), 1);

    // Separators may repeat: four items become six, with the two at 4 and 5. Since Add selects
    // what it inserted, the selection is cleared before each.
    SelectItem(-1);
    Add("SEP");
    SelectItem(-1);
    Add("SEP");
    EXPECT_EQ(WorkingIds().size(), 6u);
    EXPECT_EQ(WorkingIds()[4], "SEP");
    EXPECT_EQ(WorkingIds()[5], "SEP");

    // By the selection this would insert at 1, but the drop-down is already at 3, so the list
    // keeps its six items.
    SelectItem(0);
    Add("WIDGET:BUILD_PRESETS");
    EXPECT_EQ(WorkingIds().size(), 6u);
    EXPECT_EQ(FNTBGETSELECTEDACTIVEINDEX(), 3);  // the present one is selected instead

    // Without an available row nothing is added.
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(G_TTBPREFSUI.AVAILVIEW)));
    CBONTBADDCLICKED(nullptr, nullptr);
    EXPECT_EQ(WorkingIds().size(), 6u);
}

TEST_F(ToolbarPrefsPage, AddStopsAtTheCapacity) {
    // One place is free, and repeated commands are allowed. The first Add takes that place, at
    // index 1 after the selected item; the second finds the list full and changes nothing.
    Customise(std::vector<std::string>(TOOLBAR_ITEM_CAPACITY - 1, "CMD:101"));
    Build();
    SelectItem(0);
    Add("CMD:102");
    ASSERT_EQ(G_TTBPREFSUI.COUNT, TOOLBAR_ITEM_CAPACITY);
    EXPECT_EQ(G_TTBPREFSUI.ITEMS[1].ACTIONID, "CMD:102");
    Add("CMD:103");
    EXPECT_EQ(G_TTBPREFSUI.COUNT, TOOLBAR_ITEM_CAPACITY);
}

TEST_F(ToolbarPrefsPage, RemoveAndMoveKeepASensibleSelection) {
    Customise({"CMD:101", "CMD:102", "CMD:103"});
    Build();
    SelectItem(2);
    CBONTBMOVEDOWNCLICKED(nullptr, nullptr);  // already last: nothing
    CBONTBMOVEUPCLICKED(nullptr, nullptr);
    EXPECT_EQ(WorkingIds(), (std::vector<std::string>{"CMD:101", "CMD:103", "CMD:102"}));
    EXPECT_EQ(FNTBGETSELECTEDACTIVEINDEX(), 1);

    // Removing the last of three leaves indexes 0 and 1, so the selection falls back from 2 to 1.
    // Two more removals empty the list: the index becomes -1 and the detail entries are disabled.
    SelectItem(2);
    CBONTBREMOVECLICKED(nullptr, nullptr);
    EXPECT_EQ(FNTBGETSELECTEDACTIVEINDEX(), 1);  // the new last item
    CBONTBREMOVECLICKED(nullptr, nullptr);
    CBONTBREMOVECLICKED(nullptr, nullptr);
    EXPECT_EQ(G_TTBPREFSUI.COUNT, 0);
    EXPECT_EQ(FNTBGETSELECTEDACTIVEINDEX(), -1);
    EXPECT_FALSE(gtk_widget_get_sensitive(G_TTBPREFSUI.ICONENTRY));
    EXPECT_FALSE(gtk_widget_get_sensitive(G_TTBPREFSUI.TOOLTIPENTRY));
}

TEST_F(ToolbarPrefsPage, DetailControlsFollowTheKindOfItem) {
    Customise({"SEP", "WIDGET:PROJ_CONFIG", "EXT:Gone Tool", "CMD:101"});
    Build();
    // A separator takes no override, a drop-down only a tooltip, the other two both. The three
    // icon controls share one flag.
    struct Case {
        int item;
        bool icon, tooltip;
    } cases[] = {{0, false, false}, {1, false, true}, {2, true, true}, {3, true, true}};
    for (const Case& c : cases) {
        SelectItem(c.item);
        EXPECT_EQ(gtk_widget_get_sensitive(G_TTBPREFSUI.ICONENTRY), c.icon) << c.item;
        EXPECT_EQ(gtk_widget_get_sensitive(G_TTBPREFSUI.BROWSEBUTTON), c.icon) << c.item;
        EXPECT_EQ(gtk_widget_get_sensitive(G_TTBPREFSUI.CLEARBUTTON), c.icon) << c.item;
        EXPECT_EQ(gtk_widget_get_sensitive(G_TTBPREFSUI.TOOLTIPENTRY), c.tooltip) << c.item;
    }
    // An action no longer in the catalog is listed under its id and can still be moved.
    EXPECT_EQ(Rows(G_TTBPREFSUI.ACTIVESTORE)[2], "EXT:Gone Tool");
    SelectItem(2);
    CBONTBMOVEUPCLICKED(nullptr, nullptr);
    EXPECT_EQ(WorkingIds()[1], "EXT:Gone Tool");
}

TEST_F(ToolbarPrefsPage, TypedOverridesAreStoredTrimmedWithoutEatingTheBlanksBeingTyped) {
    Customise({"CMD:101", "CMD:102"});
    Build();
    SelectItem(1);
    // The blank after "My" is the point: at that moment the stored value is "My" while the entry
    // holds "My ". Were the trimmed value written back to the entry, the next letter would give
    // "Myt".
    TypeInto(G_TTBPREFSUI.TOOLTIPENTRY, "My tip ");
    EXPECT_EQ(EntryText(G_TTBPREFSUI.TOOLTIPENTRY), "My tip ");
    EXPECT_EQ(G_TTBPREFSUI.ITEMS[1].TOOLTIP, "My tip");
    EXPECT_EQ(Rows(G_TTBPREFSUI.ACTIVESTORE)[1], "My tip");
    EXPECT_EQ(FNTBGETSELECTEDACTIVEINDEX(), 1);
    // An empty override brings back the catalog name in the list.
    gtk_entry_set_text(GTK_ENTRY(G_TTBPREFSUI.TOOLTIPENTRY), "");
    EXPECT_EQ(Rows(G_TTBPREFSUI.ACTIVESTORE)[1], "Open File");

    // Unlike the tooltip, the path is written back: the backslash turns into a slash in both the
    // item and the entry, and the blank inside the name stays.
    TypeInto(G_TTBPREFSUI.ICONENTRY, "res\\my icon.png");
    EXPECT_EQ(G_TTBPREFSUI.ITEMS[1].ICONFILE, "res/my icon.png");
    EXPECT_EQ(EntryText(G_TTBPREFSUI.ICONENTRY), "res/my icon.png");  // shows the stored form
    CBONTBCLEARICONCLICKED(nullptr, nullptr);
    EXPECT_EQ(G_TTBPREFSUI.ITEMS[1].ICONFILE, "");
    EXPECT_TRUE(G_TTBPREFSUI.CUSTOMIZED);
}

TEST_F(ToolbarPrefsPage, ApplyMakesTheWorkingCopyLiveAndResetStoresNotCustomised) {
    Customise({"CMD:101"});
    Build();
    Add("CMD:505");
    SUBTOOLBARAPPLYPREFERENCESPAGE();
    EXPECT_TRUE(G_TIDE.TBCUSTOMIZED);
    ASSERT_EQ(G_TIDE.TBITEMCOUNT, 2);
    EXPECT_EQ(G_TIDE.TBITEMS[1].ACTIONID, "CMD:505");

    // Reset clears the flag in the working copy, and the Apply after it carries that to the live
    // one.
    CBONTBRESETDEFAULTSCLICKED(nullptr, nullptr);
    EXPECT_FALSE(G_TTBPREFSUI.CUSTOMIZED);
    SUBTOOLBARAPPLYPREFERENCESPAGE();
    EXPECT_FALSE(G_TIDE.TBCUSTOMIZED);

    // A single move after the reset counts as an edit, so the next Apply stores the list as
    // customised again.
    CBONTBMOVEDOWNCLICKED(nullptr, nullptr);
    SUBTOOLBARAPPLYPREFERENCESPAGE();
    EXPECT_TRUE(G_TIDE.TBCUSTOMIZED);
}

TEST(ToolbarIconPath, ChosenFilesInsideTheProgramFolderAreStoredRelative) {
    // The program folder must match as whole path components: trailing slashes are ignored, so
    // "/opt/zunvar//" still matches, but "/opt/zunvarX" is another folder. The folder itself would
    // leave an empty remainder and is kept as given. Letter case counts.
    struct Case {
        const char* chosen;
        const char* program;
        const char* want;
    } cases[] = {
        {"/opt/zunvar/res/my_icon.png", "/opt/zunvar", "res/my_icon.png"},
        {"/opt/zunvar/res/my_icon.png", "/opt/zunvar//", "res/my_icon.png"},
        {"/opt/zunvarX/icon.png", "/opt/zunvar", "/opt/zunvarX/icon.png"},
        {"/home/u/icons/a.png", "/opt/zunvar", "/home/u/icons/a.png"},
        {"/opt/zunvar/", "/opt/zunvar", "/opt/zunvar/"},
        {"/Opt/Zunvar/res/a.png", "/opt/zunvar", "/Opt/Zunvar/res/a.png"},  // another folder here
    };
    for (const Case& c : cases) EXPECT_EQ(FNTBICONPATHFORSTORE(c.chosen, c.program), c.want) << c.chosen;
}
