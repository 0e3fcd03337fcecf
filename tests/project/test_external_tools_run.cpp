// External tools run for real: captured into the Log and the editor, in a terminal, stopped; the dialog.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/editor_fixture.h"
#include "project/external_tools.h"
#include "project/external_tools_dialog.h"
#include "project/project_core.h"
#include "project_test_util.h"
#include "settings/shortcuts_manager.h"

namespace {
// Tools run as real processes on a loaded machine: generous limits, never a fixed sleep.
bool Wait(const std::function<bool()>& pred) { return PumpUntil(pred, std::chrono::seconds(30)); }

std::string IniPath() { return FNEXTTOOLSGETINIPATH(); }
void Click(GtkWidget* b) { gtk_button_clicked(GTK_BUTTON(b)); }

// The button inside w that bears label.
GtkWidget* FindButton(GtkWidget* w, const std::string& label) {
    // A button may have no label, and comparing a string with a null pointer is undefined, so the
    // pointer is tested first.
    if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) && label == gtk_button_get_label(GTK_BUTTON(w))) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GtkWidget* found = nullptr;
    // The list returned by GTK belongs to the caller but the widgets in it do not, hence the list
    // alone is freed.
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* k = kids; k && !found; k = k->next) found = FindButton(GTK_WIDGET(k->data), label);
    g_list_free(kids);
    return found;
}

// Ended children of this process that nobody reaped.
int ZombieChildren() {
    int n = 0;
    GDir* d = g_dir_open("/proc", 0, nullptr);
    // If /proc cannot be opened the name is null at once and the count stays 0.
    while (const gchar* e = d ? g_dir_read_name(d) : nullptr) {
        std::string stat = ReadFile(std::string("/proc/") + e + "/stat");
        // The program name stands in parentheses and may itself contain one, so the last one is
        // the reliable mark. In "12 (a) b) Z 7 " it is at index 8, the state at 10 and the
        // parent's id starts at 12.
        size_t close = stat.rfind(')');
        // Entries that are not processes, and processes that ended meanwhile, have no usable stat
        // text and are passed over.
        if (close == std::string::npos || close + 4 >= stat.size()) continue;
        char state = stat[close + 2];
        long ppid = atol(stat.c_str() + close + 4);
        if (state == 'Z' && ppid == (long)getpid()) ++n;
    }
    if (d) g_dir_close(d);
    return n;
}

// Alive and not a zombie.
bool ProcessAlive(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    // A process that is gone has no stat text, so no parenthesis is found and the result is false.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}
}  // namespace

namespace {
// If a shell ever parses this name it runs "touch INJ", and the tests look for that file in the
// working folder.
const char* kAwkwardName = "it's a \"test\" $(touch INJ); ls.bas";

class ToolRunTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The base class may skip the test, and then no widget may be created.
        if (IsSkipped()) return;
        G_TIDE.MNUTOOLS = gtk_menu_new();
        // A new menu has a floating reference. Sinking it makes the fixture an owner, which the
        // unref in TearDown balances after the destroy.
        g_object_ref_sink(G_TIDE.MNUTOOLS);
    }
    void TearDown() override {
        // TearDown runs after a skipped SetUp too, so the display is checked again before tools or
        // widgets are touched.
        if (TestHasDisplay()) {
            SUBEXTTOOLSSTOPRUNNING();
            // Stopping is not immediate. The run has to end before the table is emptied and before
            // the base class takes the editors away.
            Wait([] { return !FNEXTTOOLSISRUNNING(); });
            SUBEXTTOOLSSETTABLE(nullptr, 0);
            if (G_TIDE.MNUTOOLS) {
                gtk_widget_destroy(G_TIDE.MNUTOOLS);
                g_object_unref(G_TIDE.MNUTOOLS);
                G_TIDE.MNUTOOLS = nullptr;
            }
        }
        EditorTest::TearDown();
    }
    void SetTools(std::vector<TEXTERNALTOOL> tools) {
        SUBEXTTOOLSSETTABLE(tools.data(), (intptr_t)tools.size());
        // The menu is built from the table, so the refresh has to follow the change.
        SUBREFRESHTOOLSMENU();
    }
    TEXTERNALTOOL Tool(const std::string& name, const std::string& args, int64_t mode) {
        TEXTERNALTOOL t;
        // Defaults go in first so that fields not set below hold known values, such as $(FileDir)
        // for the folder, which the expected "cwd" lines depend on.
        SUBEXTTOOLINITDEFAULT(t);
        t.NAME = name;
        t.COMMAND = "/bin/sh";
        t.ARGS = args;
        t.OUTPUTMODE = mode;
        return t;
    }
    // A script beside the awkward file that lists its arguments and folder.
    std::string ArgsScript() {
        // The exit code 3 cannot be mistaken for a default of 0, and the line on the error stream
        // shows whether that stream is captured as well.
        return file("args.sh",
                    "for a in \"$@\"; do printf 'arg=[%s]\\n' \"$a\"; done\n"
                    "printf 'cwd=[%s]\\n' \"$(pwd)\"\necho to-stderr >&2\nexit 3\n");
    }
    TEDITORTAB* OpenAwkward() {
        SUBOPENFILEBYPATH(file(kAwkwardName, "print 1\n"));
        return FNGETACTIVEEDITORTAB();
    }
    bool LogHas(const std::string& s) { return log().find(s) != std::string::npos; }
};

// The key press that the shortcut manager turns into a tool run, and its binding text.
GdkEvent* KeyPress(guint keyval, guint state) {
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.keyval = keyval;
    ev->key.state = state;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    // The first key that yields this symbol supplies the hardware code; if the keymap has none,
    // the code stays 0.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n) && n)
        ev->key.hardware_keycode = (guint16)keys[0].keycode;
    g_free(keys);
    // Freeing an event also drops a reference on its window, so a caller that sets a window must
    // give the event a reference of its own.
    ev->key.window = nullptr;
    return ev;
}
}  // namespace

TEST_F(ToolRunTest, CapturedRunByShortcutGetsEachValueAsOneArgument) {
    std::string script = ArgsScript();
    TEDITORTAB* tab = OpenAwkward();
    ASSERT_NE(tab, nullptr);
    GdkEvent* key = KeyPress(GDK_KEY_F8, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    // The binding text comes from the very event that is sent later, so the test does not depend
    // on how modifiers are spelled or ordered.
    std::string binding = FNSHORTCUTSFORMATKEYEVENT(&key->key);
    ASSERT_FALSE(binding.empty());
    // The bare $(FilePath) must arrive as one argument despite its blanks. Nothing is selected, so
    // the bare $(SelectedText) adds no argument and no "arg=" line for it is expected.
    TEXTERNALTOOL t = Tool("Lister", "'" + script + "' $(FilePath) \"$(FileName)\" --dir=$(FileDir) $(SelectedText)", 0);
    t.SHORTCUT = binding;
    SetTools({t});
    EXPECT_TRUE(FNSHORTCUTSHANDLEKEYPRESS(&key->key));
    gdk_event_free(key);
    ASSERT_TRUE(Wait([&] { return LogHas("=== Tool 'Lister' finished (exit code: 3) ==="); })) << log();
    std::string path = dir + "/" + kAwkwardName;
    // Both output streams land in the Log in the order the script wrote them, between the two
    // frame lines.
    std::string expected = "=== Running tool: Lister ===\n"
                           "arg=[" + path + "]\n"
                           "arg=[" + kAwkwardName + "]\n"
                           "arg=[--dir=" + dir + "]\n"
                           "cwd=[" + dir + "]\n"
                           "to-stderr\n"
                           "=== Tool 'Lister' finished (exit code: 3) ===\n";
    EXPECT_NE(log().find(expected), std::string::npos) << log();
    EXPECT_FALSE(FileExists(dir + "/INJ"));
    // There is no further wait here: by the time the closing line can be seen, the run state and
    // the Stop item must already be reset.
    EXPECT_FALSE(FNEXTTOOLSISRUNNING());
    EXPECT_FALSE(gtk_widget_get_sensitive(G_TIDE.MNUSTOPEXTTOOL));
}

TEST_F(ToolRunTest, TerminalFormRunsTheSamePathAndNoShellCodeFromIt) {
    std::string term_log = FreshEnvFile("FAKE_TERMINAL_LOG");
    std::string script = ArgsScript();
    ASSERT_NE(OpenAwkward(), nullptr);
    G_TIDE.TERMINALPATH = FakePath("terminal");
    std::string out = dir + "/out.txt";
    // With sh -c the first word after the code becomes $0, here the script, and the file path
    // becomes $1. The redirection puts the output in a file, because a terminal run brings nothing
    // back to the Log.
    TEXTERNALTOOL t = Tool("Term", "-c 'sh \"$0\" \"$@\" > " + out + "' '" + script + "' $(FilePath)", 1);
    t.RUNINTERMINAL = true;
    SetTools({t});
    SUBEXTTOOLSRUNBYINDEX(0);
    // "end" closes a record in the fake terminal's log. Reading before it appears could yield half
    // a call.
    ASSERT_TRUE(Wait([&] { return ReadFile(term_log).find("end\n") != std::string::npos; }));
    auto calls = ReadFakeCalls(term_log);
    ASSERT_EQ(calls.size(), 1u);
    // The terminal receives -e and one string holding the complete script, so quoting inside that
    // string is all that keeps the words apart.
    ASSERT_EQ(calls[0].size(), 2u);
    EXPECT_EQ(calls[0][0], "-e");
    // Run what the terminal was given, as a terminal would.
    gchar* argv[] = {(gchar*)"sh", (gchar*)"-c", (gchar*)calls[0][1].c_str(), nullptr};
    gint status = -1;
    // The script ends by waiting for Enter. Input from the null device gives it end of file at
    // once, so the synchronous call cannot hang there.
    ASSERT_TRUE(g_spawn_sync(dir.c_str(), argv, nullptr, (GSpawnFlags)(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL),
                             nullptr, nullptr, nullptr, nullptr, &status, nullptr));
    // "to-stderr" is missing because the redirection covers standard output alone.
    EXPECT_EQ(ReadFile(out), "arg=[" + dir + "/" + kAwkwardName + "]\ncwd=[" + dir + "]\n");
    EXPECT_FALSE(FileExists(dir + "/INJ"));
    EXPECT_FALSE(FNEXTTOOLSISRUNNING());  // detached runs are not tracked
    // The path is global and would send a later test to the fake terminal.
    G_TIDE.TERMINALPATH.clear();
}

TEST_F(ToolRunTest, StopEndsAToolThatIgnoresTermAndItsChild) {
    std::string pidfile = dir + "/child.pid";
    // An ignored signal stays ignored in child processes, so the sleep does not react to TERM
    // either, and stopping needs something stronger that reaches both. The child's id is written
    // before "ready", which makes the file complete once that word is in the Log.
    std::string script = file("stubborn.sh", "trap '' TERM\nsleep 60 &\necho $! > '" + pidfile +
                                                 "'\necho ready\nwhile :; do sleep 1; done\n");
    SetTools({Tool("Stubborn", "'" + script + "'", 0)});
    SUBEXTTOOLSRUNBYINDEX(0);
    ASSERT_TRUE(Wait([&] { return LogHas("ready"); })) << log();
    EXPECT_TRUE(FNEXTTOOLSISRUNNING());
    EXPECT_TRUE(gtk_widget_get_sensitive(G_TIDE.MNUSTOPEXTTOOL));
    // A second captured run is refused meanwhile; a detached one would not be.
    SUBEXTTOOLSRUNBYINDEX(0);
    EXPECT_TRUE(LogHas("External tool is already running. Stop it first before starting another."));
    pid_t child = (pid_t)atol(ReadFile(pidfile).c_str());
    // An empty or unreadable file gives 0, which is no child to check.
    ASSERT_GT(child, 0);
    SUBEXTTOOLSSTOPRUNNING();
    ASSERT_TRUE(Wait([&] { return LogHas("=== External tool stopped by user ==="); })) << log();
    EXPECT_FALSE(FNEXTTOOLSISRUNNING());
    // A stopped run reports the stop in place of an exit code, never both.
    EXPECT_FALSE(LogHas("finished (exit code"));
    // The child may vanish a little later than the shell, hence a wait of its own; a zombie counts
    // as ended.
    EXPECT_TRUE(Wait([&] { return !ProcessAlive(child); }));
}

TEST_F(ToolRunTest, ReplaceSelectionIsOneUndoStepAndStartFailuresAreReported) {
    SUBOPENFILEBYPATH(file("sel.bas", "alpha beta gamma"));
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    ASSERT_NE(tab, nullptr);
    GtkWidget* sci = tab->SCIWIDGET;
    // Positions 6 to 10 cover "beta", the end being exclusive.
    FNSCI(sci, SCI_SETSEL, 6, 10);
    // Here "x" fills $0 and the selection becomes $1. printf adds no line break, so the
    // replacement is exactly "BETA", and "err" must stay out of the editor although it is written
    // during the same run.
    SetTools({Tool("Upper", "-c 'printf %s \"$1\" | tr a-z A-Z; echo err >&2' x $(SelectedText)", 2),
              Tool("Missing", "", 2)});
    SUBEXTTOOLSRUNBYINDEX(0);
    // The editor is locked during the run, so the range to be replaced cannot change under the
    // tool.
    EXPECT_TRUE(FNSCI(sci, SCI_GETREADONLY));
    ASSERT_TRUE(Wait([&] { return !FNEXTTOOLSISRUNNING(); }));
    EXPECT_EQ(text_of(sci), "alpha BETA gamma");
    EXPECT_FALSE(FNSCI(sci, SCI_GETREADONLY));
    // Removing the old text and inserting the new must form one step: a single undo has to bring
    // back "beta", not an empty gap.
    FNSCI(sci, SCI_UNDO);
    EXPECT_EQ(text_of(sci), "alpha beta gamma");

    TEXTERNALTOOL missing = Tool("Missing", "", 2);
    // The blanks in the name also show that an unquoted command is taken as one path.
    missing.COMMAND = dir + "/no such program";
    SetTools({missing});
    SUBEXTTOOLSRUNBYINDEX(0);
    // A failed start has to pass through the same ending as a finished run. Otherwise the running
    // flag would block the next tool and the editor would stay locked, and empty output must not
    // replace the selection.
    ASSERT_TRUE(Wait([&] { return !FNEXTTOOLSISRUNNING(); }));
    EXPECT_TRUE(LogHas("Error: failed to launch external tool (" + dir + "/no such program)."));
    EXPECT_FALSE(FNSCI(sci, SCI_GETREADONLY));
    EXPECT_EQ(text_of(sci), "alpha beta gamma");
}

TEST_F(ToolRunTest, MenuListsToolsThenTheFixedItems) {
    auto labels = [] {
        std::vector<std::string> out;
        GList* kids = gtk_container_get_children(GTK_CONTAINER(G_TIDE.MNUTOOLS));
        for (GList* k = kids; k; k = k->next) {
            // Separators have no useful label, so a dash stands for them and their place can be
            // compared like any other item.
            if (GTK_IS_SEPARATOR_MENU_ITEM(k->data)) out.push_back("-");
            else out.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(k->data)));
        }
        g_list_free(kids);
        return out;
    };
    SetTools({});
    auto empty = labels();
    ASSERT_GE(empty.size(), 6u);
    // With no tools a placeholder takes the first place, which fixes the positions of the items
    // below it.
    EXPECT_EQ(empty[0], "(No External Tools Configured)");
    EXPECT_EQ(empty[2], "Compare Files (_Diff)...");
    EXPECT_EQ(empty[4], "_Stop External Tool");
    EXPECT_EQ(empty[5], "_Configure External Tools...");
    // A name of blanks alone would give an invisible item, so the menu shows "New Tool" instead.
    TEXTERNALTOOL blank = Tool("   ", "", 0);
    SetTools({Tool("First", "", 0), blank});
    auto two = labels();
    EXPECT_EQ(two[0], "First");
    EXPECT_EQ(two[1], "New Tool");
    EXPECT_EQ(two[2], "-");
}

// ---------------------------------------------------------------------------
// The dialog


TEST_F(ToolRunTest, DialogCancelLeavesToolsIniByteIdentical) {
    FNFSMAKEDIRRECURSIVE(FNEXTRACTDIR(IniPath()));
    // Saving would alter this text, since the writer numbers sections from 0 and uses its own
    // first line. Equal bytes therefore mean that nothing was written.
    const std::string original = "; hand-written\n[Tool_7]\nName=Keep\nCommand=/bin/true\nArgs=  spaced  \n";
    ASSERT_TRUE(WriteFile(IniPath(), original));
    SUBEXTTOOLSLOADFROMINI();
    ASSERT_EQ(FNEXTTOOLSGETCOUNT(), 1);
    // Without this flag the test could pass although a button was never found and nothing was
    // edited.
    bool clicked = false;
    // The answer is set up before the dialog opens, because the call that shows it does not return
    // until there is a response.
    DialogAnswerer answer({[&](GtkWidget* dlg) {
        GtkWidget* add = FindButton(dlg, "Add");
        GtkWidget* up = FindButton(dlg, "Move Up");
        GtkWidget* del = FindButton(dlg, "Delete");
        clicked = add && up && del;
        if (clicked) {
            // One tool becomes two, the new one moves up, and two deletions empty the working
            // copy, which makes it differ from the table as much as possible.
            Click(add);
            Click(up);
            Click(del);
            Click(del);
        }
        // The response is sent even if a button is missing, or the dialog would wait for good.
        gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_CANCEL);
    }});
    SUBSHOWEXTERNALTOOLSDIALOG();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(ReadFile(IniPath()), original);
    TEXTERNALTOOL t;
    // Cancel must spare the table in memory as well as the file.
    ASSERT_TRUE(FNEXTTOOLSGETBYINDEX(0, t));
    EXPECT_EQ(t.NAME, "Keep");
    EXPECT_EQ(FNEXTTOOLSGETCOUNT(), 1);
}

TEST_F(ToolRunTest, DialogEditsTheWorkingCopyAndOkWritesIt) {
    SUBEXTTOOLSSETTABLE(nullptr, 0);
    TEXTTOOLSDLGSTATE st;
    // The dialog is built but not run, so the test can work its widgets directly and read the
    // state after each step.
    SUBEXTTOOLSDLGBUILD(st);
    // With an empty list there is no tool to edit or delete, so Add alone among the checked
    // widgets is usable.
    EXPECT_FALSE(gtk_widget_get_sensitive(st.GRID));
    EXPECT_FALSE(gtk_widget_get_sensitive(st.BTNDEL));
    EXPECT_TRUE(gtk_widget_get_sensitive(st.BTNADD));
    // Each new tool is appended and selected, so after three clicks index 2 is selected and bears
    // the number 3.
    for (int i = 0; i < 3; ++i) Click(st.BTNADD);
    EXPECT_EQ(st.COUNT, 3);
    EXPECT_EQ(st.SELECTED, 2);
    EXPECT_EQ(st.TOOLS[2].NAME, "New Tool 3");
    EXPECT_EQ(st.TOOLS[2].WORKDIR, "$(FileDir)");
    // Typing relabels the row at once; the command is stored on OK without a change of selection.
    gtk_entry_set_text(GTK_ENTRY(st.ENTNAME), "  Fmt ");
    GtkWidget* row = gtk_bin_get_child(GTK_BIN(gtk_list_box_get_row_at_index(GTK_LIST_BOX(st.LIST), 2)));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(row)), "Fmt");
    // The terminal box applies to mode 1 and is greyed out again for mode 2, whose output has to
    // come back to the editor.
    gtk_combo_box_set_active(GTK_COMBO_BOX(st.CMBOUTPUT), 1);
    EXPECT_TRUE(gtk_widget_get_sensitive(st.CHKTERMINAL));
    gtk_combo_box_set_active(GTK_COMBO_BOX(st.CMBOUTPUT), 2);
    EXPECT_FALSE(gtk_widget_get_sensitive(st.CHKTERMINAL));
    // The copy must lose the shortcut, otherwise two tools would answer to the same key.
    st.TOOLS[2].SHORTCUT = "F7";
    Click(st.BTNDUP);
    EXPECT_EQ(st.TOOLS[3].NAME, "Fmt (Copy)");
    EXPECT_EQ(st.TOOLS[3].SHORTCUT, "");
    Click(st.BTNDEL);  // the copy, the last one: the new last is selected
    EXPECT_EQ(st.COUNT, 3);
    EXPECT_EQ(st.SELECTED, 2);
    gtk_entry_set_text(GTK_ENTRY(st.ENTCOMMAND), " /usr/bin/fmt ");
    gtk_entry_set_text(GTK_ENTRY(st.ENTARGS), " -w 60 ");
    // Moving up swaps the entries at 2 and 1, and the selection follows the tool, so text just
    // typed must stay with it and not pass to its neighbour.
    Click(st.BTNUP);
    EXPECT_EQ(st.SELECTED, 1);
    EXPECT_EQ(st.TOOLS[1].NAME, "Fmt");
    // Accepting stores the form, writes the file, replaces the table and refreshes the menu; the
    // checks below cover all four.
    SUBEXTTOOLSDLGACCEPT(st);
    gtk_widget_destroy(st.DIALOG);
    TEXTERNALTOOL t;
    ASSERT_TRUE(FNEXTTOOLSGETBYINDEX(1, t));
    EXPECT_EQ(t.COMMAND, "/usr/bin/fmt");
    // Outer blanks are trimmed from the command but kept in the arguments, both in the table and
    // in the file.
    EXPECT_EQ(t.ARGS, " -w 60 ");
    EXPECT_EQ(t.OUTPUTMODE, 2);
    EXPECT_NE(ReadFile(IniPath()).find("[Tool_1]\nName=Fmt\nCommand=/usr/bin/fmt\nArgs= -w 60 \n"), std::string::npos);
    GList* items = gtk_container_get_children(GTK_CONTAINER(G_TIDE.MNUTOOLS));
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(g_list_nth_data(items, 1))), "Fmt");
    g_list_free(items);
}

TEST_F(ToolRunTest, DialogAssignAsksBeforeTakingAnotherToolsShortcut) {
    std::vector<TEXTERNALTOOL> tools{Tool("A", "", 0), Tool("B", "", 0)};
    GdkEvent* probe = KeyPress(GDK_KEY_F8, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    const std::string binding = FNSHORTCUTSFORMATKEYEVENT(&probe->key);
    gdk_event_free(probe);
    tools[0].SHORTCUT = binding;
    SUBEXTTOOLSSETTABLE(tools.data(), 2);
    TEXTTOOLSDLGSTATE st;
    SUBEXTTOOLSDLGBUILD(st);
    // Selecting the row by hand goes through the list's own signal, which updates the selected
    // index and the form.
    gtk_list_box_select_row(GTK_LIST_BOX(st.LIST), gtk_list_box_get_row_at_index(GTK_LIST_BOX(st.LIST), 1));
    ASSERT_EQ(st.SELECTED, 1);
    auto press_and_ok = [](GtkWidget* capture) {
        GdkEvent* key = KeyPress(GDK_KEY_F8, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
        // The event needs the dialog's window to be delivered, and freeing the event releases one
        // window reference, so an extra one is taken for it.
        key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(capture)));
        gtk_widget_event(capture, key);
        gdk_event_free(key);
        gtk_dialog_response(GTK_DIALOG(capture), GTK_RESPONSE_ACCEPT);
    };
    std::string question;
    {
        // Answers are used in the order the dialogs open: first the key capture, then the question
        // about the conflict.
        DialogAnswerer answer({press_and_ok, [&](GtkWidget* q) {
                                   question = DialogAnswerer::Text(q);
                                   gtk_dialog_response(GTK_DIALOG(q), GTK_RESPONSE_NO);
                               }});
        Click(st.BTNASSIGN);
    }
    EXPECT_NE(question.find("is already assigned to external tool 'A'"), std::string::npos) << question;
    // Answering No changes neither tool.
    EXPECT_EQ(st.TOOLS[0].SHORTCUT, binding);
    EXPECT_EQ(st.TOOLS[1].SHORTCUT, "");
    {
        DialogAnswerer answer({press_and_ok, [](GtkWidget* q) { gtk_dialog_response(GTK_DIALOG(q), GTK_RESPONSE_YES); }});
        Click(st.BTNASSIGN);
    }
    // Answering Yes moves the shortcut: it is taken from A and given to B, so one key never starts
    // two tools.
    EXPECT_EQ(st.TOOLS[0].SHORTCUT, "");
    EXPECT_EQ(st.TOOLS[1].SHORTCUT, binding);
    GtkWidget* row = gtk_bin_get_child(GTK_BIN(gtk_list_box_get_row_at_index(GTK_LIST_BOX(st.LIST), 1)));
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(row))), "B  [" + st.TOOLS[1].SHORTCUT + "]");
    // The Macros drop-down, clicked, inserts the chosen macro at the cursor.
    gtk_widget_show_all(st.DIALOG);
    // A real click needs a button that is on the screen, so the test waits until it is mapped.
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(st.BTNMACROSARGS); }));
    gtk_entry_set_text(GTK_ENTRY(st.ENTARGS), "-x ");
    // "-x " has three characters, so position 3 is its end, where the macro should appear.
    gtk_editable_set_position(GTK_EDITABLE(st.ENTARGS), 3);
    ASSERT_TRUE(TestClickWidget(st.BTNMACROSARGS, gtk_widget_get_allocated_width(st.BTNMACROSARGS) / 2,
                                gtk_widget_get_allocated_height(st.BTNMACROSARGS) / 2));
    GtkWidget* menu = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        // An open menu holds the GTK grab, which is how the test gets at a menu it has no pointer
        // to.
        GtkWidget* grab = gtk_grab_get_current();
        menu = grab && GTK_IS_MENU(grab) ? grab : nullptr;
        return menu != nullptr;
    }));
    EXPECT_EQ(TestMenuLabels(menu).size(), 17u);
    GtkWidget* file_dir = nullptr;
    // The labels carry more text after the macro, so the prefix is compared; searching backwards
    // from position 0 can match nowhere but at the start.
    for (const std::string& label : TestMenuLabels(menu))
        if (label.rfind("$(FileDir)", 0) == 0) file_dir = TestFindMenuItem(menu, label);
    ASSERT_NE(file_dir, nullptr);
    ASSERT_TRUE(TestActivateMenuItem(menu, file_dir));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(st.ENTARGS)), "-x $(FileDir)");
    gtk_widget_destroy(st.DIALOG);
}

TEST_F(ToolRunTest, ReloadAfterKeepsCaretClampedAndLeavesNoUnsavedChanges) {
    std::string path = file("data.bas", "0123456789\nabcdefghij\n");
    SUBOPENFILEBYPATH(path);
    PumpEvents();  // the new tab's own refresh (and its disk check) runs before the tool rewrites the file
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    ASSERT_NE(tab, nullptr);
    GtkWidget* sci = tab->SCIWIDGET;
    // The anchor is 3 and the caret 15, so the new text of five characters keeps the first and
    // clamps the second to 5.
    FNSCI(sci, SCI_SETSEL, 3, 15);
    TEXTERNALTOOL t = Tool("Rewrite", "-c 'printf short > \"$1\"' x $(FilePath)", 0);
    t.RELOADAFTER = true;
    SetTools({t});
    SUBEXTTOOLSRUNBYINDEX(0);
    ASSERT_TRUE(Wait([&] { return LogHas("Reloaded file after external tool: " + path); })) << log();
    EXPECT_EQ(text_of(sci), "short");
    EXPECT_EQ(FNSCI(sci, SCI_GETANCHOR), 3);
    EXPECT_EQ(FNSCI(sci, SCI_GETCURRENTPOS), 5);
    // The reloaded text equals the file, so neither the editor nor the tab may count as changed.
    EXPECT_FALSE(FNSCI(sci, SCI_GETMODIFY));
    EXPECT_FALSE(tab->MODIFIED);
    // The reload is an ordinary edit to the editor, so one undo returns the text from before the
    // tool ran.
    FNSCI(sci, SCI_UNDO);
    EXPECT_EQ(text_of(sci), "0123456789\nabcdefghij\n");
}

TEST_F(ToolRunTest, DetachedRunLeavesNoZombieAndTheIdeFolderAlone) {
    char* before = g_get_current_dir();
    std::string pidfile = dir + "/detached.pid";
    // The id is written under another name and then renamed, so the awaited file is complete as
    // soon as it exists. The sleep keeps the process alive long enough to inspect it.
    TEXTERNALTOOL t = Tool("Detached", "-c 'echo $$ > detached.tmp && mv detached.tmp detached.pid; sleep 1'", 1);
    t.WORKDIR = dir;
    SetTools({t});
    SUBEXTTOOLSRUNBYINDEX(0);
    ASSERT_TRUE(Wait([&] { return FileExists(pidfile); }));
    char* after = g_get_current_dir();
    // The working folder belongs to the tool alone; changing it in the IDE's own process would
    // affect its relative paths.
    EXPECT_STREQ(before, after);
    g_free(before);
    g_free(after);
    // The program is not this process's child, so nothing here has to reap it.
    std::string status = ReadFile("/proc/" + ReadFile(pidfile).substr(0, ReadFile(pidfile).find('\n')) + "/status");
    EXPECT_EQ(status.find("PPid:\t" + std::to_string(getpid()) + "\n"), std::string::npos) << status;
    // A helper process used for the start would be a child of this one and would show up here if
    // nobody reaped it.
    EXPECT_EQ(ZombieChildren(), 0);
    EXPECT_FALSE(FNEXTTOOLSISRUNNING());
}

TEST_F(ToolRunTest, MacroValuesOfARealTab) {
    G_TIDE.TABWIDTH = 4;
    SUBOPENFILEBYPATH(file("m.bas", "one\ntwo\n\tx = 1\n"));
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    ASSERT_NE(tab, nullptr);
    GtkWidget* sci = tab->SCIWIDGET;
    FNSCI(sci, SCI_SETUSETABS, 1);
    FNSCI(sci, SCI_SETTABWIDTH, 4);
    // Line index 2 is the third line, and one character further puts the caret behind the tab.
    // Columns count from 1 by width: a tab of 4 makes this column 5, whereas counting characters
    // would give 2.
    FNSCI(sci, SCI_GOTOPOS, FNSCI(sci, SCI_POSITIONFROMLINE, 2) + 1);
    TEXTMACROVALUES v = FNEXTTOOLSGATHERMACROVALUES(tab);
    EXPECT_EQ(v.VALUE[EXTMACRO_LINE], "3");
    EXPECT_EQ(v.VALUE[EXTMACRO_COL], "5");
    EXPECT_EQ(v.VALUE[EXTMACRO_FILENAMENOEXT], "m");
    EXPECT_EQ(v.VALUE[EXTMACRO_FILEEXT], ".bas");
    EXPECT_EQ(v.VALUE[EXTMACRO_PROJECTDIR], dir);  // no project: the file's folder
    EXPECT_EQ(v.VALUE[EXTMACRO_TARGETPATH], dir + "/m");
    EXPECT_EQ(v.VALUE[EXTMACRO_SELECTEDTEXT], "");
    // Several selections: the text of all of them, however short the main one is.
    FNSCI(sci, SCI_SETMULTIPLESELECTION, 1);
    FNSCI(sci, SCI_SETSELECTION, 0, 3);
    // This second selection is the "t" of "two". Being made the main one, it would hide "one" from
    // code that looks at the main selection alone.
    FNSCI(sci, SCI_ADDSELECTION, 4, 5);
    FNSCI(sci, SCI_SETMAINSELECTION, 1);
    v = FNEXTTOOLSGATHERMACROVALUES(tab);
    EXPECT_EQ(v.VALUE[EXTMACRO_SELECTEDTEXT].rfind("one", 0), 0u) << v.VALUE[EXTMACRO_SELECTEDTEXT];
    EXPECT_NE(v.VALUE[EXTMACRO_SELECTEDTEXT].find("t"), std::string::npos);
}

TEST_F(ToolRunTest, CancelledSaveRunsNothingAndAMissingFolderMeansTheIdesOwn) {
    // The tab has no file, so saving before the run has to ask for a name, and that gives the test
    // something to cancel.
    FNADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled1", "x");
    TEXTERNALTOOL saving = Tool("Saving", "-c 'touch " + dir + "/ran'", 0);
    saving.SAVEMODE = 1;
    TEXTERNALTOOL where = Tool("Where", "-c pwd", 0);
    where.WORKDIR = dir + "/missing";
    SetTools({saving, where});
    {
        DialogAnswerer answer({[](GtkWidget* chooser) { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL); }});
        SUBEXTTOOLSRUNBYINDEX(0);
        // Shows that the chooser really opened; the checks below would also hold if the tool had
        // failed for some other reason.
        EXPECT_EQ(answer.answered(), 1u);
    }
    EXPECT_FALSE(FNEXTTOOLSISRUNNING());
    EXPECT_FALSE(LogHas("=== Running tool: Saving ==="));
    SUBEXTTOOLSRUNBYINDEX(1);
    ASSERT_TRUE(Wait([&] { return LogHas("=== Tool 'Where' finished (exit code: 0) ==="); })) << log();
    gchar* cwd = g_get_current_dir();
    // The folder does not exist, so the tool starts in the current folder of the IDE instead of
    // failing, and pwd prints it.
    EXPECT_TRUE(LogHas("=== Running tool: Where ===\n" + std::string(cwd) + "\n")) << log();
    g_free(cwd);
    EXPECT_FALSE(FileExists(dir + "/ran"));
}
