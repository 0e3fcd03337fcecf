// The Keywords preferences page: working copies, dirty groups, reset, switches, non-UTF-8 files.
#include "editor/keywords_manager.h"
#include "test_keywords_fixture.h"

namespace {

// Drives the Keywords preferences page through its widgets: a row is selected, text or a check box
// is changed, and applying the page writes the result. Files come first, then Open, then the
// edits; the outcome is read back from the user's files, the switches in G_TIDE and the
// dictionary. Widgets are located by type or label in the live tree, so a change to the page
// layout can break the helpers.
class KeywordsPage : public KeywordHome {
protected:
    // Stays null in a test that ends before Open, which is why TearDown checks it.
    GtkWidget* window_ = nullptr;

    void Open() {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window_), FNKEYWORDSBUILDPREFERENCESPAGE());
        gtk_widget_show_all(window_);
        PumpEvents();
    }
    // The window goes first, while the keyword folder still exists; the base class then empties
    // the home folder.
    void TearDown() override {
        if (window_) gtk_widget_destroy(window_);
        KeywordHome::TearDown();
    }
    static GtkWidget* Find(GtkWidget* w, GType type, int skip = 0) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(w, type)) {
            if (skip == 0) return w;
        }
        if (!GTK_IS_CONTAINER(w)) return nullptr;
        // The caller owns the returned list but not the widgets in it, so only the list is freed.
        GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
        GtkWidget* hit = nullptr;
        int seen = G_TYPE_CHECK_INSTANCE_TYPE(w, type) ? 1 : 0;
        for (GList* k = kids; k && !hit; k = k->next) {
            GtkWidget* c = Find(GTK_WIDGET(k->data), type, skip - seen);
            if (c) hit = c;
        }
        g_list_free(kids);
        return hit;
    }
    // The row number equals the group number, so Select(3) shows the text of keywords3.
    void Select(int row) {
        GtkListBox* list = GTK_LIST_BOX(Find(window_, GTK_TYPE_LIST_BOX));
        gtk_list_box_select_row(list, gtk_list_box_get_row_at_index(list, row));
    }
    GtkTextBuffer* Buffer() { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(Find(window_, GTK_TYPE_TEXT_VIEW))); }
    std::string Shown() {
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(Buffer(), &a, &b);
        // GTK returns newly allocated text, which is copied into a string and then freed.
        gchar* t = gtk_text_buffer_get_text(Buffer(), &a, &b, TRUE);
        std::string s = t;
        g_free(t);
        return s;
    }
    GtkWidget* Check(int n) { return Find(window_, GTK_TYPE_CHECK_BUTTON, n); }
    static GtkWidget* FindLabelled(GtkWidget* w, const char* label) {
        // A button without a text label returns null here, so that is tested before a string is
        // built from it.
        if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
            std::string(gtk_button_get_label(GTK_BUTTON(w))) == label)
            return w;
        if (!GTK_IS_CONTAINER(w)) return nullptr;
        GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
        GtkWidget* hit = nullptr;
        for (GList* k = kids; k && !hit; k = k->next) hit = FindLabelled(GTK_WIDGET(k->data), label);
        g_list_free(kids);
        return hit;
    }
    // The click handler runs within this call, so the result can be checked right after it.
    void Reset() { gtk_button_clicked(GTK_BUTTON(FindLabelled(window_, "Reset to Default"))); }
};

}  // namespace

TEST_F(KeywordsPage, ViewingWritesNothingEvenForNonUtf8Files) {
    REQUIRE_DISPLAY();
    // A lone E9 byte followed by a space is not valid UTF-8, so the text view cannot hold this
    // content unchanged.
    const std::string latin1 = "Caf\xE9 Dim";  // not UTF-8
    UseKeywords({{2, "Dim Print"}, {3, latin1}, {6, "mov"}});
    Open();
    EXPECT_EQ("", Shown());
    Select(3);
    // The bad byte is shown as the replacement character U+FFFD, in the view only.
    EXPECT_EQ("Caf\xEF\xBF\xBD Dim", Shown());
    Select(6);
    // Group 6 is an assembler list without a highlight switch, so the check box is hidden.
    EXPECT_FALSE(gtk_widget_get_visible(Check(0)));
    EXPECT_FALSE(gtk_widget_get_visible(Check(1)));
    Select(3);
    // Showing a group must not mark it as edited. Otherwise this call would write the replacement
    // character over the original byte.
    SUBKEYWORDSAPPLYPREFERENCESPAGE();
    EXPECT_EQ(latin1, ReadFile(UserFile(3)));
    EXPECT_EQ("Dim Print", ReadFile(UserFile(2)));
    EXPECT_TRUE(G_TIDE.KWHIGHLIGHT[2]);
}

TEST_F(KeywordsPage, EditsSurviveGroupSwitchesAndOnlyDirtyGroupsAreWritten) {
    REQUIRE_DISPLAY();
    UseKeywords({{2, "Dim Print"}, {3, "Keep"}, {7, "echo"}});
    Open();
    Select(2);
    gtk_text_buffer_set_text(Buffer(), "Dim Print MyWord", -1);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Check(0)), FALSE);
    // Leaving the group and coming back makes the page store its working copy and load it again,
    // for the text as well as the check box.
    Select(7);
    Select(2);
    EXPECT_EQ("Dim Print MyWord", Shown());
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Check(0))));
    ASSERT_TRUE(WriteFile(UserFile(3), "Changed outside"));  // not dirty: never rewritten
    SUBKEYWORDSAPPLYPREFERENCESPAGE();
    EXPECT_EQ("Dim Print MyWord", ReadFile(UserFile(2)));
    EXPECT_EQ("Changed outside", ReadFile(UserFile(3)));
    EXPECT_FALSE(G_TIDE.KWHIGHLIGHT[2]);
    EXPECT_TRUE(G_TIDE.KWAUTOCOMPLETE[2]);
    EXPECT_EQ(-1, FNFBLEXERLOOKUPKEYWORDSET("myword"));  // highlighting of the group is off
    std::vector<std::string> words;
    intptr_t count = 0;
    // The new word is found without a reload in the test, so applying the page refreshes the
    // dictionary too.
    SUBFBLEXERCOLLECTKEYWORDSBYPREFIX("myw", false, words, count);
    EXPECT_EQ(1, count);
}

TEST_F(KeywordsPage, ResetTakesTheProgramFile) {
    REQUIRE_DISPLAY();
    WriteProgramKeywordFixture();
    UseKeywords({{2, "Mine"}, {4, "Mine too"}});
    // Switched off before the page is built, so the check below proves that the reset turns it on
    // again.
    G_TIDE.KWHIGHLIGHT[2] = false;
    Open();
    Select(2);
    Reset();
    EXPECT_EQ("Dim Print\n", Shown());
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Check(0))));
    // The program's file for this group exists but is empty, so the reset has to clear the text
    // and not keep "Mine too".
    Select(4);
    Reset();
    EXPECT_EQ("", Shown());
    SUBKEYWORDSAPPLYPREFERENCESPAGE();
    EXPECT_EQ("Dim Print\n", ReadFile(UserFile(2)));
    bool ok = false;
    EXPECT_EQ("", ReadFile(UserFile(4), &ok));
    // The user's file must remain as an empty file and not be removed.
    EXPECT_TRUE(ok);
    EXPECT_TRUE(G_TIDE.KWHIGHLIGHT[2]);
}

TEST_F(KeywordsPage, AFileThatCannotBeWrittenIsLoggedAndTheOldOneStays) {
    REQUIRE_DISPLAY();
    std::string log = FreshEnvFile("ZUNVAR_LOG_MIRROR");
    // The Log takes lines while the window's bottom notebook exists.
    GtkWidget* bottom = g_object_ref_sink(gtk_notebook_new());
    G_TIDE.BOTTOMNOTEBOOK = bottom;
    UseKeywords({{2, "Dim Print"}, {3, "Old"}});
    // A folder in the file's place: the new list cannot be renamed over it.
    ASSERT_EQ(0, std::remove(UserFile(3).c_str()));
    ASSERT_EQ(0, std::system(("mkdir -p '" + UserFile(3) + "/keep'").c_str()));
    Open();
    Select(3);
    gtk_text_buffer_set_text(Buffer(), "New", -1);
    Select(2);
    // A second edited group shows that the failure on group 3 does not cost the user the other
    // changes.
    gtk_text_buffer_set_text(Buffer(), "Dim Print Sleep", -1);
    SUBKEYWORDSAPPLYPREFERENCESPAGE();
    EXPECT_NE(std::string::npos, ReadFile(log).find("Error saving file: " + UserFile(3) + "\n")) << ReadFile(log);
    EXPECT_TRUE(FileExists(UserFile(3) + "/keep"));
    EXPECT_EQ("Dim Print Sleep", ReadFile(UserFile(2)));
    // The global pointer is cleared before the notebook is released, so that later log lines do
    // not reach a destroyed widget.
    G_TIDE.BOTTOMNOTEBOOK = nullptr;
    g_object_unref(bottom);
}
