// Locals, a watch, the call stack and registers on real GDB with a fixture laid out as FreeBASIC's C output.
#include <algorithm>

#include "dbg_test_env.h"
#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "debugger/gui_debug.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

// Runs small compiled programs under a live GDB and compares what the debugger's tree stores hold
// at known source lines with the values the program has there. The target is driven through the
// same widget callbacks the window uses. GDB's answers come in through the main loop, so a step is
// followed by a PumpUntil on the state it should lead to; reading at once would show the previous
// stop. Commands are checked by their exact text in the echo, which relies on RAWMILOG being on.
// The tests share the global G_TDBG, so the fixture resets it before and after each one.
bool Paused() { return G_TDBG.TARGETSTATE == 2 && !G_TDBG.ISRUNNING; }

std::string Cell(GtkTreeStore* store, const std::string& var_object, int column) {
    return DbgVarCell(store, var_object, column);
}

std::string FirstName(GtkTreeStore* store) {
    GtkTreeIter it;
    if (!gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store), &it)) return "<none>";
    gchar* s = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(store), &it, VARCOL_NAME, &s, -1);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// Compares whole commands, so a command that merely contains c is not counted.
int Count(const std::vector<std::string>& cmds, const std::string& c) { return std::count(cmds.begin(), cmds.end(), c); }

class InspectSession : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        if (!DbgHasGdb()) GTEST_SKIP() << "no gdb";
        DbgReset();
        G_TDBG.RAWMILOG = true;
        // TearDown turns both off again, so they do not carry over into tests that run later in
        // the same process.
        G_TDBG.HIDEDOLLARVARS = G_TDBG.DECODEFBSTRINGS = true;
        dir = MakeTempDir("zunvar-inspect");
    }
    // Also runs after SetUp has skipped: without a display nothing may be touched, and without GDB
    // dir is still empty, so there is no tree to remove.
    void TearDown() override {
        if (!TestHasDisplay()) return;
        G_TDBG.HIDEDOLLARVARS = G_TDBG.DECODEFBSTRINGS = false;
        DbgReset();
        if (!dir.empty()) RemoveTree(dir);
    }
    // Waiting for the line as well as the pause matters, because the old pause can still be in
    // force just after the callback. For the same reason line must differ from the current one, or
    // the wait would end before the step has happened.
    void Step(void (*cb)(GtkWidget*, gpointer), int line) {
        cb(nullptr, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Paused() && G_TDBG.EXECLINE == line; }, std::chrono::seconds(10)))
            << "line " << line << "\n" << DbgLogText();
    }
};

}  // namespace

TEST_F(InspectSession, LocalsAndWatchesAfterStops) {
    std::string exe = DbgBuildFixture(DbgFixture("locals.c"), dir, "locals");
    ASSERT_FALSE(exe.empty());
    SUBDBGLOADTARGETEXECUTABLE(exe, true);
    ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 19; }, std::chrono::seconds(20))) << DbgLogText();
    // The stop is known before its locals are, so the placeholder row needs a wait of its own.
    ASSERT_TRUE(PumpUntil([] { return FirstName(G_TDBG.INSPECTSTORE) == "(no local variables)"; },
                          std::chrono::seconds(10)))
        << FirstName(G_TDBG.INSPECTSTORE);

    // The order of these calls fixes the indexes used below: WATCHES[0] is i, [1] the array
    // element, [2] a name that does not exist and [3] text whose quote and newline must be
    // escaped. None of the locals exists yet at this stop.
    SUBDBGADDWATCHEXPRESSION("i");
    SUBDBGADDWATCHEXPRESSION("arr(1)");
    SUBDBGADDWATCHEXPRESSION("nosuch");
    SUBDBGADDWATCHEXPRESSION("g + \"\n1");
    // The row of a watch is found by its ID and not by its index: ID 5 would give "v_watch_5".
    const std::string wi = "v_watch_" + std::to_string(G_TDBG.WATCHES[0].ID);
    const std::string warr = "v_watch_" + std::to_string(G_TDBG.WATCHES[1].ID);
    const std::string wno = "v_watch_" + std::to_string(G_TDBG.WATCHES[2].ID);

    Step(CBDBGONSTEPCLICKED, 9);
    for (int line : {10, 11, 12, 13, 14}) Step(CBDBGONNEXTCLICKED, line);
    // The cells of one stop are filled by separate answers, so three of them are polled together
    // before the remaining ones are read without a wait.
    auto settled = [&] {
        return Cell(G_TDBG.INSPECTSTORE, "v_root_S$1", VARCOL_VALUE).find("Hello") != std::string::npos &&
               Cell(G_TDBG.WATCHSTORE, wi, VARCOL_VALUE) == "1" &&
               Cell(G_TDBG.WATCHSTORE, wno, VARCOL_VALUE) == "<not found / out of scope>";
    };
    ASSERT_TRUE(PumpUntil(settled, std::chrono::seconds(10))) << DbgLogText();
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_I$1", VARCOL_VALUE), "1");
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_I$1", VARCOL_TYPE), "int");
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_Z$1", VARCOL_VALUE), "\"Hi\"");
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_W$1", VARCOL_VALUE), "\"Hi\"");
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_TMP$2$1", VARCOL_VALUE), "<no row>");
    EXPECT_EQ(Cell(G_TDBG.WATCHSTORE, warr, VARCOL_VALUE), "20");
    // BASIC's arr(1) has become upper case, with the array's data member and square brackets, and
    // the plain local i has become I$1.
    EXPECT_EQ(G_TDBG.WATCHES[1].GDBEXPR, "ARR$.DATA[1]") << DbgLogText();
    EXPECT_EQ(G_TDBG.WATCHES[0].GDBEXPR, "I$1");
    auto cmds = DbgEchoedCommands();
    // Stepping within MAIN updated the kept objects instead of creating them again.
    EXPECT_EQ(Count(cmds, "-var-create \"v_root_I$1\" * \"I$1\""), 1);
    EXPECT_GE(Count(cmds, "-var-update --all-values *"), 4);
    // MI takes one command per line, so a raw newline inside an expression would end the command
    // early and GDB would read the rest as another one.
    for (const auto& c : cmds) EXPECT_EQ(c.find('\n'), std::string::npos);
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "99103-var-create \"v_watch_" +
                                                        std::to_string(G_TDBG.WATCHES[3].ID) + "\" * \"G + \\\"\\n1$\""),
              cmds.end());

    // Into TWICE: a rebuild and three frames; rip in hex and decimal.
    Step(CBDBGONSTEPCLICKED, 5);
    ASSERT_TRUE(PumpUntil([] { return Cell(G_TDBG.INSPECTSTORE, "v_root_N$1", VARCOL_VALUE) == "1" &&
                                      gtk_tree_model_iter_n_children(GTK_TREE_MODEL(G_TDBG.STACKSTORE), nullptr) == 3; },
                          std::chrono::seconds(10)))
        << DbgLogText();
    // I$1 belongs to MAIN, so its row must be gone once the locals are those of TWICE.
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_I$1", VARCOL_VALUE), "<no row>");
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.REGVALUESSEEN; }, std::chrono::seconds(10)));
    GtkTreeModel* regs = GTK_TREE_MODEL(G_TDBG.REGSSTORE);
    GtkTreeIter it;
    bool found = false;
    for (bool ok = gtk_tree_model_get_iter_first(regs, &it); ok && !found; ok = gtk_tree_model_iter_next(regs, &it)) {
        gchar *name = nullptr, *hex = nullptr, *dec = nullptr;
        gtk_tree_model_get(regs, &it, 0, &name, 1, &hex, 2, &dec, -1);
        if (g_strcmp0(name, "rip") == 0) {
            found = true;
            // Parses the hex cell and compares it as decimal text: 0x401136 must stand beside
            // 4198710.
            EXPECT_EQ(std::to_string(g_ascii_strtoull(hex, nullptr, 16)), dec) << hex;
        }
        g_free(name), g_free(hex), g_free(dec);
    }
    EXPECT_TRUE(found);

    // Resting on g asks GDB for G$; on the local n nothing reaches GDB.
    GtkWidget* sci = DbgUi().EDITOR;
    // Scintilla ignores SCI_SETTEXT in a read-only document, so the flag is lifted for the new
    // text and then put back as it was.
    bool was_readonly = scintilla_send_message(SCINTILLA(sci), SCI_GETREADONLY, 0, 0);
    scintilla_send_message(SCINTILLA(sci), SCI_SETREADONLY, 0, 0);
    scintilla_send_message(SCINTILLA(sci), SCI_SETTEXT, 0, (sptr_t) "x = g + n\n");
    scintilla_send_message(SCINTILLA(sci), SCI_SETREADONLY, was_readonly, 0);
    auto hover_requests = [] {
        int n = 0;
        for (const auto& c : DbgEchoedCommands()) n += c.rfind("9902", 0) == 0;
        return n;
    };
    // In "x = g + n" position 4 is g and position 8 is n. The local goes first, so that a count of
    // 0 is not blurred by the request for g.
    SUBDBGONEDITORDWELLSTART(sci, 8);
    EXPECT_EQ(hover_requests(), 0);
    SUBDBGONEDITORDWELLSTART(sci, 4);
    // The cache is keyed by the name without its suffix, although the request sent to GDB is for
    // G$.
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.HOVERCACHEEXPR == "G"; }, std::chrono::seconds(10))) << DbgLogText();
    EXPECT_EQ(G_TDBG.HOVERCACHERESULT, "9");
    cmds = DbgEchoedCommands();
    EXPECT_EQ(Count(cmds, "9902-data-evaluate-expression \"G$\""), 1);
    EXPECT_EQ(hover_requests(), 1);

    // A restart greys every watch.
    CBDBGONSTARTRESTARTCLICKED(nullptr, nullptr);
    // Read without pumping the main loop: the callback itself must have greyed and emptied the
    // row.
    EXPECT_EQ(Cell(G_TDBG.WATCHSTORE, wi, VARCOL_FOREGROUND), "#888888");
    EXPECT_EQ(Cell(G_TDBG.WATCHSTORE, wi, VARCOL_VALUE), "");
    ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 19; }, std::chrono::seconds(20))) << DbgLogText();
    CBDBGONSTOPCLICKED(nullptr, nullptr);
    EXPECT_TRUE(PumpUntil([] { return DbgChildPids().empty(); }, std::chrono::seconds(5)));
}

TEST_F(InspectSession, WatchesShowEachStopsValuesAndBindAgainAfterRestart) {
    std::string exe = DbgBuildFixture(DbgFixture("watches.c"), dir, "watches");
    ASSERT_FALSE(exe.empty());
    const std::string source = FNEXTRACTDIR(DbgFixture("watches.c")) + "/prog.bas";
    ASSERT_TRUE(WriteFile(FNDBGGETAPPCONFIGFILEPATH(),
                          "[Project_0]\nexe=" + exe + "\nbp=" + source + "|3|1|0|\nwatch=s\nwatch=a(1)\n"));
    // The settings are read before the target is loaded; the watches used below come from the
    // project entry for this exe and are never added by hand.
    SUBDBGLOADAPPCONFIG();
    SUBDBGLOADTARGETEXECUTABLE(exe, true);
    ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 10; }, std::chrono::seconds(20))) << DbgLogText();
    // Taken once, before the loop, so the second run also checks that the watches keep their IDs
    // through a restart.
    const std::string ws = "v_watch_" + std::to_string(G_TDBG.WATCHES[0].ID);
    const std::string wa = "v_watch_" + std::to_string(G_TDBG.WATCHES[1].ID);
    for (int run = 0; run < 2; ++run) {
        // The first stop in MAIN binds the local array's watch, also after a restart.
        CBDBGONPAUSECONTCLICKED(nullptr, nullptr);
        ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 3; }, std::chrono::seconds(20)))
            << DbgLogText();
        ASSERT_TRUE(PumpUntil([&] { return Cell(G_TDBG.WATCHSTORE, wa, VARCOL_VALUE) == "2"; },
                              std::chrono::seconds(10)))
            << "run " << run << ": " << Cell(G_TDBG.WATCHSTORE, wa, VARCOL_VALUE) << "\n" << DbgLogText();
        EXPECT_EQ(G_TDBG.WATCHES[1].GDBEXPR, "A$1[1]");
        // The STRING watch shows what Locals shows, at every stop.
        struct Stop {
            int line;
            const char* text;
        } stops[] = {{4, "0x0"}, {5, "\"Hi\""}, {6, "\"Hello\""}};
        for (const Stop& s : stops) {
            Step(CBDBGONNEXTCLICKED, s.line);
            // Each stop has a text of its own, so values left from the previous stop cannot pass.
            // The watch must equal the whole Locals cell and not just contain the text.
            auto same = [&] {
                std::string local = Cell(G_TDBG.INSPECTSTORE, "v_root_S$1", VARCOL_VALUE);
                return local.find(s.text) != std::string::npos && Cell(G_TDBG.WATCHSTORE, ws, VARCOL_VALUE) == local;
            };
            ASSERT_TRUE(PumpUntil(same, std::chrono::seconds(10)))
                << "line " << s.line << ": locals " << Cell(G_TDBG.INSPECTSTORE, "v_root_S$1", VARCOL_VALUE)
                << ", watch " << Cell(G_TDBG.WATCHSTORE, ws, VARCOL_VALUE) << "\n" << DbgLogText();
        }
        CBDBGONSTARTRESTARTCLICKED(nullptr, nullptr);
        ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 10; }, std::chrono::seconds(20)))
            << DbgLogText();
    }
}
