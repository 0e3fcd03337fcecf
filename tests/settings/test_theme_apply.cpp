/*
 * Checks how a theme turns into what the user sees: the style sheets as text, the theme picked
 * from the settings file, and the colours of live widgets. Sheet tests start from a built-in
 * theme, change some fields, look for exact rules in the generated CSS and let GTK parse it.
 * Widget tests go through the global G_TIDE, which a fixture fills with a small window and empties
 * again. Text checks stand before REQUIRE_DISPLAY, so they do not depend on it.
 */
#include "settings/theme_manager.h"
#include "settings_fixture.h"

namespace {

TIDETHEME Builtin(bool dark) {
    TIDETHEME t;
    if (dark) SUBTHEMEINITDEFAULTDARK(t);
    else SUBTHEMEINITDEFAULTLIGHT(t);
    return t;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int CountOf(const std::string& text, char c) { return (int)std::count(text.begin(), text.end(), c); }

void CountParseError(GtkCssProvider*, GtkCssSection*, GError*, gpointer errors) { ++*(int*)errors; }

// Parse errors the toolkit reports for a style sheet.
int ParseErrors(const std::string& css) {
    GtkCssProvider* p = gtk_css_provider_new();
    int errors = 0;
    // The handler must be connected before the load, since GTK emits the signal while it parses;
    // connected later, it would leave the count at 0.
    g_signal_connect(p, "parsing-error", G_CALLBACK(CountParseError), &errors);
    gtk_css_provider_load_from_data(p, css.c_str(), (gssize)css.size(), nullptr);
    g_object_unref(p);
    return errors;
}

std::string Background(GtkWidget* w) {
    GtkStyleContext* ctx = gtk_widget_get_style_context(w);
    GdkRGBA* rgba = nullptr;
    // GTK hands back an allocated copy of the colour, which the caller frees. The state passed is
    // the context's own current one, so the colour is the one in force for the widget right now.
    // The hex text carries no alpha.
    gtk_style_context_get(ctx, gtk_style_context_get_state(ctx), GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &rgba, nullptr);
    std::string hex = FNTHEMEGDKRGBATOHEX(rgba);
    gdk_rgba_free(rgba);
    return hex;
}

}  // namespace

TEST(ThemeCss, ShellSheetOfTheLightTheme) {
    std::string css = FNTHEMEBUILDSHELLCSS(Builtin(false));
    EXPECT_EQ(css.rfind("@define-color theme_fg_color #202020;\n@define-color theme_bg_color #F0F0F0;\n"
                        "@define-color theme_text_color #202020;\n@define-color theme_base_color #FFFFFF;\n"
                        "@define-color theme_selected_fg_color #FFFFFF;\n"
                        "@define-color theme_selected_bg_color #3399FF;\n@define-color borders #CCCCCC;\n"
                        "window, dialog, messagedialog, aboutdialog { font-family: \"Sans\"; font-size: 10pt; "
                        "color: #202020; background-color: #F0F0F0; }\n",
                        0),
              0u);
    // GTK does the mixing when it loads the sheet: each channel goes 13% of the way from #F0F0F0
    // to #202020, 240 - 0.13 * 208 = 213, about #D5D5D5.
    EXPECT_TRUE(Has(css, "\nbutton:hover { background-color: mix(#F0F0F0, #202020, 0.13); border-color: "
                         "mix(#CCCCCC, #202020, 0.25); }\n"));
    EXPECT_TRUE(Has(css, "\nscrollbar slider:hover { background-color: mix(#BDBDBD, #202020, 0.20); }\n* {\n"
                         "  text-shadow: none;\n  -gtk-icon-shadow: none;\n}\n"));
    EXPECT_TRUE(Has(css, "tooltip > box, tooltip label {\n  color: #202020;\n  background-color: #F5F5F5;\n"
                         "  border: none;\n  margin: 0px;\n  padding: 0px;\n}\n"));
    EXPECT_EQ(css.back(), '\n');
    // Each rule has one closing brace, so the number changes as soon as the builder gains or loses
    // a rule.
    EXPECT_EQ(CountOf(css, '}'), 85);
    REQUIRE_DISPLAY();
    EXPECT_EQ(ParseErrors(css), 0);
    EXPECT_EQ(ParseErrors(FNTHEMEBUILDSHELLCSS(Builtin(true))), 0);
}

TEST(ThemeCss, DerivedFontAndColours) {
    // A font text is split into family and size. A missing family becomes Sans and a missing size
    // 10; 9.5 is cut to 9, and the px of 12px is dropped. Quotes and backslashes in a family get a
    // backslash, as they stand inside a quoted CSS string.
    struct Case {
        const char* font;
        const char* want;
    } fonts[] = {
        {"", "font-family: \"Sans\"; font-size: 10pt"},          {"Serif 9.5", "font-family: \"Serif\"; font-size: 9pt"},
        {"Serif", "font-family: \"Serif\"; font-size: 10pt"},    {"12", "font-family: \"Sans\"; font-size: 12pt"},
        {"Bad\"Fam\\ 14", "font-family: \"Bad\\\"Fam\\\\\"; font-size: 14pt"},
        {"Mono 12px", "font-family: \"Mono\"; font-size: 12pt"},
    };
    for (const auto& c : fonts) {
        TIDETHEME t = Builtin(false);
        t.UIFONT = c.font;
        EXPECT_TRUE(Has(FNTHEMEBUILDSHELLCSS(t), "aboutdialog { " + std::string(c.want) + ";")) << c.font;
    }
    TIDETHEME t = Builtin(false);
    // Empty interface colours fall back to the editor's selection pair, and the empty focus border
    // ends at the same #112233.
    t.UISELECTIONBG = "";
    t.UISELECTIONFG = "";
    t.SELECTIONBG = "#112233";
    t.SELECTIONFG = "#445566";
    t.FOCUSBORDERCOLOR = "";
    std::string css = FNTHEMEBUILDSHELLCSS(t);
    EXPECT_TRUE(Has(css, "@define-color theme_selected_bg_color #112233;\n"));
    EXPECT_TRUE(Has(css, "@define-color theme_selected_fg_color #445566;\n"));
    EXPECT_TRUE(Has(css, "\nbutton:focus, combobox button:focus { border-color: #112233; outline: 1px dashed "
                         "alpha(#112233, 0.75); outline-offset: -3px; }\n"));
}

TEST(ThemeCss, MalformedColoursNeverBreakTheSheet) {
    TIDETHEME t = Builtin(false);
    // Unreadable colours come out as #000000, while three digits are doubled, #abc to #AABBCC. The
    // splitter value holds a closing brace and a rule of its own, which would restyle every widget
    // if it were copied as it is.
    t.WINDOWBG = "#GGGGGG";
    t.MENUBG = "red";
    t.MENUFG = "";
    t.EDITORBG = "#abc";
    t.SPLITTERBG = "#123456; } * { color: #FF0000";
    t.UIFONT = std::string("\xff\xfe\n}{ 11", 8);
    std::string css = FNTHEMEBUILDSHELLCSS(t);
    EXPECT_TRUE(Has(css, "@define-color theme_bg_color #000000;\n"));
    EXPECT_TRUE(Has(css, "\nmenubar { background-color: #000000; }\n"));
    EXPECT_TRUE(Has(css, "@define-color theme_base_color #AABBCC;\n"));
    EXPECT_FALSE(Has(css, "red"));
    EXPECT_FALSE(Has(css, "color: ;"));
    EXPECT_FALSE(Has(css, "* { color: #FF0000"));
    std::string panel = FNTHEMEBUILDPANELCSS("#fb_bottom_nb", t.UIFONT, "", "nonsense");
    REQUIRE_DISPLAY();
    EXPECT_EQ(ParseErrors(css), 0);
    EXPECT_EQ(ParseErrors(panel), 0);
}

TEST(ThemeCss, PanelSheet) {
    // The selection colours expected below are not among the builder's arguments; they come from
    // the active theme, so it has to be set first.
    SUBTHEMEINITDEFAULTDARK(G_TIDE.ACTIVETHEME);
    std::string css = FNTHEMEBUILDPANELCSS("#fb_sidebar_nb", "", "#CCCCCC", "#252526");
    EXPECT_EQ(css.rfind("#fb_sidebar_nb > stack, #fb_sidebar_nb box, #fb_sidebar_nb grid, #fb_sidebar_nb paned, "
                        "#fb_sidebar_nb scrolledwindow, #fb_sidebar_nb viewport { background-color: #252526; "
                        "color: #CCCCCC; }#fb_sidebar_nb label { color: #CCCCCC; }",
                        0),
              0u);
    EXPECT_TRUE(Has(css, "#fb_sidebar_nb treeview, #fb_sidebar_nb textview, #fb_sidebar_nb textview text, "
                         "#fb_sidebar_nb entry { font-family: \"Monospace\"; font-size: 10pt; color: #CCCCCC; "
                         "background-color: #252526; }"));
    EXPECT_TRUE(Has(css, "#fb_sidebar_nb entry selection { color: #FFFFFF; background-color: #094771; }"));
    EXPECT_EQ(css.find('\n'), std::string::npos);
    EXPECT_EQ(CountOf(css, '}'), 13);
}

using ThemeStartup = SettingsHome;

TEST_F(ThemeStartup, ActiveThemeComesFromTheSettingsFile) {
    // Section headers are ignored and the last value that is not empty wins. Names match without
    // regard to case or outer spaces. The unknown name comes after two dark cases, so Default
    // Light there is a true fallback and not a leftover.
    struct Case {
        const char* ini;
        const char* want;
    } cases[] = {
        {"[Theme]\nActiveTheme=Default Dark\n", "Default Dark"},
        {"ActiveTheme= default dark \n", "Default Dark"},
        {"ActiveTheme=Nope\n", "Default Light"},
        {"ActiveTheme=Default Dark\n[X]\nActiveTheme=Default Light\n", "Default Light"},
        {"ActiveTheme=Default Dark\nActiveTheme=\n", "Default Dark"},
    };
    for (const auto& c : cases) {
        WriteIni("ide.ini", c.ini);
        // The preferences have to be read first, as they supply the name that the theme system
        // then looks up.
        SUBLOADIDEPREFERENCESFROMINI();
        SUBTHEMESYSTEMINIT();
        EXPECT_EQ(G_TIDE.ACTIVETHEME.NAME, c.want) << c.ini;
        EXPECT_EQ(G_TIDE.EDITORFONT, "Monospace 11");
    }
}

class ThemeScreen : public SettingsHome {
protected:
    GtkWidget *win = nullptr, *box = nullptr, *side = nullptr, *bottom = nullptr, *side_child = nullptr;

    void SetUp() override {
        SettingsHome::SetUp();
        // The skip leaves SetUp with every widget still null; TearDown runs even so, hence its
        // test of win.
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(win), box);
        G_TIDE.MENUBAR = gtk_menu_bar_new();
        gtk_box_pack_start(GTK_BOX(box), G_TIDE.MENUBAR, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), gtk_label_new("under the menu"), FALSE, FALSE, 0);
        side = gtk_notebook_new();
        bottom = gtk_notebook_new();
        side_child = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_notebook_append_page(GTK_NOTEBOOK(side), side_child, nullptr);
        gtk_box_pack_start(GTK_BOX(box), side, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(box), bottom, TRUE, TRUE, 0);
        G_TIDE.MAINVBOX = box;
        G_TIDE.SIDEBARNOTEBOOK = side;
        G_TIDE.BOTTOMNOTEBOOK = bottom;
        gtk_widget_show_all(win);
    }

    void TearDown() override {
        // The globals are cleared before the window goes, since destroying it destroys the widgets
        // they point to.
        G_TIDE.MAINVBOX = G_TIDE.MENUBAR = G_TIDE.SIDEBARNOTEBOOK = G_TIDE.BOTTOMNOTEBOOK = nullptr;
        if (win) gtk_widget_destroy(win);
        SettingsHome::TearDown();
    }
};

TEST_F(ThemeScreen, DarkAndBackToLightAtRunTimeWithoutRestart) {
    SUBLOADIDEPREFERENCESFROMINI();
    SUBTHEMEAPPLYPREVIEW(Builtin(true));
    PumpEvents();
    EXPECT_EQ(Background(win), "#2D2D30");
    EXPECT_EQ(Background(G_TIDE.MENUBAR), "#333337");
    // The page's box is measured and not the notebook, as the panel sheet colours the boxes inside
    // the notebook. It selects that notebook by a name which the fixture does not give; applying a
    // theme sets it.
    EXPECT_EQ(Background(side_child), "#252526");
    EXPECT_STREQ(gtk_widget_get_name(side), "fb_sidebar_nb");
    EXPECT_STREQ(gtk_widget_get_name(bottom), "fb_bottom_nb");
    EXPECT_FALSE(FileExists(ini));  // a preview is not saved

    SUBTHEMESETACTIVE(Builtin(false));
    PumpEvents();
    EXPECT_EQ(Background(win), "#F0F0F0");
    EXPECT_EQ(Background(G_TIDE.MENUBAR), "#F5F5F5");
    EXPECT_EQ(Background(side_child), "#FFFFFF");
    EXPECT_NE(ReadFile(ini).find("\nActiveTheme=Default Light\n"), std::string::npos);
}

TEST_F(ThemeScreen, MenuBarIsRebuiltOnlyWhenTheInterfaceFontChanges) {
    TIDETHEME t = Builtin(false);
    SUBTHEMEAPPLYPREVIEW(t);  // the last font may be anything from earlier tests
    t.UIFONT = "Sans 13";
    SUBTHEMEAPPLYPREVIEW(t);
    GtkWidget* bar = G_TIDE.MENUBAR;
    // Differs from the last font in case and outer spaces only, which must not count as a change.
    t.UIFONT = "  SANS 13 ";
    SUBTHEMEAPPLYPREVIEW(t);
    EXPECT_EQ(G_TIDE.MENUBAR, bar);
    t.MENUBG = "#010101";
    SUBTHEMEAPPLYPREVIEW(t);
    EXPECT_EQ(G_TIDE.MENUBAR, bar);

    t.UIFONT = "Serif 11";
    g_object_ref(bar);  // so that a new bar cannot take the old one's address
    SUBTHEMEAPPLYPREVIEW(t);
    ASSERT_NE(G_TIDE.MENUBAR, nullptr);
    EXPECT_NE(G_TIDE.MENUBAR, bar);
    EXPECT_EQ(gtk_widget_get_parent(bar), nullptr);  // the old bar left the window
    g_object_unref(bar);
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    // The new bar has to take the old one's first place, with the label and both notebooks still
    // there: four children.
    EXPECT_EQ(children->data, G_TIDE.MENUBAR);
    EXPECT_EQ(g_list_length(children), 4u);
    g_list_free(children);
    // New GTK widgets start hidden, so the rebuild has to show the bar itself.
    EXPECT_TRUE(gtk_widget_get_visible(G_TIDE.MENUBAR));
}
