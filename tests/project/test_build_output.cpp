/*
 * Checks how lines of compiler and linker output become rows of the Build Output list and what is
 * later read from those rows. The first test feeds single lines to the classifier; the others
 * append to the store in G_TIDE, which BuildOutputFixture creates and reads back. From there they
 * look up diagnostics by file or tab and line, and copy rows to the clipboard. Tests that set the
 * project, the view or the current folder restore them at their end, because that state outlives a
 * test.
 */
#include "editor/gui_editor.h"
#include "project/callbacks.h"
#include "project/gui_panels.h"
#include "project/project_core.h"
#include "project_test_util.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

TEST(BuildOutputClassifier, Table) {
    struct Case {
        std::string text;
        intptr_t kind;
        std::string shown, filepart;
        intptr_t line;
        std::string message;
    } cases[] = {
        {"main.bas(12) error 41: Variable not declared, x", 1, "main.bas", "main.bas", 12,
         "error 41: Variable not declared, x"},
        {"prog.bas(3) error 41: Syntax error, found 'x'", 1, "prog.bas", "prog.bas", 3, "error 41: Syntax error, found 'x'"},
        {"src/a.bas(7) warning 4(1): Suspicious pointer assignment", 2, "a.bas", "src/a.bas", 7,
         "warning 4(1): Suspicious pointer assignment"},
        {"C:/src/a (copy).bas(3) warning 1(0): text", 2, "a (copy).bas", "C:/src/a (copy).bas", 3, "warning 1(0): text"},
        {"  MAIN.BAS(5) ERROR 1: shouting\r\n", 1, "MAIN.BAS", "MAIN.BAS", 5, "ERROR 1: shouting"},
        {"x.bas(abc) error 1: y", 4, "", "", 0, "x.bas(abc) error 1: y"},
        {"(3) error 1: no file", 4, "", "", 0, "(3) error 1: no file"},
        {"fbc: error 81: Invalid command-line option, \"-zz\"", 1, "", "", 0,
         "fbc: error 81: Invalid command-line option, \"-zz\""},
        {"error: something", 1, "", "", 0, "error: something"},
        {"warning: something", 2, "", "", 0, "warning: something"},
        {"/usr/bin/ld: main.o: in function main:", 1, "main.o", "", 0, "in function main:"},
        {"/usr/bin/ld: prog.o: undefined reference to `foo'", 1, "prog.o", "", 0, "undefined reference to `foo'"},
        {"ld: cannot find -lfoo", 1, "", "", 0, "ld: cannot find -lfoo"},
        {"ld: warning: creating DT_TEXTREL", 2, "", "", 0, "ld: warning: creating DT_TEXTREL"},
        {"main.c:5:3: warning: unused variable", 2, "", "", 0, "main.c:5:3: warning: unused variable"},
        {"main.o: undefined reference to foo", 1, "main.o", "", 0, "undefined reference to foo"},
        {"x.c: ошибка: что-то", 1, "x.c", "", 0, "ошибка: что-то"},
        {"=== Build succeeded (0.5 sec) ===", 3, "", "", 0, "=== Build succeeded (0.5 sec) ==="},
        {"=== Build failed (0.5 sec) ===", 1, "", "", 0, "=== Build failed (0.5 sec) ==="},
        {"=== Compiling file: a.bas ===", 4, "", "", 0, "=== Compiling file: a.bas ==="},
        {"> 'fbc' 'a.bas' -x 'a' error", 4, "", "", 0, "> 'fbc' 'a.bas' -x 'a' error"},
        {"", 4, "", "", 0, ""},
        {" \t\r\n", 4, "", "", 0, ""},
        {"just information", 4, "", "", 0, "just information"},
        {"x.bas(99999999999999999999) error 1: big", 1, "x.bas", "x.bas", 2147483647, "error 1: big"},
        {"\xff\xfe.bas(2) error 3: bad bytes", 1, "\xff\xfe.bas", "\xff\xfe.bas", 2, "error 3: bad bytes"},
    };
    for (const Case& c : cases) {
        TBUILDLINE r = FNCLASSIFYBUILDLINE(c.text);
        EXPECT_EQ(r.KIND, c.kind) << c.text;
        EXPECT_EQ(r.FILESHOWN, c.shown) << c.text;
        EXPECT_EQ(r.FILEPART, c.filepart) << c.text;
        EXPECT_EQ(r.LINE, c.line) << c.text;
        EXPECT_EQ(r.MESSAGE, c.message) << c.text;
    }
    // The message has to come through uncut: 6 characters of "error " plus 5000 make 5006.
    std::string huge(5000, 'e');
    TBUILDLINE r = FNCLASSIFYBUILDLINE("error " + huge);
    EXPECT_EQ(r.KIND, 1);
    EXPECT_EQ(r.MESSAGE.size(), 5006u);
}

// Follows rows from the text of a line to the stored columns, mainly how a relative file name
// becomes a full path.
TEST(BuildOutputList, RowsKindsAndResolution) {
    REQUIRE_DISPLAY();
    std::string dir = MakeTempDir();
    ASSERT_TRUE(WriteFile(dir + "/main.bas", ""));
    gchar* old_cwd = g_get_current_dir();
    // The current folder is one of the places where relative names are looked up, so the test
    // moves to where main.bas exists.
    ASSERT_TRUE(FNFSCHDIR(dir));

    // Without a store nothing happens (no crash).
    SUBBUILDOUTPUT("main.bas(1) error 1: x", true, 0);
    {
        BuildOutputFixture out;
        // The second argument clears the list before the row is added; a last argument above 0
        // sets the kind, and 0 leaves it to the text.
        SUBBUILDOUTPUT("=== Compiling file: main.bas ===", true, 4);
        SUBBUILDOUTPUT("main.bas(12) error 41: Variable not declared, x", false, 0);
        SUBBUILDOUTPUT("other.bas(2) warning 1(0): w", false, 0);
        SUBBUILDOUTPUT("/abs/x.bas(3) error 1: y", false, 0);
        SUBBUILDOUTPUT("=== Build failed (0.10 sec) ===", false, 3);  // a kind above 0 wins
        SUBBUILDOUTPUT("bad \xff bytes", false, 0);
        auto rows = out.Rows();
        // An assertion and not an expectation, since the lines below index up to row 5.
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows[0].kind, 4);
        EXPECT_EQ(rows[1].kind, 1);
        EXPECT_EQ(rows[1].shown, "main.bas");
        EXPECT_EQ(rows[1].linetext, "12");
        EXPECT_EQ(rows[1].line, 12);
        EXPECT_EQ(rows[1].full, dir + "/main.bas");  // found under the current folder
        EXPECT_EQ(rows[2].kind, 2);
        EXPECT_EQ(rows[2].full, "other.bas");  // not found anywhere: as given
        EXPECT_EQ(rows[3].full, "/abs/x.bas");
        EXPECT_EQ(rows[4].kind, 3);
        EXPECT_EQ(rows[4].linetext, "");
        // The byte 0xff cannot occur in UTF-8 and is stored as one question mark.
        EXPECT_EQ(rows[5].message, "bad ? bytes");

        intptr_t kind = 0;
        EXPECT_EQ(FNBUILDGETDIAGNOSTICFORLOCATION(dir + "/main.bas", nullptr, 12, kind),
                  "error 41: Variable not declared, x");
        EXPECT_EQ(kind, 1);
        // Paths are compared with case, so MAIN.BAS does not get the diagnostic of main.bas.
        EXPECT_EQ(FNBUILDGETDIAGNOSTICFORLOCATION(dir + "/MAIN.BAS", nullptr, 12, kind), "");  // another file
        EXPECT_EQ(FNBUILDGETDIAGNOSTICFORLOCATION("other.bas", nullptr, 2, kind), "warning 1(0): w");
        EXPECT_EQ(kind, 2);
        EXPECT_EQ(FNBUILDGETDIAGNOSTICFORLOCATION(dir + "/main.bas", nullptr, 0, kind), "");

        // Clear-first empties the list; the clear button too.
        SUBBUILDOUTPUT("=== Building project: p ===", true, 4);
        // The six earlier rows are gone and just the new one is left.
        EXPECT_EQ(out.Rows().size(), 1u);
        CBONBUILDOUTPUTCLEARCLICKED(nullptr, nullptr);
        EXPECT_TRUE(out.Rows().empty());
        // Clearing must not leave this flag set, or it would stay in force after the click.
        EXPECT_FALSE(G_BBUILDSUPPRESSCURSORJUMP);
    }
    // The project folder is tried first.
    {
        BuildOutputFixture out;
        std::string proj = MakeTempDir();
        // main.bas now exists both here and in the current folder, so the full path tells which of
        // the two was tried first.
        ASSERT_TRUE(WriteFile(proj + "/main.bas", ""));
        G_TIDE.PROJLOADED = true;
        G_TIDE.PROJDIR = proj;
        SUBBUILDOUTPUT("main.bas(1) error 1: x", false, 0);
        EXPECT_EQ(out.Rows()[0].full, proj + "/main.bas");
        // Resets the loaded flag and folder set by hand above, which would otherwise affect later
        // look-ups.
        SUBPROJECTCLEAR();
        RemoveTree(proj);
    }
    // Goes back before the temporary folder is removed, so the process does not stay in a deleted
    // folder.
    FNFSCHDIR(old_cwd);
    g_free(old_cwd);
    RemoveTree(dir);
}

TEST(BuildOutputList, ClipboardFormats) {
    REQUIRE_DISPLAY();
    BuildOutputFixture out;
    EXPECT_EQ(FNBUILDRESULTSCLIPBOARDTEXT(false, true), "");
    SUBBUILDOUTPUTAPPENDROW(1, "a.bas", 3, "error 1: x", "/p/a.bas", false, 0);
    SUBBUILDOUTPUTAPPENDROW(1, "main.o", 0, "undefined reference to foo", "", false, 0);
    SUBBUILDOUTPUTAPPENDROW(4, "", 0, "plain", "", false, 0);
    // There is no view yet and so no selection, and all rows are copied although the second
    // argument is false.
    EXPECT_EQ(FNBUILDRESULTSCLIPBOARDTEXT(false, false),
              "a.bas(3): error 1: x\nmain.o: undefined reference to foo\nplain");
    EXPECT_EQ(FNBUILDRESULTSCLIPBOARDTEXT(true, true), "error 1: x\nundefined reference to foo\nplain");

    // With a view, only the selected rows are copied unless all rows are asked for.
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(G_TIDE.BUILDOUTPUTSTORE));
    // The view never goes into a container, so the test takes over its floating reference and
    // releases it itself.
    g_object_ref_sink(view);
    G_TIDE.BUILDOUTPUTVIEW = view;
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    gtk_tree_selection_set_mode(sel, GTK_SELECTION_MULTIPLE);
    gtk_tree_selection_unselect_all(sel);
    // Index 1 is the second row, main.o.
    GtkTreePath* p = gtk_tree_path_new_from_indices(1, -1);
    gtk_tree_selection_select_path(sel, p);
    gtk_tree_path_free(p);
    EXPECT_EQ(FNBUILDRESULTSCLIPBOARDTEXT(false, false), "main.o: undefined reference to foo");
    EXPECT_EQ(FNBUILDRESULTSCLIPBOARDTEXT(false, true),
              "a.bas(3): error 1: x\nmain.o: undefined reference to foo\nplain");
    // The global is cleared before the view goes, so it never points to a freed widget.
    G_TIDE.BUILDOUTPUTVIEW = nullptr;
    g_object_unref(view);
}

TEST(BuildOutputList, RowsKeepTheirTabBySerialAndCtrlCCopies) {
    REQUIRE_DISPLAY();
    BuildOutputFixture out;
    TEDITORTAB tab;
    tab.SERIAL = 77;
    SUBBUILDOUTPUTAPPENDROW(1, "Untitled", 4, "error 1: x", "", false, 77);
    SUBBUILDOUTPUTAPPENDROW(2, "Untitled", 4, "warning 2: y", "", false, 78);
    intptr_t kind = 0;
    EXPECT_EQ(FNBUILDGETDIAGNOSTICFORLOCATION("", &tab, 4, kind), "error 1: x");
    EXPECT_EQ(kind, 1);
    // The same tab object with another serial now matches the second row, which shows that the
    // number and not the pointer is compared.
    tab.SERIAL = 78;
    EXPECT_EQ(FNBUILDGETDIAGNOSTICFORLOCATION("", &tab, 4, kind), "warning 2: y");
    EXPECT_EQ(kind, 2);

    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(G_TIDE.BUILDOUTPUTSTORE));
    g_object_ref_sink(view);
    G_TIDE.BUILDOUTPUTVIEW = view;
    // A zeroed event with the type, key and modifiers set is passed straight to the handler, so no
    // window or focus is needed.
    GdkEventKey key{};
    key.type = GDK_KEY_PRESS;
    key.keyval = GDK_KEY_x;
    key.state = GDK_CONTROL_MASK;
    // FALSE lets GTK go on handling the key; other Ctrl combinations are not swallowed.
    EXPECT_FALSE(CBONBUILDOUTPUTKEYPRESS(view, &key, nullptr));
    key.keyval = GDK_KEY_c;
    key.state = GDK_CONTROL_MASK | GDK_MOD2_MASK;  // Num Lock does not matter
    EXPECT_TRUE(CBONBUILDOUTPUTKEYPRESS(view, &key, nullptr));
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    // No row is selected, so Ctrl+C takes them all.
    EXPECT_STREQ(text, "Untitled(4): error 1: x\nUntitled(4): warning 2: y");
    g_free(text);
    G_TIDE.BUILDOUTPUTVIEW = nullptr;
    g_object_unref(view);
}
