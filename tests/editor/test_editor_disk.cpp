// Changes on disk: the questions, reloads in place, the mute with its catch-up, the File Encoding dialog.
#include <sys/stat.h>
#include <utime.h>

#include "editor_fixture.h"
#include "project/project_core.h"

namespace {

// Changes files behind open tabs and checks what the editor asks, reloads, keeps and records. A
// test opens a tab, rewrites or removes its file, and then calls a check or ends a mute, with the
// dialog answers queued beforehand. The outcome is read from the tab's text, MODIFIED and
// DISKMTIME, where 0 marks a vanished file kept in the editor. The change needs a new time stamp
// to be noticed, so change_on_disk moves it explicitly. The last tests use the File Encoding
// dialog, whose reload also goes through the undo history.
DialogAnswerer::Step respond(int response, std::string* text = nullptr) {
    return [response, text](GtkWidget* d) {
        // Read before responding, since the response may end the dialog.
        if (text) *text = DialogAnswerer::Text(d);
        gtk_dialog_response(GTK_DIALOG(d), response);
    };
}

// Writes new bytes with a time stamp surely different from the one the tab read.
void change_on_disk(const std::string& path, const std::string& bytes, int seconds_later = 100) {
    struct stat st {};
    // Taken before the write, so the new stamp counts from the file's previous one: changes of 100
    // and then 200 end 300 seconds after the start.
    stat(path.c_str(), &st);
    WriteFile(path, bytes);
    struct utimbuf t {st.st_atime, st.st_mtime + seconds_later};
    // Must follow the write, which would otherwise set the stamp to the current time, possibly the
    // same second as before.
    utime(path.c_str(), &t);
}

}  // namespace

class DiskTest : public EditorTest {
protected:
    TEDITORTAB* open(const std::string& name, const std::string& bytes) {
        SUBOPENFILEBYPATH(file(name, bytes));
        return FNGETACTIVEEDITORTAB();
    }
};

TEST_F(DiskTest, ChangedFileReloadsInPlaceAsOneUndoStep) {
    TEDITORTAB* t = open("r.bas", "line one\nline two\nline three\n");
    GtkWidget* sci = t->SCIWIDGET;
    // Position 12 is column 3 of the second line, since the first takes 9 bytes. The new text has
    // 16 bytes, so the caret can stay there.
    FNSCI(sci, SCI_GOTOPOS, 12);
    change_on_disk(t->FILEPATH, "line one\nLINE 2\n");
    std::string question;
    {
        DialogAnswerer answers({respond(GTK_RESPONSE_YES, &question)});
        SUBEDITORCHECKTABEXTERNALCHANGE(sci);
        EXPECT_EQ(answers.answered(), 1u);
    }
    EXPECT_EQ(question, "File '" + t->FILEPATH + "' was modified externally.\n\nDo you want to reload it from disk?");
    EXPECT_EQ(text_of(sci), "line one\nLINE 2\n");
    EXPECT_EQ(FNSCI(sci, SCI_GETCURRENTPOS), 12);
    EXPECT_FALSE(t->MODIFIED);
    EXPECT_EQ(t->DISKMTIME, FNGETFILEDISKTIMESTAMP(t->FILEPATH));
    EXPECT_NE(log().find("Reloaded externally modified file: " + t->FILEPATH), std::string::npos);
    // A single undo must bring back the whole old text, so the reload has to be one undo step.
    FNSCI(sci, SCI_UNDO);
    EXPECT_EQ(text_of(sci), "line one\nline two\nline three\n");
    // A caret beyond the new end lands at the end.
    FNSCI(sci, SCI_DOCUMENTEND);
    // The new text is one byte long, so a caret at the old end has to move to 1.
    change_on_disk(t->FILEPATH, "x", 200);
    DialogAnswerer answers({respond(GTK_RESPONSE_YES)});
    SUBEDITORCHECKTABEXTERNALCHANGE(sci);
    EXPECT_EQ(FNSCI(sci, SCI_GETCURRENTPOS), 1);
}

TEST_F(DiskTest, KeptChangeIsAskedOnceAndMarksTheTab) {
    TEDITORTAB* t = open("k.bas", "k");
    type_text(t->SCIWIDGET, "!");
    change_on_disk(t->FILEPATH, "disk");
    std::string question;
    {
        DialogAnswerer answers({respond(GTK_RESPONSE_NO, &question)});
        SUBEDITORCHECKALLTABSEXTERNALCHANGES();
        EXPECT_EQ(answers.answered(), 1u);
    }
    // The tab holds typed text, so the question must also mention the edits at stake.
    EXPECT_NE(question.find("you also have unsaved changes"), std::string::npos);
    EXPECT_EQ(text_of(t->SCIWIDGET), "k!");
    EXPECT_TRUE(t->MODIFIED);
    // This answer is meant to stay unused; if the kept change were asked about again, it would be
    // counted.
    DialogAnswerer none({respond(GTK_RESPONSE_YES)});
    SUBEDITORCHECKTABEXTERNALCHANGE(t->SCIWIDGET);
    // Gives a question put off to the main loop the chance to appear before the count is checked.
    PumpEvents();
    EXPECT_EQ(none.answered(), 0u);
}

TEST_F(DiskTest, VanishedFileSaveWritesItBack) {
    TEDITORTAB* t = open("v.bas", "kept text");
    std::string path = t->FILEPATH;
    ASSERT_EQ(remove(path.c_str()), 0);
    std::string question;
    {
        // For a vanished file YES means save, not reload.
        DialogAnswerer answers({respond(GTK_RESPONSE_YES, &question)});
        SUBEDITORCHECKTABEXTERNALCHANGE(t->SCIWIDGET);
    }
    EXPECT_NE(question.find("no longer exists on disk"), std::string::npos);
    EXPECT_EQ(ReadFile(path), "kept text");
    // The save records a fresh stamp, so the second removal below is noticed again.
    EXPECT_NE(t->DISKMTIME, 0);
    // Kept in the editor: time stamp 0 ends the checks until the next save.
    ASSERT_EQ(remove(path.c_str()), 0);
    {
        DialogAnswerer answers({respond(GTK_RESPONSE_NO)});
        SUBEDITORCHECKTABEXTERNALCHANGE(t->SCIWIDGET);
    }
    // The text now exists only in the editor, so the tab has to count as unsaved.
    EXPECT_TRUE(t->MODIFIED);
    EXPECT_EQ(t->DISKMTIME, 0);
    EXPECT_FALSE(FileExists(path));
}

TEST_F(DiskTest, NothingIsAskedWhileMonitoringIsOffOrMuted) {
    TEDITORTAB* t = open("m.bas", "m");
    change_on_disk(t->FILEPATH, "changed");
    // Kept to show that the suppressed checks do not quietly accept the new stamp either.
    int64_t stamp = t->DISKMTIME;
    DialogAnswerer answers({respond(GTK_RESPONSE_YES)});
    G_TIDE.MONITOREXTERNALCHANGES = false;
    SUBEDITORCHECKTABEXTERNALCHANGE(t->SCIWIDGET);
    SUBEDITORCHECKALLTABSEXTERNALCHANGES();
    // Monitoring is on again before the mute begins, so the next check is held back by the mute
    // alone.
    G_TIDE.MONITOREXTERNALCHANGES = true;
    SUBEDITORBEGINEXTERNALCHANGEMUTE();
    EXPECT_TRUE(FNEDITORISEXTERNALCHANGEMUTED());
    SUBEDITORCHECKALLTABSEXTERNALCHANGES();
    PumpEvents();
    EXPECT_EQ(answers.answered(), 0u);
    EXPECT_EQ(t->DISKMTIME, stamp);
    // Balances the begin above; the depth is a global and would otherwise stay raised.
    SUBEDITORENDEXTERNALCHANGEMUTE(false);
    EXPECT_FALSE(FNEDITORISEXTERNALCHANGEMUTED());
}

TEST_F(DiskTest, OutermostMuteEndCatchesUp) {
    TEDITORTAB* changed = open("c.bas", "old");
    TEDITORTAB* same = open("s.bas", "same");
    TEDITORTAB* gone = open("g.bas", "gone");
    type_text(changed->SCIWIDGET, "+edit");
    int64_t same_stamp = same->DISKMTIME;

    struct Case {
        // Without reload the catch-up only takes over the new stamp and keeps the edited text;
        // with it the disk text replaces the edits.
        bool reload;
        std::string changed_text;
    } cases[] = {{false, "old+edit"}, {true, "new"}};
    for (const auto& c : cases) {
        SUBEDITORBEGINEXTERNALCHANGEMUTE();
        // Nested on purpose: the first end lowers the depth from 2 to 1, and only the second,
        // reaching 0, catches up.
        SUBEDITORBEGINEXTERNALCHANGEMUTE();
        change_on_disk(changed->FILEPATH, "new", c.reload ? 300 : 100);
        // Written again so that each case has a file to remove, as the first one leaves it
        // missing.
        WriteFile(gone->FILEPATH, "gone");
        remove(gone->FILEPATH.c_str());
        int64_t before = changed->DISKMTIME;
        SUBEDITORENDEXTERNALCHANGEMUTE(c.reload);
        EXPECT_EQ(changed->DISKMTIME, before) << "one end of two catches nothing up";
        EXPECT_EQ(G_IEDITOREXTERNALMUTEDEPTH, 1);
        SUBEDITORENDEXTERNALCHANGEMUTE(c.reload);
        EXPECT_EQ(G_IEDITOREXTERNALMUTEDEPTH, 0);
        EXPECT_EQ(changed->DISKMTIME, FNGETFILEDISKTIMESTAMP(changed->FILEPATH)) << c.reload;
        EXPECT_EQ(text_of(changed->SCIWIDGET), c.changed_text) << c.reload;
        // Kept edits stay unsaved, while a reloaded tab matches the disk.
        EXPECT_EQ(changed->MODIFIED, !c.reload);
        EXPECT_EQ(gone->DISKMTIME, 0);
        EXPECT_EQ(text_of(gone->SCIWIDGET), "gone");
        // An untouched file keeps its stamp and text even when reloading is requested.
        EXPECT_EQ(same->DISKMTIME, same_stamp);
        EXPECT_EQ(text_of(same->SCIWIDGET), "same");
    }
    // The silent reload over unsaved edits is one undo step away.
    FNSCI(changed->SCIWIDGET, SCI_UNDO);
    EXPECT_EQ(text_of(changed->SCIWIDGET), "old+edit");
    // Nothing was asked or logged.
    EXPECT_EQ(log().find("Reloaded externally"), std::string::npos);
    // An end without a begin stays at 0 and still catches up.
    SUBEDITORENDEXTERNALCHANGEMUTE(false);
    EXPECT_EQ(G_IEDITOREXTERNALMUTEDEPTH, 0);
}

TEST_F(DiskTest, EncodingDialogIndexFollowsTheTabsEncoding) {
    const std::pair<const char*, int> cases[] = {
        {"UTF-8", 0}, {"windows-1250", 3}, {"Windows-1251", 1}, {"cp866", 4}, {"ISO-8859-1", 9},
        {"Shift_JIS", 0}, {"", 0}};
    // Case does not matter, so "windows-1250" gives 3; an encoding missing from the list or an
    // empty one falls back to 0.
    for (const auto& c : cases) EXPECT_EQ(FNENCODINGDIALOGINDEX(c.first), c.second) << c.first;

    // The tab has no file behind it, so the dialog must not offer to reload.
    TEDITORTAB* t = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled1", "abc");
    t->ENCODING = "Windows-1250";
    int shown = -1;
    bool reload_sensitive = true;
    DialogAnswerer answers({[&](GtkWidget* d) {
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "File Encoding");
        std::vector<GtkWidget*> combos = FindWidgets(d, GTK_TYPE_COMBO_BOX);
        std::vector<GtkWidget*> checks = FindWidgets(d, GTK_TYPE_CHECK_BUTTON);
        ASSERT_EQ(combos.size(), 1u);
        ASSERT_EQ(checks.size(), 2u);
        // Read before the selection is changed below, to catch the index the dialog opened with.
        shown = gtk_combo_box_get_active(GTK_COMBO_BOX(combos[0]));
        reload_sensitive = gtk_widget_get_sensitive(checks[1]);
        // Entry 7 is UTF-16LE, as the check after the dialog shows; the first check button sets
        // the BOM.
        gtk_combo_box_set_active(GTK_COMBO_BOX(combos[0]), 7);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checks[0]), TRUE);
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    }});
    SUBDIALOGCHANGETABENCODING();
    EXPECT_EQ(shown, 3);
    EXPECT_FALSE(reload_sensitive);
    EXPECT_EQ(t->ENCODING, "UTF-16LE");
    EXPECT_TRUE(t->HASBOM);
    EXPECT_TRUE(t->MODIFIED);
    // Without a reload only the tab's encoding changes, not its text.
    EXPECT_EQ(text_of(t->SCIWIDGET), "abc");
    EXPECT_NE(log().find("Tab encoding changed to: UTF-16LE"), std::string::npos);
}

TEST_F(DiskTest, EncodingReloadKeepsEditsUndoable) {
    TEDITORTAB* t = open("e.txt", "caf\xE9\n");  // not UTF-8: read in the default encoding's fallback
    type_text(t->SCIWIDGET, "typed");
    // Taken after typing, so the undo at the end must restore the unsaved edits too.
    std::string edited = text_of(t->SCIWIDGET);
    DialogAnswerer answers({[&](GtkWidget* d) {
        std::vector<GtkWidget*> combos = FindWidgets(d, GTK_TYPE_COMBO_BOX);
        std::vector<GtkWidget*> checks = FindWidgets(d, GTK_TYPE_CHECK_BUTTON);
        // Entry 2 is Windows-1252, where the byte E9 is é; in the editor's UTF-8 text it becomes
        // C3 A9.
        gtk_combo_box_set_active(GTK_COMBO_BOX(combos[0]), 2);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checks[1]), TRUE);
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    }});
    SUBDIALOGCHANGETABENCODING();
    EXPECT_EQ(text_of(t->SCIWIDGET), "caf\xC3\xA9\n");
    EXPECT_EQ(t->ENCODING, "Windows-1252");
    // The text was read afresh from disk and the typed part dropped, so nothing is left to save.
    EXPECT_FALSE(t->MODIFIED);
    EXPECT_NE(log().find("Reloaded with encoding: Windows-1252"), std::string::npos);
    FNSCI(t->SCIWIDGET, SCI_UNDO);
    EXPECT_EQ(text_of(t->SCIWIDGET), edited);
}
