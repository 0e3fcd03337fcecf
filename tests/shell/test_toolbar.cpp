/*
 * Builds the main toolbar from default or customised item lists and compares what GTK holds with
 * the tables and pointers in G_TIDE. Walk turns the live toolbar into plain records, so a whole
 * layout is compared in one step. Settings and lists must be in place before Build, or be followed
 * by a rebuild, refresh or sync call, because the widgets are made from G_TIDE at that moment. The
 * drop-down tests activate menu items and follow the choice into G_TIDE, the label and, for
 * project configurations, the log. The catalogue and text helpers are tested without a window.
 */
#include <vector>

#include "shell/callbacks.h"
#include "shell/gui_panels.h"
#include "shell/gui_toolbar.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

struct Shown {
    std::string kind;  // "button", "sep", "combo"
    std::string tip;
    std::string key;
    // Memberwise equality lets two whole vectors be compared by one EXPECT_EQ.
    bool operator==(const Shown&) const = default;
};

// gtest finds this operator by argument lookup, so it must stay in the namespace of Shown. Without
// it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& os, const Shown& s) { return os << s.kind << "|" << s.tip << "|" << s.key; }

// GTK returns an allocated copy, or null where no tooltip is set; null becomes an empty string,
// and g_free accepts it.
std::string TipOf(GtkWidget* w) {
    gchar* t = gtk_widget_get_tooltip_text(w);
    std::string s = t ? t : "";
    g_free(t);
    return s;
}

// Lists hidden items as well, since a container's children include them. The project configuration
// drop-down therefore appears in the expected list even while it is invisible.
std::vector<Shown> Walk() {
    std::vector<Shown> out;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(G_TIDE.TOOLBAR));
    for (GList* k = kids; k; k = k->next) {
        GtkWidget* w = GTK_WIDGET(k->data);
        if (GTK_IS_SEPARATOR_TOOL_ITEM(w)) {
            out.push_back({"sep", "", ""});
        } else if (GTK_IS_TOOL_BUTTON(w)) {
            // The key string belongs to the widget's object data and is not freed here. A button
            // without one is reported with an empty key.
            const char* key = static_cast<const char*>(g_object_get_data(G_OBJECT(w), "tb_action_key"));
            // A tool item keeps its tooltip on the button inside it.
            out.push_back({"button", TipOf(gtk_bin_get_child(GTK_BIN(w))), key ? key : ""});
        } else {
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
            // A tool item that is neither separator nor tool button counts as a drop-down only if
            // it wraps a GtkMenuButton. The kind "other" occurs in no expected list, so an
            // unexpected widget makes the comparison fail.
            out.push_back({GTK_IS_MENU_BUTTON(child) ? "combo" : "other", child ? TipOf(child) : "", ""});
        }
    }
    g_list_free(kids);
    return out;
}

// The index counts separators and drop-downs too, so it can differ from the index of the same
// button in TBBUTTONS.
GtkWidget* ItemAt(int i) { return GTK_WIDGET(gtk_toolbar_get_nth_item(GTK_TOOLBAR(G_TIDE.TOOLBAR), i)); }

// Gives an empty string unless the picture is stored as a named icon; one held as a pixbuf or
// surface has no name to read.
std::string IconNameOf(GtkWidget* button) {
    GtkWidget* img = gtk_tool_button_get_icon_widget(GTK_TOOL_BUTTON(button));
    if (!img || gtk_image_get_storage_type(GTK_IMAGE(img)) != GTK_IMAGE_ICON_NAME) return "";
    const gchar* name = nullptr;
    gtk_image_get_icon_name(GTK_IMAGE(img), &name, nullptr);
    return name ? name : "";
}

std::vector<std::string> MenuLabels(GtkWidget* menu) {
    std::vector<std::string> out;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* k = kids; k; k = k->next) out.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(k->data)));
    g_list_free(kids);
    return out;
}

// Freeing the list leaves the item alive, as the menu holds it. An index past the end gives null.
GtkCheckMenuItem* MenuItem(GtkWidget* menu, int i) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
    auto* item = GTK_CHECK_MENU_ITEM(g_list_nth_data(kids, i));
    g_list_free(kids);
    return item;
}

std::string Text(GtkWidget* label) { return label ? gtk_label_get_text(GTK_LABEL(label)) : "<null>"; }

class ToolbarFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        // G_TIDE is shared by the tests in the process, so the settings that shape the toolbar are
        // reset before each one.
        G_TIDE.ICONSIZE = 24;
        G_TIDE.TBCUSTOMIZED = false;
        G_TIDE.TBITEMCOUNT = 0;
        G_TIDE.BUILDPRESETCOUNT = 0;
        G_TIDE.ACTIVEBUILDPRESET = 0;
        G_TIDE.PROJLOADED = false;
        win_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(win_), box_);
    }
    // Call it after Customise and after setting presets, because the toolbar is filled from G_TIDE
    // during creation.
    void Build() {
        gtk_box_pack_start(GTK_BOX(box_), FNCREATEMAINTOOLBAR(), FALSE, FALSE, 0);
        gtk_widget_show_all(win_);
    }
    // Marks the list as customised even when it is empty; that flag, not the count, keeps the
    // defaults out.
    void Customise(const std::vector<TTOOLBARITEMCONFIG>& items) {
        G_TIDE.TBCUSTOMIZED = true;
        G_TIDE.TBITEMCOUNT = (intptr_t)items.size();
        for (size_t i = 0; i < items.size(); ++i) G_TIDE.TBITEMS[i] = items[i];
    }
    // The project and customisation flags are reset so that later tests do not start with a
    // project or a custom list.
    void TearDown() override {
        if (win_) gtk_widget_destroy(win_);
        G_TIDE.PROJLOADED = false;
        G_TIDE.PROJUSEBUILDCONFIGS = false;
        G_TIDE.PROJCONFIGCOUNT = 0;
        G_TIDE.TBCUSTOMIZED = false;
    }
    GtkWidget* win_ = nullptr;
    GtkWidget* box_ = nullptr;
};

}  // namespace

TEST_F(ToolbarFixture, FirstStartShowsTheDefaultItemsInOrder) {
    Customise({{"CMD:999", "", ""}});
    G_TIDE.TBCUSTOMIZED = false;  // not customised: whatever the table held is replaced
    Build();
    const std::vector<Shown> want = {
        {"button", "New File", "CMD:101"},
        {"button", "Open File", "CMD:102"},
        {"button", "Save", "CMD:103"},
        {"button", "Save All", "CMD:105"},
        {"sep", "", ""},
        {"button", "Undo", "CMD:201"},
        {"button", "Redo", "CMD:202"},
        {"button", "Find", "CMD:207"},
        {"button", "Replace", "CMD:210"},
        {"sep", "", ""},
        {"button", "Toggle Bookmark", "CMD:301"},
        {"button", "Previous Bookmark", "CMD:302"},
        {"button", "Next Bookmark", "CMD:303"},
        {"button", "Clear All Bookmarks", "CMD:304"},
        {"sep", "", ""},
        {"button", "Comment Selection", "CMD:211"},
        {"button", "Uncomment Selection", "CMD:212"},
        {"button", "File Encoding", "CMD:231"},
        {"sep", "", ""},
        {"button", "Compile", "CMD:501"},
        {"button", "Run", "CMD:505"},
        {"button", "Compile and Run", "CMD:506"},
        {"button", "Quick Run", "CMD:507"},
        {"button", "Debug", "CMD:508"},
        {"sep", "", ""},
        {"combo", "Project Build Configuration", ""},
        {"combo", "Compiler Target / Flags", ""},
    };
    EXPECT_EQ(Walk(), want);
    // The 27 items are 20 buttons, 5 separators and 2 drop-downs. The button table leaves the last
    // two kinds out, which is why TBBUTTONCOUNT is 20 below.
    ASSERT_EQ(G_TIDE.TBITEMCOUNT, 27);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(G_TIDE.TBITEMS[i].ICONFILE.empty() && G_TIDE.TBITEMS[i].TOOLTIP.empty());
        // Separators and drop-downs have an empty key in the expected list, so their action ids
        // are not compared.
        if (!want[i].key.empty()) {
            EXPECT_EQ(G_TIDE.TBITEMS[i].ACTIONID, want[i].key);
        }
    }
    EXPECT_EQ(G_TIDE.TBBUTTONCOUNT, 20);
    EXPECT_EQ(G_TIDE.TBBUTTONS[0].ICONFILE, "new.png");
    EXPECT_EQ(G_TIDE.TBBUTTONS[0].ICONNAME, "document-new");
    for (intptr_t i = 0; i < G_TIDE.TBBUTTONCOUNT; ++i)
        EXPECT_NE(gtk_tool_button_get_icon_widget(GTK_TOOL_BUTTON(G_TIDE.TBBUTTONS[i].BUTTON)), nullptr) << i;
    EXPECT_EQ(G_TIDE.TBSAVEALLBUTTON, ItemAt(3));
    EXPECT_EQ(gtk_toolbar_get_style(GTK_TOOLBAR(G_TIDE.TOOLBAR)), GTK_TOOLBAR_ICONS);
    EXPECT_STREQ(gtk_widget_get_name(G_TIDE.TBPRESETBUTTON), "fb_tb_combo_btn");
    // Its arrow is the theme's "pan-down-symbolic" drawn 12 pixels large.
    GList* parts = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(G_TIDE.TBPRESETBUTTON))));
    GtkWidget* arrow = GTK_WIDGET(g_list_last(parts)->data);
    g_list_free(parts);
    ASSERT_TRUE(GTK_IS_IMAGE(arrow));
    EXPECT_STREQ(static_cast<const char*>(g_object_get_data(G_OBJECT(arrow), "zv_icon_name")), "pan-down-symbolic");
    GtkRequisition arrow_size;
    gtk_widget_get_preferred_size(arrow, &arrow_size, nullptr);
    EXPECT_EQ(arrow_size.width, 12);
    EXPECT_EQ(arrow_size.height, 12);
    // Without a project the configuration drop-down is hidden, and stays so after show-all.
    EXPECT_FALSE(gtk_widget_get_visible(G_TIDE.TBPROJCONFIGITEM));
    EXPECT_EQ(Text(G_TIDE.TBPROJCONFIGLABEL), "");

    // A rebuild gives the same toolbar, not a second copy.
    SUBREBUILDMAINTOOLBAR();
    EXPECT_EQ(Walk(), want);

    gtk_widget_destroy(win_);
    win_ = nullptr;
    EXPECT_EQ(G_TIDE.TOOLBAR, nullptr);
    // With TOOLBAR null both calls must return without touching a widget.
    SUBREBUILDMAINTOOLBAR();  // nothing to rebuild
    SUBREFRESHTOOLBARICONS();
}

TEST_F(ToolbarFixture, UnknownAndMissingActionsStillBecomeButtons) {
    // Ten entries give eight items: the one with an empty id is dropped, and so is the second
    // build preset drop-down, whose id differs only in letter case. Commands may repeat, as the
    // two Save All buttons show.
    Customise({
        {"CMD:999", "", ""},
        {"EXT:Gone Tool", "", ""},
        {"PLG:absent:1", "", ""},
        {" cmd:101 ", "/no/such/picture.png", " Mine "},
        {"", "", ""},
        {"WIDGET:BUILD_PRESETS", "x.png", "ignored"},
        {"sep", "", ""},
        {"widget:build_presets", "", ""},
        {"CMD:105", "", ""},
        {"cmd:105", "", ""},
    });
    Build();
    const std::vector<Shown> want = {
        {"button", "CMD:999", "CMD:999"},
        {"button", "EXT:Gone Tool", "EXT:Gone Tool"},
        {"button", "PLG:absent:1", "PLG:absent:1"},
        {"button", "Mine", "cmd:101"},
        {"combo", "Compiler Target / Flags", ""},
        {"sep", "", ""},
        {"button", "Save All", "CMD:105"},
        {"button", "Save All", "cmd:105"},
    };
    EXPECT_EQ(Walk(), want);
    EXPECT_EQ(G_TIDE.TBITEMCOUNT, 10);  // a customised list is left as it is
    // Actions that resolve to nothing get a generic icon and show their id as the tooltip.
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(G_TIDE.TBBUTTONS[i].ICONNAME, "application-x-executable");
        EXPECT_EQ(G_TIDE.TBBUTTONS[i].ICONFILE, "");
    }
    // The override file is missing: the New File button falls back to its icon name.
    EXPECT_EQ(G_TIDE.TBBUTTONS[3].ICONFILE, "/no/such/picture.png");
    EXPECT_EQ(G_TIDE.TBBUTTONS[3].ICONNAME, "document-new");
    EXPECT_NE(gtk_tool_button_get_icon_widget(GTK_TOOL_BUTTON(ItemAt(3))), nullptr);
    // The icon name is compared at scale 1 only; IconNameOf gives an empty string when a picture
    // is not stored by name.
    if (gtk_widget_get_scale_factor(win_) == 1) {
        EXPECT_EQ(IconNameOf(ItemAt(0)), "application-x-executable");
        EXPECT_EQ(IconNameOf(ItemAt(3)), "document-new");
    }
    EXPECT_EQ(G_TIDE.TBPROJCONFIGBUTTON, nullptr);
    EXPECT_EQ(G_TIDE.TBSAVEALLBUTTON, ItemAt(7));  // the later of two Save All buttons

    // Clicking targets that are gone does nothing and reports nothing.
    for (int i = 0; i < 4; ++i) gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(ItemAt(i)))));
    // A null button, and below it a button that carries no action key, must both be ignored.
    CBONCUSTOMTOOLBARITEMCLICKED(nullptr, nullptr);
    GtkToolItem* bare = gtk_tool_button_new(nullptr, nullptr);
    // A new widget starts with a floating reference. No container takes this one, so the test
    // claims it and releases it after the call.
    g_object_ref_sink(bare);
    CBONCUSTOMTOOLBARITEMCLICKED(GTK_TOOL_BUTTON(bare), nullptr);
    g_object_unref(bare);
}

TEST_F(ToolbarFixture, EmptyCustomisedListStillRefreshesAndLeavesDropDownsNull) {
    // An empty list that the user chose is respected: no default items are filled in, and the
    // pointers to absent widgets are null.
    Customise({});
    Build();
    EXPECT_TRUE(Walk().empty());
    EXPECT_EQ(G_TIDE.TBPRESETBUTTON, nullptr);
    EXPECT_EQ(G_TIDE.TBPRESETLABEL, nullptr);
    EXPECT_EQ(G_TIDE.TBPRESETMENU, nullptr);
    EXPECT_EQ(G_TIDE.TBPROJCONFIGITEM, nullptr);
    EXPECT_EQ(G_TIDE.TBSAVEALLBUTTON, nullptr);
    EXPECT_EQ(G_TIDE.TBBUTTONCOUNT, 0);
}

TEST_F(ToolbarFixture, IconSizeSettingPicksTheToolbarSize) {
    Build();
    // The cases sit on both sides of the limits: up to 16 pixels gives the menu size, 17 to 31 the
    // large toolbar size, and 32 upwards the drag-and-drop size.
    struct Case {
        intptr_t px;
        GtkIconSize want;
    } cases[] = {{8, GTK_ICON_SIZE_MENU},           {16, GTK_ICON_SIZE_MENU}, {17, GTK_ICON_SIZE_LARGE_TOOLBAR},
                 {24, GTK_ICON_SIZE_LARGE_TOOLBAR}, {31, GTK_ICON_SIZE_LARGE_TOOLBAR}, {32, GTK_ICON_SIZE_DND},
                 {48, GTK_ICON_SIZE_DND}};
    for (const auto& c : cases) {
        G_TIDE.ICONSIZE = c.px;
        SUBREBUILDMAINTOOLBAR();
        EXPECT_EQ(gtk_toolbar_get_icon_size(GTK_TOOLBAR(G_TIDE.TOOLBAR)), c.want) << c.px;
    }
    // The refresh swaps each button's picture for one at the new size.
    G_TIDE.ICONSIZE = 16;
    SUBREBUILDMAINTOOLBAR();
    GtkWidget* before = gtk_tool_button_get_icon_widget(GTK_TOOL_BUTTON(G_TIDE.TBBUTTONS[0].BUTTON));
    G_TIDE.ICONSIZE = 32;
    // Refreshing keeps the toolbar and its buttons and replaces their pictures, unlike the rebuild
    // used above.
    SUBREFRESHTOOLBARICONS();
    EXPECT_EQ(gtk_toolbar_get_icon_size(GTK_TOOLBAR(G_TIDE.TOOLBAR)), GTK_ICON_SIZE_DND);
    GtkWidget* after = gtk_tool_button_get_icon_widget(GTK_TOOL_BUTTON(G_TIDE.TBBUTTONS[0].BUTTON));
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    // The exact width can be read only from a pixbuf. A named icon or a surface is left unchecked.
    if (gtk_image_get_storage_type(GTK_IMAGE(after)) == GTK_IMAGE_PIXBUF) {
        EXPECT_EQ(gdk_pixbuf_get_width(gtk_image_get_pixbuf(GTK_IMAGE(after))), 32);
    }
}

TEST(ToolbarCatalog, FixedEntriesLookupAndCapacity) {
    SUBTBBUILDACTIONCATALOG();
    ASSERT_EQ(G_ITBCATALOGCOUNT, 60);  // no tools and no plug-ins here
    // The special entries occupy the first three places, and the ordinary commands start at index
    // 3.
    for (intptr_t i = 0; i < G_ITBCATALOGCOUNT; ++i) EXPECT_EQ(G_ATBCATALOG[i].SPECIAL, i < 3) << i;
    struct Case {
        const char* id;
        intptr_t index;
        const char* label;
        const char* category;
    } cases[] = {
        {"SEP", 0, "--- Separator ---", "Special / Widgets"},
        {" widget:build_presets ", 2, "Compiler Target / Flags", "Special / Widgets"},
        {"cmd:101", 3, "New File", "File"},
        {"CMD:456", 42, "Project Properties...", "Project"},
        {"CMD:581", 54, "Compare Files (Diff)...", "Tools"},
        {"CMD:584", 57, "Manage Plugins...", "Plugins"},
        {"CMD:701", 59, "FreeBASIC Documentation", "Help"},
    };
    for (const auto& c : cases) {
        // Lookup ignores letter case and surrounding blanks, and returns -1 for an id that is
        // unknown or empty.
        intptr_t i = FNTBFINDCATALOGINDEX(c.id);
        ASSERT_EQ(i, c.index) << c.id;
        EXPECT_EQ(G_ATBCATALOG[i].LABEL, c.label);
        EXPECT_EQ(G_ATBCATALOG[i].CATEGORY, c.category);
    }
    EXPECT_EQ(FNTBFINDCATALOGINDEX("CMD:999"), -1);
    EXPECT_EQ(FNTBFINDCATALOGINDEX(""), -1);
    // Every underscore is removed, doubled ones included, so "_External__Tool" becomes
    // "ExternalTool" and not "External_Tool".
    EXPECT_EQ(FNTBSTRIPMNEMONIC("_Stop _External__Tool"), "Stop ExternalTool");

    // The catalogue holds 256 entries. After the 60 fixed ones 196 more fit, t0 to t195, so index
    // 255 holds t195 and the remaining 104 calls are ignored.
    for (int i = 0; i < 300; ++i) SUBTBADDCATALOGENTRY("EXT:t" + std::to_string(i), "Tools", "t", "", "x", false);
    EXPECT_EQ(G_ITBCATALOGCOUNT, 256);
    EXPECT_EQ(G_ATBCATALOG[255].ACTIONID, "EXT:t195");
    // Building again starts from an empty catalogue, which removes the added entries instead of
    // appending to them.
    SUBTBBUILDACTIONCATALOG();
    EXPECT_EQ(G_ITBCATALOGCOUNT, 60);
}

TEST(ToolbarCatalog, DefaultItemsStopAtTheTablesCapacity) {
    TTOOLBARITEMCONFIG items[5];
    // The stale icon and the count of 99 show that old contents are overwritten. Five places take
    // the first four buttons and the separator after them.
    items[0].ICONFILE = "stale.png";
    intptr_t count = 99;
    SUBTBPOPULATEDEFAULTITEMS(items, 5, count);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(items[4].ACTIONID, "SEP");
    EXPECT_EQ(items[0].ICONFILE, "");
}

TEST(ToolbarClicks, CommandNumberOfAnActionId) {
    struct Case {
        const char* id;
        intptr_t want;
    } cases[] = {{"CMD:101", 101}, {" cmd:207 ", 207}, {"Cmd:12x", 12}, {"CMD:0", 0},       {"CMD:-5", 0},
                 {"CMD:", 0},      {"CMD:abc", 0},     {"CMD: 5", 0},  {"EXT:101", 0},     {"cm", 0},
                 {"CMD:99999999999999999999", 0}};
    // The prefix is matched without regard to case, then digits are read up to the first other
    // character, so "Cmd:12x" gives 12. A blank or minus sign after the colon, a number too large
    // to hold, and a foreign prefix all give 0, which stands for no command.
    for (const auto& c : cases) EXPECT_EQ(FNTBCOMMANDIDOFACTION(c.id), c.want) << c.id;
}

TEST(ToolbarPresets, PresetDisplayText) {
    struct Case {
        const char* name;
        const char* flags;
        const char* want;
    } cases[] = {
        {"Debug", "-g -exx", "Debug (-g -exx)"},
        {"  Release ", "  -O 2 ", "Release (-O 2)"},
        {"Plain", "", "Plain"},
        {"Win (GUI)", "-s gui", "Win (GUI)"},
        {"Half (open", "-x", "Half (open (-x)"},
        {"", "-x", " (-x)"},
    };
    // Name and flags are trimmed, then joined as "name (flags)". Empty flags add nothing, and "Win
    // (GUI)" stays as it is, while "Half (open", which lacks the closing parenthesis, still gets
    // its flags. An empty name leaves the leading blank.
    for (const auto& c : cases) EXPECT_EQ(FNFORMATBUILDPRESETITEM({c.name, c.flags}), c.want) << c.name;
}

TEST_F(ToolbarFixture, BuildPresetDropDownFollowsThePresetsAndTheChoice) {
    G_TIDE.BUILDPRESETS[0] = {"Debug", "-g"};
    G_TIDE.BUILDPRESETS[1] = {"Release", "-O 2"};
    G_TIDE.BUILDPRESETS[2] = {"GUI (win)", "-s gui"};
    G_TIDE.BUILDPRESETCOUNT = 3;
    G_TIDE.ACTIVEBUILDPRESET = 7;  // out of range: the refill starts at the first preset
    Build();
    ASSERT_NE(G_TIDE.TBPRESETMENU, nullptr);
    EXPECT_EQ(G_TIDE.ACTIVEBUILDPRESET, 0);
    EXPECT_EQ(Text(G_TIDE.TBPRESETLABEL), "Debug (-g)");
    EXPECT_EQ(MenuLabels(G_TIDE.TBPRESETMENU), (std::vector<std::string>{"Debug (-g)", "Release (-O 2)", "GUI (win)"}));
    EXPECT_TRUE(gtk_check_menu_item_get_active(MenuItem(G_TIDE.TBPRESETMENU, 0)));

    // Takes the route of a user's click: the item's handler has to update both the stored index
    // and the label.
    gtk_menu_item_activate(GTK_MENU_ITEM(MenuItem(G_TIDE.TBPRESETMENU, 2)));
    EXPECT_EQ(G_TIDE.ACTIVEBUILDPRESET, 2);
    EXPECT_EQ(Text(G_TIDE.TBPRESETLABEL), "GUI (win)");

    // Takes the route of a choice made in code, which must move the menu's tick as well as the
    // label.
    SUBSETTOOLBARBUILDPRESETACTIVE(1);
    EXPECT_EQ(G_TIDE.ACTIVEBUILDPRESET, 1);
    EXPECT_EQ(Text(G_TIDE.TBPRESETLABEL), "Release (-O 2)");
    EXPECT_TRUE(gtk_check_menu_item_get_active(MenuItem(G_TIDE.TBPRESETMENU, 1)));
    // With three presets the valid indexes are 0 to 2. These values lie below, just past and far
    // past that range, and the earlier choice must survive them.
    for (intptr_t bad : {-1, 3, 40}) SUBSETTOOLBARBUILDPRESETACTIVE(bad);
    EXPECT_EQ(G_TIDE.ACTIVEBUILDPRESET, 1);
    // The handler gets its preset index from the user data, so 9 is refused although the menu item
    // itself is valid.
    CBONTOOLBARBUILDPRESETPOPUPTOGGLED(MenuItem(G_TIDE.TBPRESETMENU, 1), GINT_TO_POINTER(9));
    EXPECT_EQ(G_TIDE.ACTIVEBUILDPRESET, 1);

    // With no presets left the refill empties the menu and label, and the index goes back to 0
    // instead of keeping 1.
    G_TIDE.BUILDPRESETCOUNT = 0;
    SUBREBUILDTOOLBARBUILDFLAGSCOMBO();
    EXPECT_EQ(Text(G_TIDE.TBPRESETLABEL), "");
    EXPECT_TRUE(MenuLabels(G_TIDE.TBPRESETMENU).empty());
    EXPECT_EQ(G_TIDE.ACTIVEBUILDPRESET, 0);
}

TEST_F(ToolbarFixture, ProjectConfigurationDropDownShowsAndSwitchesConfigurations) {
    std::string mirror = FreshEnvFile("ZUNVAR_LOG_MIRROR");
    // Log lines are dropped while there is no Log page, and the mirror then stays empty too, so
    // the bottom panel is needed for the log checks below.
    gtk_box_pack_start(GTK_BOX(box_), FNCREATEBOTTOMPANEL(), TRUE, TRUE, 0);
    Build();
    EXPECT_FALSE(gtk_widget_get_visible(G_TIDE.TBPROJCONFIGITEM));

    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJUSEBUILDCONFIGS = false;
    G_TIDE.PROJCONFIGS[0].NAME = "Debug";
    G_TIDE.PROJCONFIGS[1].NAME = "Release";
    G_TIDE.PROJCONFIGCOUNT = 2;
    // Out of range for two configurations. The sync that shows the drop-down resets it to 0.
    G_TIDE.PROJACTIVECONFIG = 5;
    SUBSYNCTOOLBARPROJECTCONFIGS();
    EXPECT_FALSE(gtk_widget_get_visible(G_TIDE.TBPROJCONFIGITEM));  // configurations not in use

    G_TIDE.PROJUSEBUILDCONFIGS = true;
    G_TIDE.PROJMODIFIED = false;
    SUBSYNCTOOLBARPROJECTCONFIGS();
    EXPECT_TRUE(gtk_widget_get_visible(G_TIDE.TBPROJCONFIGITEM));
    EXPECT_TRUE(gtk_widget_get_visible(G_TIDE.TBPROJCONFIGBUTTON));
    EXPECT_EQ(G_TIDE.PROJACTIVECONFIG, 0);
    EXPECT_FALSE(G_TIDE.PROJMODIFIED);  // resetting the index is no change of the project
    EXPECT_EQ(Text(G_TIDE.TBPROJCONFIGLABEL), "Debug");
    EXPECT_EQ(MenuLabels(G_TIDE.TBPROJCONFIGMENU), (std::vector<std::string>{"Debug", "Release"}));
    // Filling the menu and ticking its first item must not count as a choice by the user, so
    // nothing has been logged yet.
    EXPECT_EQ(ReadFile(mirror), "");

    // A real switch changes the index, marks the project as modified and logs one line.
    gtk_menu_item_activate(GTK_MENU_ITEM(MenuItem(G_TIDE.TBPROJCONFIGMENU, 1)));
    EXPECT_EQ(G_TIDE.PROJACTIVECONFIG, 1);
    EXPECT_TRUE(G_TIDE.PROJMODIFIED);
    EXPECT_EQ(Text(G_TIDE.TBPROJCONFIGLABEL), "Release");
    EXPECT_EQ(ReadFile(mirror), "Active build configuration: Release\n");
    // The active one again: nothing written, nothing logged.
    CBONTOOLBARPROJCONFIGPOPUPTOGGLED(MenuItem(G_TIDE.TBPROJCONFIGMENU, 1), GINT_TO_POINTER(1));
    EXPECT_EQ(ReadFile(mirror), "Active build configuration: Release\n");

    // Closing the project hides the drop-down and empties its label, although the configurations
    // are still in the table.
    G_TIDE.PROJLOADED = false;
    SUBSYNCTOOLBARPROJECTCONFIGS();
    EXPECT_FALSE(gtk_widget_get_visible(G_TIDE.TBPROJCONFIGITEM));
    EXPECT_EQ(Text(G_TIDE.TBPROJCONFIGLABEL), "");
}
