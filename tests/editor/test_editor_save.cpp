/*
 * Checks that a save writes exactly the expected bytes in the tab's encoding, or else leaves the
 * file alone and the tab modified. Tests put a file in the fixture's folder, open it, type into
 * its Scintilla view, call FNSAVETAB or the save-all function, and then compare the disk, the log
 * and the MODIFIED flag. Questions that a save raises are answered by steps queued in a
 * DialogAnswerer before the call, because the call does not return until its dialogs are answered.
 * Project state and menu items live in the global G_TIDE, so tests that set them also clear them.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor_fixture.h"
#include "project/project_builder.h"
#include "project/project_core.h"

namespace {

// The response is captured by value, because the step runs after respond has returned.
DialogAnswerer::Step respond(int response) {
    return [response](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), response); };
}

}  // namespace

class SaveTest : public EditorTest {
protected:
    // Puts the bytes on disk, opens the file and types at its end: "a\n" with "1" typed is later
    // saved as "a\n1". With an empty typed string the tab stays unmodified. The result is null if
    // no tab became active, so callers that pass bad input would fail on first use.
    TEDITORTAB* open_and_edit(const std::string& name, const std::string& bytes, const std::string& typed) {
        SUBOPENFILEBYPATH(file(name, bytes));
        PumpEvents();  // the new tab's refresh and disk check run before a test moves its disk time
        TEDITORTAB* t = FNGETACTIVEEDITORTAB();
        if (t && !typed.empty()) type_text(t->SCIWIDGET, typed);
        return t;
    }
};

TEST_F(SaveTest, KeepsEncodingAndMarkOfTheFile) {
    // The length 4 keeps the zero byte that a plain C string would lose. The literal is split
    // after \xFE because a hex escape takes every hex digit that follows, and the A would be read
    // as part of it.
    TEDITORTAB* t = open_and_edit("w.bas", std::string("\xFF\xFE" "A\0", 4), "B");
    ASSERT_EQ(t->ENCODING, "UTF-16LE");
    ASSERT_TRUE(t->HASBOM);
    ASSERT_TRUE(t->MODIFIED);
    EXPECT_TRUE(FNSAVETAB(t, false));
    // The typed B is written as the two bytes 42 00 behind the old four, and the mark is not
    // written twice.
    EXPECT_EQ(ReadFile(t->FILEPATH), std::string("\xFF\xFE" "A\0B\0", 6));
    EXPECT_FALSE(t->MODIFIED);
    EXPECT_FALSE(FNSCI(t->SCIWIDGET, SCI_GETMODIFY));
    EXPECT_NE(log().find("Saved file: " + t->FILEPATH + " [UTF-16LE]"), std::string::npos);
}

TEST_F(SaveTest, SaveAllWritesExactlyTheModifiedTabs) {
    TEDITORTAB* a = open_and_edit("a.bas", "a\n", "1");
    TEDITORTAB* b = open_and_edit("b.bas", "b\n", "");
    TEDITORTAB* c = open_and_edit("c.bas", "c\n", "3");
    // These items belong to no menu; they only give SUBUPDATESAVEALLSTATE something whose
    // sensitivity can be read back.
    GtkWidget* items[3] = {gtk_menu_item_new(), gtk_menu_item_new(), gtk_menu_item_new()};
    G_TIDE.MNUSAVE = items[0];
    G_TIDE.MNUSAVEAS = items[1];
    G_TIDE.MNUSAVEALL = items[2];
    SUBUPDATESAVEALLSTATE();
    EXPECT_TRUE(gtk_widget_get_sensitive(items[2]));
    ASSERT_EQ(chmod(b->FILEPATH.c_str(), 0444), 0);  // an unmodified tab is not written at all

    SUBSAVEALLMODIFIEDTABS(false);
    EXPECT_EQ(ReadFile(a->FILEPATH), "a\n1");
    EXPECT_EQ(ReadFile(c->FILEPATH), "c\n3");
    std::string l = log();
    EXPECT_NE(l.find("Saved file: " + a->FILEPATH + " [UTF-8]"), std::string::npos);
    EXPECT_NE(l.find("Saved file: " + c->FILEPATH + " [UTF-8]"), std::string::npos);
    EXPECT_EQ(l.find("Saved file: " + b->FILEPATH), std::string::npos);
    EXPECT_FALSE(FNHASANYMODIFIEDTABS());
    // Save and Save As stay usable with nothing modified; only Save All follows the modified
    // state.
    EXPECT_TRUE(gtk_widget_get_sensitive(items[0]));
    EXPECT_TRUE(gtk_widget_get_sensitive(items[1]));
    EXPECT_FALSE(gtk_widget_get_sensitive(items[2]));

    // With the project-only flag only tabs of the project are saved.
    type_text(a->SCIWIDGET, "x");
    type_text(c->SCIWIDGET, "y");
    c->INPROJECT = true;
    SUBSAVEALLMODIFIEDTABS(true);
    EXPECT_TRUE(a->MODIFIED);
    EXPECT_FALSE(c->MODIFIED);
    // The globals are cleared before the widgets are destroyed, so no later update of the save
    // items can reach a destroyed widget.
    G_TIDE.MNUSAVE = G_TIDE.MNUSAVEAS = G_TIDE.MNUSAVEALL = nullptr;
    for (GtkWidget* w : items) gtk_widget_destroy(w);
}

TEST_F(SaveTest, FailuresAreLoggedAndKeepTheTabModified) {
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // before brings about the failure just ahead of the save and after undoes it; a null function
    // skips the step. extra_log is a second line the log must hold, or null when the general error
    // line is enough.
    struct Case {
        const char* label;
        std::string typed;
        const char* encoding;
        std::function<void(const std::string& path)> before, after;
        const char* extra_log;
    } cases[] = {
        {"write fails half-way", std::string(100000, 'x'), "UTF-8",
         [&](const std::string&) {
             // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Once
             // the signal is ignored, the write fails with EFBIG instead and the save can report
             // it. The text is 8 + 100000 bytes against a limit of 4096, so the failure comes with
             // part of the data already written.
             signal(SIGXFSZ, SIG_IGN);
             struct rlimit small = old;
             // Only the soft limit is lowered. The hard limit stays as it was, so the after step
             // can raise the soft one again without privileges.
             small.rlim_cur = 4096;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&](const std::string&) { setrlimit(RLIMIT_FSIZE, &old); }, nullptr},
        {"read-only file of our own", "z", "UTF-8", [](const std::string& p) { chmod(p.c_str(), 0444); },
         [](const std::string& p) { chmod(p.c_str(), 0644); }, nullptr},
        {"character the encoding lacks", "\xE2\x82\xAC", "ISO-8859-1", nullptr, nullptr, "ISO-8859-1 cannot represent"},
        {"unknown encoding", "z", "NO-SUCH-CHARSET", nullptr, nullptr, "Unknown encoding NO-SUCH-CHARSET"},
    };
    for (const auto& c : cases) {
        TEDITORTAB* t = open_and_edit("f.bas", "original", c.typed);
        // The buffer stays as it is and only the label changes, so the save has to convert to this
        // charset. That is how a character ISO-8859-1 lacks, or a charset that does not exist,
        // turns into a failed save.
        t->ENCODING = c.encoding;
        if (c.before) c.before(t->FILEPATH);
        // The result is kept until after has run, so that no check works under the 4096-byte limit
        // or on a file with a changed mode.
        bool saved = FNSAVETAB(t, false);
        if (c.after) c.after(t->FILEPATH);
        EXPECT_FALSE(saved) << c.label;
        EXPECT_TRUE(t->MODIFIED) << c.label;
        EXPECT_EQ(ReadFile(t->FILEPATH), "original") << c.label;
        EXPECT_NE(log().find("Error saving file: " + t->FILEPATH), std::string::npos) << c.label;
        if (c.extra_log) {
            EXPECT_NE(log().find(c.extra_log), std::string::npos) << c.label;
        }
        EXPECT_EQ(log().find("Saved file:"), std::string::npos) << c.label;
        // Forget the edit so the next case starts from the original file.
        FNSCI(t->SCIWIDGET, SCI_SETSAVEPOINT);
        // Opening a path that is already open only brings its tab forward, so without this close
        // the next case would get the old tab instead of a fresh read of f.bas.
        CBONCLOSETABCLICKED(nullptr, t->SCIWIDGET);
    }
}

// The quiet form (saves a plug-in reports itself) drops only the success line.
TEST_F(SaveTest, AQuietSaveLogsItsFailuresButNotItsSuccess) {
    TEDITORTAB* t = open_and_edit("q.bas", "a", "b");
    // The third argument asks for the quiet form.
    EXPECT_TRUE(FNSAVETAB(t, false, true));
    EXPECT_EQ(ReadFile(t->FILEPATH), "ab");
    EXPECT_FALSE(t->MODIFIED);
    EXPECT_EQ(log().find("Saved file:"), std::string::npos) << log();
    type_text(t->SCIWIDGET, "\xE2\x82\xAC");
    // The character just typed has no ISO-8859-1 form, so this save fails in the conversion and
    // the file keeps the "ab" of the first one.
    t->ENCODING = "ISO-8859-1";
    EXPECT_FALSE(FNSAVETAB(t, false, true));
    EXPECT_EQ(ReadFile(t->FILEPATH), "ab");
    EXPECT_NE(log().find("Error saving file: " + t->FILEPATH), std::string::npos) << log();
    FNSCI(t->SCIWIDGET, SCI_SETSAVEPOINT);
}

TEST_F(SaveTest, FailedSaveStopsTheProjectBuild) {
    // The project is made of global fields alone; p.fbp is never written. Clearing before and
    // after keeps other tests from seeing it.
    SUBPROJECTCLEAR();
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = dir;
    G_TIDE.PROJFILE = dir + "/p.fbp";
    TEDITORTAB* t = open_and_edit("m.bas", "old", "!");
    t->INPROJECT = true;
    // The folder stays writable, so replacing the file by a rename would still work. The save has
    // to respect the mode of the file itself to fail here.
    ASSERT_EQ(chmod(t->FILEPATH.c_str(), 0444), 0);
    EXPECT_FALSE(SUBSAVEALLMODIFIEDTABS(true));
    EXPECT_FALSE(FNBUILDPROJECTINTERNAL(false, false, false));
    EXPECT_NE(log().find("A file could not be saved; the build was not started."), std::string::npos);
    EXPECT_EQ(log().find("Saved file:"), std::string::npos);
    EXPECT_TRUE(t->MODIFIED);
    EXPECT_EQ(ReadFile(t->FILEPATH), "old");
    chmod(t->FILEPATH.c_str(), 0644);
    FNSCI(t->SCIWIDGET, SCI_SETSAVEPOINT);
    SUBPROJECTCLEAR();
}

// What a killed save left beside a file is dealt with when the file is opened again.
TEST_F(SaveTest, OpeningRemovesTemporaryLeftoversAndNamesACompleteCopy) {
    // The child ends at once and is reaped, which yields an id that no longer belongs to a running
    // process; the leftovers named after it then count as abandoned. _exit is used so the child
    // does not run the exit handlers or flush the buffers it copied from the test process.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    std::string id = std::to_string((long)gone);
    std::string p = file("k.bas", "old text");
    // The marker in the name decides: the zvtmp file is deleted, while the zvcopy file is kept and
    // named in the log. The text file itself keeps its old content, so taking over the copy is
    // left to the user.
    std::string tmp = file(".k.bas.zvtmp-" + id + "-00aa", std::string(4096, 'p'));
    std::string copy = file(".k.bas.zvcopy-" + id + "-00bb", "new text");
    SUBOPENFILEBYPATH(p);
    EXPECT_FALSE(FileExists(tmp));
    EXPECT_EQ(ReadFile(copy), "new text");
    EXPECT_NE(log().find("An interrupted save of " + p + " left a complete copy of the new text in " + copy),
              std::string::npos);
    EXPECT_EQ(ReadFile(p), "old text");
}

// One typed character in a Cyrillic UTF-8 file holding a zero byte writes back UTF-8, not another encoding.
TEST_F(SaveTest, AnEditWritesBackInTheEncodingTheFileWasReadIn) {
    const std::string bytes("\xD0\x98\xD0\xBC\xD1\x8F\0\xD1\x88\n", 11);
    TEDITORTAB* t = open_and_edit("c.bas", bytes, "\xD0\xB9");
    EXPECT_EQ(t->ENCODING, "UTF-8");
    G_TIDE.PROJLOADED = true;  // a project's own encoding does not relabel the file
    G_TIDE.PROJENCODING = "Windows-1251";
    t->INPROJECT = true;
    EXPECT_TRUE(FNSAVETAB(t, false));
    EXPECT_EQ(ReadFile(t->FILEPATH), bytes + "\xD0\xB9");
    EXPECT_NE(log().find("Saved file: " + t->FILEPATH + " [UTF-8]"), std::string::npos);
    SUBPROJECTCLEAR();
}

TEST_F(SaveTest, VanishedFolderIsAnError) {
    std::string sub = dir + "/gone";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    TEDITORTAB* t = open_and_edit("gone/v.bas", "v", "w");
    // Only the save is under test here, not the question about the vanished file.
    G_TIDE.MONITOREXTERNALCHANGES = false;
    // The folder goes only after the file was read. The tab then holds the only copy of the text,
    // so it must stay modified when the save finds no place to write.
    RemoveTree(sub);
    EXPECT_FALSE(FNSAVETAB(t, false));
    EXPECT_TRUE(t->MODIFIED);
    EXPECT_NE(log().find("Error saving file: " + sub + "/v.bas"), std::string::npos);
}

TEST_F(SaveTest, ChangedOnDiskAsksBeforeOverwriting) {
    TEDITORTAB* t = open_and_edit("d.bas", "disk", "!");
    t->DISKMTIME -= 1000000000;  // as if the file changed since it was read
    {
        DialogAnswerer answers({respond(GTK_RESPONSE_CANCEL)});
        EXPECT_FALSE(FNSAVETAB(t, false));
        EXPECT_EQ(answers.answered(), 1u);
    }
    // Cancel changes neither the file nor the remembered time, so the next save asks again, and
    // Yes then writes "disk!".
    EXPECT_EQ(ReadFile(t->FILEPATH), "disk");
    {
        DialogAnswerer answers({respond(GTK_RESPONSE_YES)});
        EXPECT_TRUE(FNSAVETAB(t, false));
    }
    EXPECT_EQ(ReadFile(t->FILEPATH), "disk!");

    // While another subsystem writes files, saving never asks.
    type_text(t->SCIWIDGET, "?");
    t->DISKMTIME -= 1000000000;
    // No DialogAnswerer is set up between the begin and end calls, because no question may appear
    // although the remembered time is off again.
    SUBEDITORBEGINEXTERNALCHANGEMUTE();
    EXPECT_TRUE(FNSAVETAB(t, false));
    SUBEDITORENDEXTERNALCHANGEMUTE(false);
    EXPECT_EQ(ReadFile(t->FILEPATH), "disk!?");
}

TEST_F(SaveTest, SaveAsAddedExtensionDoesNotSilentlyReplaceAFile) {
    std::string existing = file("x.bas", "keep me");
    // A tab made this way has an empty FILEPATH, so FNSAVETAB has to ask for a name.
    TEDITORTAB* t = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled1", "");
    type_text(t->SCIWIDGET, "new text");
    // The name given is x, and the save itself adds .bas. A check on the chosen name would look
    // for x and miss x.bas, so the question has to come after the extension is added.
    auto choose_x = [this](GtkWidget* d) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), dir.c_str());
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), "x");
        // Accept once the chooser names the file in the folder (it loads the folder asynchronously).
        struct Wait {
            GtkWidget* dialog;
            std::string want;
        };
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 50,
            [](gpointer data) -> gboolean {
                auto* w = static_cast<Wait*>(data);
                // A hidden dialog has already been answered, so polling stops without a second
                // response. The reference taken on the dialog keeps this pointer valid until then.
                if (!gtk_widget_get_visible(w->dialog)) return G_SOURCE_REMOVE;
                gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(w->dialog));
                bool ready = name && w->want == name;
                g_free(name);
                if (!ready) {
                    // Loading the folder can reset the typed name: choose again.
                    std::string folder = FNEXTRACTDIR(w->want);
                    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(w->dialog), folder.c_str());
                    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(w->dialog), "x");
                    return G_SOURCE_CONTINUE;
                }
                gtk_dialog_response(GTK_DIALOG(w->dialog), GTK_RESPONSE_ACCEPT);
                return G_SOURCE_REMOVE;
            },
            new Wait{GTK_WIDGET(g_object_ref(d)), dir + "/x"},
            [](gpointer data) {
                // GLib calls this when the source is removed, whichever branch ended it, so the
                // reference and the Wait are released exactly once.
                auto* w = static_cast<Wait*>(data);
                g_object_unref(w->dialog);
                delete w;
            });
    };
    std::string question;
    {
        // The steps are used in order, first for the chooser and then for the question about
        // replacing x.bas; a count of 2 shows that both dialogs came.
        DialogAnswerer answers({choose_x, [&](GtkWidget* d) {
                                    question = DialogAnswerer::Text(d);
                                    gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
                                }});
        EXPECT_FALSE(FNSAVETAB(t, false));
        EXPECT_EQ(answers.answered(), 2u);
    }
    EXPECT_NE(question.find("x.bas"), std::string::npos);
    EXPECT_EQ(ReadFile(existing), "keep me");
    // The refused save leaves the tab untitled, which is why the next one opens the chooser again.
    EXPECT_TRUE(t->FILEPATH.empty());
    {
        DialogAnswerer answers({choose_x, respond(GTK_RESPONSE_YES)});
        EXPECT_TRUE(FNSAVETAB(t, false));
    }
    EXPECT_EQ(ReadFile(existing), "new text");
    EXPECT_EQ(t->FILEPATH, existing);
    EXPECT_EQ(t->DISPLAYNAME, "x.bas");
    EXPECT_EQ(G_TIDE.LASTDIR, dir);
}

TEST_F(SaveTest, CloseAllQuestionForOneModifiedTab) {
    TEDITORTAB* t = open_and_edit("q.bas", "q", "!");
    struct Case {
        int response;
        bool result;
    } cases[] = {{GTK_RESPONSE_CANCEL, false}, {GTK_RESPONSE_DELETE_EVENT, false}, {GTK_RESPONSE_NO, true}};
    // One tab serves all the cases, because FNCONFIRMCLOSEALLTABS only asks and closes nothing.
    // Cancel and closing the dialog give false, No gives true without saving, and the tab stays
    // modified each time. Only the Yes answer after the loop writes the file.
    for (const auto& c : cases) {
        std::string text;
        DialogAnswerer answers({[&](GtkWidget* d) {
            text = DialogAnswerer::Text(d);
            gtk_dialog_response(GTK_DIALOG(d), c.response);
        }});
        EXPECT_EQ(FNCONFIRMCLOSEALLTABS(), c.result) << c.response;
        EXPECT_EQ(text, "Save changes to 'q.bas' before closing?");
        EXPECT_TRUE(t->MODIFIED);
    }
    DialogAnswerer answers({respond(GTK_RESPONSE_YES)});
    EXPECT_TRUE(FNCONFIRMCLOSEALLTABS());
    EXPECT_EQ(ReadFile(t->FILEPATH), "q!");
}
