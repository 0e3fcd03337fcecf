// The header generator plug-in in-process: the module's tab, the header tab, undo and the clipboard.
#include "plugins/addon_fixture.h"
#include "plugins/point_module.h"

namespace {

// Runs the header generator's menu actions inside the editor and checks the tabs, log and
// clipboard they leave. An action works on the active tab, so the tests switch pages before a run
// and rely on the order in which tabs were opened. Mode 0 extracts, changing the module and
// filling a header tab; mode 1 only fills the header tab; mode 2 copies procedure names. Where a
// question is expected, its answer is set up before the run, because the dialog comes up while the
// action is running.
const std::string kModule = "#include \"fbgfx.bi\"\n" + kPointModule;
const std::string& kHeader = kPointHeader;

class DeclsplitAddon : public AddonTest {
protected:
    // True means the action was carried out, not that a header was made: a run that only logs a
    // refusal gives true as well. The outcome has to be read from the log and tabs.
    bool run(int mode) {
        return FNPLUGINSINVOKEMENUACTIONBYKEY("PLG:org.zunvar.tools.header_gen:" + std::to_string(mode));
    }
};

TEST_F(DeclsplitAddon, HeaderGoesToItsOwnTabNeverToASameNamedFileElsewhere) {
    ASSERT_TRUE(run(0));
    EXPECT_NE(log().find("[HeaderGen] No active editor tab.\n"), std::string::npos) << log();
    open_focused("empty.bas", "");
    ASSERT_TRUE(run(0));
    EXPECT_NE(log().find("[HeaderGen] Active file is empty.\n"), std::string::npos) << log();

    g_mkdir_with_parents((dir + "/a").c_str(), 0755);
    g_mkdir_with_parents((dir + "/b").c_str(), 0755);
    // Has the very name the generated header will get, but lies in another folder. Matching by
    // name alone would overwrite it.
    GtkWidget* other = open_focused("a/module.bi", "' another module's header\n");
    GtkWidget* module = open_focused("b/module.bas", kModule);
    int before = pages();
    ASSERT_TRUE(run(1));
    EXPECT_EQ(text_of(other), "' another module's header\n");
    EXPECT_EQ(text_of(module), kModule);
    ASSERT_EQ(pages(), before + 1);
    TEDITORTAB* header = tab(current());
    EXPECT_EQ(header->DISPLAYNAME, "module.bi");
    // The header is not written to disk: its tab carries the name but no path.
    EXPECT_EQ(header->FILEPATH, "");
    EXPECT_EQ(header->SYNTAXMODE, 0);
    EXPECT_EQ(text_of(header->SCIWIDGET), kHeader);
    EXPECT_NE(log().find("[HeaderGen] Generated header 'module.bi' (Ctrl+Z in .bas restores extracted definitions).\n"),
              std::string::npos);

    // Extracting: the untitled header tab is found again; one undo brings the module back.
    FNSCI(header->SCIWIDGET, SCI_SETTEXT, 0, (sptr_t) "stale");
    // The first run left the header tab active. The module is on page 2, after empty.bas and
    // a/module.bi.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), 2);
    ASSERT_EQ(FNGETACTIVEEDITORTAB()->SCIWIDGET, module);
    ASSERT_TRUE(run(0));
    EXPECT_EQ(pages(), before + 1);
    EXPECT_EQ(text_of(header->SCIWIDGET), kHeader);
    EXPECT_EQ(text_of(module),
              "#include \"fbgfx.bi\"\n#include Once \"module.bi\"\n\nPublic Sub Draw (p As Point)\n    Print p.x\nEnd Sub\n");
    // Adding the include and cutting the Type block must form one undo step; otherwise a single
    // undo would leave the module half changed.
    FNSCI(module, SCI_UNDO);
    EXPECT_EQ(text_of(module), kModule);
}

TEST_F(DeclsplitAddon, UntitledModuleAndProcedureNamesOnTheClipboard) {
    SUBADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled", "Sub A\r\nEnd Sub\r\nPublic Function B () As Long\r\nEnd Function\r\n");
    GtkWidget* module = FNGETACTIVEEDITORTAB()->SCIWIDGET;
    // A known text beforehand, so the names found later must come from this run.
    set_clipboard("before");
    ASSERT_TRUE(run(2));
    // GTK hands clipboard text back with its line ends as LF.
    EXPECT_EQ(clipboard_text(), "A\nB\n");
    EXPECT_NE(log().find("[HeaderGen] Copied procedure names to clipboard: 2\n"), std::string::npos) << log();

    ASSERT_TRUE(run(1));
    ASSERT_EQ(pages(), 2);
    // The title has no extension to replace, so .bi is added to it, and the guard comes from that
    // name. The header's lines end in CR LF like the module's.
    EXPECT_EQ(tab(1)->DISPLAYNAME, "Untitled.bi");
    EXPECT_EQ(text_of(tab(1)->SCIWIDGET),
              "#ifndef __UNTITLED_BI__\r\n#define __UNTITLED_BI__\r\n\r\nDeclare Sub A\r\n"
              "Declare Function B () As Long\r\n\r\n#endif\r\n");
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), 0);
    ASSERT_EQ(FNGETACTIVEEDITORTAB()->SCIWIDGET, module);
    // The module has no path to derive a header path from, so the second run finds the header tab
    // by its title and adds no third page.
    ASSERT_TRUE(run(1));
    EXPECT_EQ(pages(), 2);

    // Nothing declared: the clipboard stays as it was.
    SUBADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled", "Private Sub C\nEnd Sub\n");
    // The only procedure is private, so there are no names to copy and this text must survive.
    set_clipboard("kept");
    ASSERT_TRUE(run(2));
    EXPECT_EQ(clipboard_text(), "kept");
    EXPECT_NE(log().find("[HeaderGen] Copied procedure names to clipboard: 0\n"), std::string::npos) << log();
}

TEST_F(DeclsplitAddon, AHandWrittenHeaderIsReplacedOnlyWhenTheUserSaysSo) {
    const std::string mine = "' written by hand\nType Extra\n    a As Integer\nEnd Type\n";
    // Opened from the module's own folder, so its path is the one the header would have.
    GtkWidget* header = open_focused("module.bi", mine);
    GtkWidget* module = open_focused("module.bas", kModule);
    std::string question;
    {
        DialogAnswerer answers({[&](GtkWidget* d) {
            // The text is taken before the response, while the dialog still exists.
            question = DialogAnswerer::Text(d);
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_NO);
        }});
        ASSERT_TRUE(run(0));
        EXPECT_EQ(answers.answered(), 1u);
    }
    EXPECT_NE(question.find("'module.bi' already holds a header"), std::string::npos) << question;
    // No: the generated header goes to a new tab, the file's tab keeps its text.
    EXPECT_EQ(text_of(header), mine);
    // The refused tab is not even marked as changed.
    EXPECT_FALSE(tab(0)->MODIFIED);
    ASSERT_EQ(pages(), 3);
    EXPECT_EQ(tab(2)->FILEPATH, "");
    EXPECT_EQ(text_of(tab(2)->SCIWIDGET), kHeader);
    EXPECT_NE(text_of(module).find("#include Once \"module.bi\""), std::string::npos);

    // Puts the definitions back so that the second run has the same module to work on.
    FNSCI(module, SCI_UNDO);
    ASSERT_EQ(text_of(module), kModule);
    // Yes: the file's tab takes it, one undo there brings the hand-written text back, and the Log says so.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), 1);
    {
        DialogAnswerer answers({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); }});
        // The untitled module.bi from the first run is still open, yet the question and the new
        // text go to the tab that has the file's path.
        ASSERT_TRUE(run(1));
        EXPECT_EQ(answers.answered(), 1u);
    }
    EXPECT_EQ(text_of(header), kHeader);
    EXPECT_NE(log().find("[HeaderGen] Replaced the text of tab " + dir + "/module.bi (Ctrl+Z there restores it).\n"),
              std::string::npos)
        << log();
    FNSCI(header, SCI_UNDO);
    EXPECT_EQ(text_of(header), mine);
}

TEST_F(DeclsplitAddon, ExtractOnAReadOnlyModuleChangesNothingAndSaysSo) {
    GtkWidget* module = open_focused("module.bas", kModule);
    FNSCI(module, SCI_SETREADONLY, 1);
    int before = pages();
    // The read-only state has to be noticed before any header tab is made. Otherwise the
    // definitions would stand in both the header and the unchanged module.
    ASSERT_TRUE(run(0));
    EXPECT_EQ(text_of(module), kModule);
    EXPECT_EQ(pages(), before);
    EXPECT_NE(log().find("[HeaderGen] The active file is read-only; nothing changed.\n"), std::string::npos) << log();
    EXPECT_EQ(log().find("[HeaderGen] Generated header"), std::string::npos) << log();
}

}  // namespace
