/*
 * Drives the project properties dialog, its configuration frame and its folder list through real
 * GTK widgets, then checks where results land: the globals G_TIDE and G_TDBG, the project file on
 * disk and the log. The dialog tests hand a callback to a DialogAnswerer before they open the
 * dialog, and the callback finds an entry by the text it shows, which is why the project file is
 * filled with distinct marker words. The configuration and folder tests skip the dialog and pass
 * one context struct through the builder and the handlers.
 */
#include <unistd.h>

#include "debugger/dbg_core.h"
#include "project/gui_project_props.h"
#include "project_gui_fixture.h"

namespace {
// Depth-first search for an entry whose text equals the wanted text exactly; null when there is
// none. The first match wins, so a text must occur only once among the entries for the right one
// to be found.
GtkWidget* entry_with_text(GtkWidget* w, const std::string& text) {
    if (GTK_IS_ENTRY(w) && text == gtk_entry_get_text(GTK_ENTRY(w))) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GtkWidget* found = nullptr;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* l = kids; l && !found; l = l->next) found = entry_with_text(GTK_WIDGET(l->data), text);
    // GTK hands over the list but not the widgets in it, so only the list is freed. The result
    // stays owned by its container.
    g_list_free(kids);
    return found;
}

// On a miss ASSERT_NE leaves only this helper, not the callback that called it. The callback
// therefore goes on and still answers the dialog instead of leaving it open.
void set(GtkWidget* dialog, const std::string& old_text, const std::string& new_text) {
    GtkWidget* e = entry_with_text(dialog, old_text);
    ASSERT_NE(e, nullptr) << old_text;
    gtk_entry_set_text(GTK_ENTRY(e), new_text.c_str());
}

// Cuts from the header to the next blank line, without the final newline. With no blank line after
// it, b is npos and substr takes the rest of the file; with no header the result is empty.
std::string project_section(const std::string& fbp) {
    std::string t = ReadFile(fbp);
    size_t a = t.find("[Project]\n"), b = t.find("\n\n", a);
    return a == std::string::npos ? "" : t.substr(a, b - a);
}
}  // namespace

class ProjectPropsTest : public ProjectGuiTest {
protected:
    std::string fbp;
    void SetUp() override {
        ProjectGuiTest::SetUp();
        if (IsSkipped()) return;
        // Release is active though it is listed second, configurations are switched off, and
        // BuildMode and TargetType are left out, so a save has to supply them.
        fbp = file("props.fbp",
                   "; Zunvar Project File v1\n[Project]\nName=old\nOutputName=OUT_MARK\nEncoding=windows-1252\n"
                   "CompilerFlags=CF_MARK\nLinkerFlags=LF_MARK\nRunArgs=ARGS_MARK\nRunWorkDir=WD_MARK\n"
                   "RunEnvPath=ENV_MARK\nUseBuildConfigs=0\nActiveConfig=Release\n[Config:Debug]\nOutputDir=Bin/Debug\n"
                   "[Config:Release]\nOutputDir=Bin/Release\nCompilerFlags=-O 2\n[Main]\nMainFile=\n");
        SUBOPENPROJECTBYPATH(fbp);
        // Known values show whether the dialog wrote them: the save test expects new ones, the
        // cancel test expects these.
        G_TDBG.EXEARGS = "before";
        G_TDBG.WORKDIR = "/before";
    }
};

// Three dialogs run on the same open project, and each builds on the state the one before left
// behind.
TEST_F(ProjectPropsTest, SaveStoresEveryFieldInOrder) {
    ASSERT_TRUE(G_TIDE.PROJLOADED);
    std::string shown_encoding;
    DialogAnswerer a({[&](GtkWidget* d) {
        set(d, "old", "  new name  ");
        set(d, "OUT_MARK", " bin ");
        set(d, "CF_MARK", " -g ");
        set(d, "LF_MARK", "");
        set(d, "ARGS_MARK", " --fast ");
        set(d, "WD_MARK", "bin\\out ");
        set(d, "ENV_MARK", "libs\\bin");
        GtkWidget* check = FindChild(d, GTK_TYPE_CHECK_BUTTON);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);  // shows the configuration frame
        set(d, "Bin/Release", "Out\\Rel ");  // the active configuration's entry
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    }});
    SUBDIALOGPROJECTPROPERTIES();
    ASSERT_EQ(a.answered(), 1u);
    // Outer blanks are cut, backslashes become slashes ("bin\out " is stored as bin/out), and an
    // emptied field keeps its key with no value. The two keys missing from the input are written
    // as 0.
    EXPECT_EQ(project_section(fbp),
              "[Project]\nName=new name\nBuildMode=0\nTargetType=0\nOutputName=bin\nEncoding=Windows-1252\n"
              "CompilerFlags=-g\nLinkerFlags=\nRunArgs=--fast\nRunWorkDir=bin/out\nRunEnvPath=libs/bin\n"
              "UseBuildConfigs=1\nActiveConfig=Release");
    // Only the output folder was edited, so the flags of this configuration must survive, and the
    // missing ObjDir is written empty.
    EXPECT_NE(ReadFile(fbp).find("[Config:Release]\nOutputDir=Out/Rel\nObjDir=\nCompilerFlags=-O 2\n"),
              std::string::npos);
    EXPECT_EQ(G_TDBG.EXEARGS, "--fast");
    // The file keeps the relative folder, while the debugger gets it joined to the project folder.
    EXPECT_EQ(G_TDBG.WORKDIR, dir + "/bin/out");
    EXPECT_NE(log().find("Project properties saved.\n"), std::string::npos);
    EXPECT_GE(G_TIDE.PROJPROPSDLGWIDTH, 360);

    // An emptied name keeps the old one; an encoding not listed is stored as UTF-8.
    G_TIDE.PROJENCODING = "UTF-16BE";
    DialogAnswerer b({[&](GtkWidget* d) {
        set(d, "new name", "");
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    }});
    SUBDIALOGPROJECTPROPERTIES();
    EXPECT_EQ(G_TIDE.PROJNAME, "new name");
    EXPECT_EQ(G_TIDE.PROJENCODING, "UTF-8");

    // A project file that cannot be written is reported, not called saved.
    auto saved_lines = [&] {
        size_t n = 0;
        // Stepping one past each match keeps find from returning the same line again.
        for (size_t at = 0; (at = log().find("Project properties saved.", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    size_t before = saved_lines();
    // The file must go first, since a folder cannot be made under a name that is taken. A folder
    // in its place makes the write fail whatever the user's permissions are.
    unlink(fbp.c_str());
    FNFSMAKEDIRRECURSIVE(fbp);  // a folder where the project file was
    DialogAnswerer c({[&](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT); }});
    SUBDIALOGPROJECTPROPERTIES();
    EXPECT_NE(log().find("Error saving file: " + fbp + "\n"), std::string::npos);
    EXPECT_EQ(saved_lines(), before);
}

TEST_F(ProjectPropsTest, CancelChangesNothingButTheRememberedSize) {
    std::string before = ReadFile(fbp);
    // Starting from zero proves that the cancelled dialog itself stored the width.
    G_TIDE.PROJPROPSDLGWIDTH = 0;
    DialogAnswerer a({[&](GtkWidget* d) {
        set(d, "old", "other");
        set(d, "ARGS_MARK", "x");
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
    }});
    SUBDIALOGPROJECTPROPERTIES();
    ASSERT_EQ(a.answered(), 1u);
    EXPECT_EQ(ReadFile(fbp), before);
    EXPECT_EQ(G_TIDE.PROJNAME, "old");
    EXPECT_EQ(G_TDBG.EXEARGS, "before");
    EXPECT_EQ(G_TDBG.WORKDIR, "/before");
    EXPECT_GE(G_TIDE.PROJPROPSDLGWIDTH, 360);
    // With the project cleared, the call logs its refusal and opens no dialog, so no answer is
    // prepared for it.
    SUBPROJECTCLEAR();
    SUBDIALOGPROJECTPROPERTIES();
    EXPECT_NE(log().find("No active project to configure.\n"), std::string::npos);
}

// The entries show only the active configuration; the others live in ctx.CONFIGS, with COUNT and
// ACTIVE kept in step by every add, switch and delete.
TEST_F(ProjectPropsTest, ConfigurationEditor) {
    TPROJCFGDLGCTX ctx;
    // The frame sits in no window, so the test takes over its floating reference and drops it at
    // the end, after destroying the widget.
    GtkWidget* frame = GTK_WIDGET(g_object_ref_sink(FNBUILDPROJCFGFRAME(&ctx)));
    SUBPROJCFGFILLFROMPROJECT(&ctx);
    ASSERT_EQ(ctx.COUNT, 2);
    EXPECT_EQ(ctx.ACTIVE, 1);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(ctx.OUTPUTDIRENTRY)), "Bin/Release");

    // Adding copies the flags as typed; names are unique without regard to case.
    gtk_entry_set_text(GTK_ENTRY(ctx.COMPILERFLAGSENTRY), "-O 3 ");
    SUBPROJCFGSAVECURRENTFIELDS(&ctx);
    // The first name collides with Debug, the second is empty once trimmed. The next add lands at
    // index 2, so neither took a slot.
    EXPECT_FALSE(FNPROJCFGADDNAMED(&ctx, "debug"));
    EXPECT_FALSE(FNPROJCFGADDNAMED(&ctx, "  "));
    ASSERT_TRUE(FNPROJCFGADDNAMED(&ctx, " Win64_Release "));
    EXPECT_EQ(ctx.ACTIVE, 2);
    EXPECT_EQ(ctx.CONFIGS[2].OUTPUTDIR, "Bin/Win64_Release");
    EXPECT_EQ(ctx.CONFIGS[2].OBJDIR, "Obj/Win64_Release");
    EXPECT_EQ(ctx.CONFIGS[2].COMPILERFLAGS, "-O 3");
    EXPECT_STREQ(gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(ctx.CONFIGCOMBO)), "Win64_Release");

    // Switching stores the entries of the configuration left.
    gtk_entry_set_text(GTK_ENTRY(ctx.OUTPUTDIRENTRY), "out\\w64 ");
    // Setting the combo box from code runs the switch as a user's choice would. The old entries
    // have to be stored before those of index 0 are loaded over them.
    gtk_combo_box_set_active(GTK_COMBO_BOX(ctx.CONFIGCOMBO), 0);
    EXPECT_EQ(ctx.ACTIVE, 0);
    EXPECT_EQ(ctx.CONFIGS[2].OUTPUTDIR, "out/w64");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(ctx.OUTPUTDIRENTRY)), "Bin/Debug");

    // Deleting the first makes the former second active, deleting the last the new last.
    CBONPROJCFGDELCLICKED(nullptr, &ctx);
    EXPECT_EQ(ctx.COUNT, 2);
    EXPECT_EQ(ctx.CONFIGS[ctx.ACTIVE].NAME, "Release");
    gtk_combo_box_set_active(GTK_COMBO_BOX(ctx.CONFIGCOMBO), 1);
    CBONPROJCFGDELCLICKED(nullptr, &ctx);
    EXPECT_EQ(ctx.COUNT, 1);
    EXPECT_EQ(ctx.ACTIVE, 0);
    EXPECT_FALSE(gtk_widget_get_sensitive(ctx.DELETEBUTTON));
    // Calling the handler directly gets past the disabled button, and the last configuration must
    // stay even so.
    CBONPROJCFGDELCLICKED(nullptr, &ctx);
    EXPECT_EQ(ctx.COUNT, 1);

    // The counter makes each name new, and the loop ends only when the capacity is reached.
    for (int i = 0; ctx.COUNT < PROJECT_CONFIG_CAPACITY; ++i) FNPROJCFGADDNAMED(&ctx, "c" + std::to_string(i));
    EXPECT_FALSE(gtk_widget_get_sensitive(ctx.ADDBUTTON));
    EXPECT_FALSE(FNPROJCFGADDNAMED(&ctx, "one_more"));
    CBONPROJCFGADDCLICKED(GTK_BUTTON(ctx.ADDBUTTON), &ctx);  // ignored: no name dialog
    EXPECT_EQ(ctx.COUNT, PROJECT_CONFIG_CAPACITY);
    gtk_widget_destroy(frame);
    g_object_unref(frame);
}

// The cases run on one list, so each count is the total after that add and depends on the cases
// before it.
TEST_F(ProjectPropsTest, FolderLists) {
    TPROJDIRLISTCTX list;
    GtkWidget* box = GTK_WIDGET(g_object_ref_sink(FNBUILDPROJDIRLIST(&list, {}, false)));
    EXPECT_FALSE(gtk_widget_get_sensitive(list.REMOVEBUTTON));
    // A null last skips the check of the stored text. The folder inc/sys is stored relative to the
    // project and loses its slash, so giving it again without the slash is a duplicate and the
    // count stays 2. The root C:/ keeps its slash, and a blank name adds nothing.
    struct Case {
        std::string folder;
        int64_t count;
        const char* last;
    } cases[] = {
        {dir, 1, nullptr},  // the project folder itself stays absolute
        {dir + "/inc/sys/", 2, "inc/sys"},
        {dir + "/inc/sys", 2, nullptr},
        {"C:/", 3, "C:/"},
        {"/opt/x/lib//", 4, "/opt/x/lib"},
        {"   ", 4, nullptr},
    };
    for (const Case& c : cases) {
        SUBPROJINCCTXADD(&list, c.folder);
        EXPECT_EQ(list.COUNT, c.count) << c.folder;
        if (c.last) {
            EXPECT_EQ(list.DIRS.back(), c.last) << c.folder;
        }
    }
    EXPECT_EQ(list.DIRS[0], dir);
    // Row 1 is inc/sys, which the next call removes.
    SUBREFRESHPROJINCLISTBOX(&list, 1);
    CBONPROJINCREMOVECLICKED(nullptr, &list);
    EXPECT_EQ(list.DIRS, (std::vector<std::string>{dir, "C:/", "/opt/x/lib"}));
    GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(list.LISTBOX));
    ASSERT_NE(row, nullptr);
    // C:/ has moved up into the gap and is selected. The loop below never selects a row itself, so
    // it depends on each removal leaving one selected.
    EXPECT_EQ(gtk_list_box_row_get_index(row), 1);
    while (list.COUNT > 0) CBONPROJINCREMOVECLICKED(nullptr, &list);
    EXPECT_FALSE(gtk_widget_get_sensitive(list.REMOVEBUTTON));
    EXPECT_EQ(gtk_list_box_get_selected_row(GTK_LIST_BOX(list.LISTBOX)), nullptr);
    gtk_widget_destroy(box);
    g_object_unref(box);
}
