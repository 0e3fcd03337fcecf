// Run parameters handed to GDB, and the settings part of debugger.ini.
#include <cstdlib>

#include "dbg_test_env.h"
#include "debugger/dbg_core.h"
#include "project/project_core.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

// Entries are compared whole, ignoring letter case and the kind of slash, and the spelling already
// in the list stays. A trailing slash makes a different entry, so /opt/lib/ is added beside
// /opt/lib.
TEST(RunParameters, FoldersAreAddedOnce) {
    struct Case {
        std::string list, part, want;
    } cases[] = {
        {"", "  /opt/lib ", "/opt/lib"},
        {"/opt/lib", "/OPT/LIB", "/opt/lib"},
        {"/opt/lib", "/opt/lib/", "/opt/lib:/opt/lib/"},
        {"/Opt/Lib", "/opt/lib", "/Opt/Lib"},
        {"/a:/opt/lib2", "/opt/lib", "/a:/opt/lib2:/opt/lib"},  // a prefix of an entry is not that entry
        {"C:\\x", "c:/x", "C:\\x"},
        {"/a", "   ", "/a"},
    };
    for (const auto& c : cases) {
        std::string list = c.list;
        SUBDBGAPPENDUNIQUERUNPATHPART(list, c.part, ":");
        EXPECT_EQ(list, c.want) << c.list << " + " << c.part;
    }
}

// Each stage begins with DbgReset, so the echoed commands compared afterwards belong to one call
// alone. Comparing whole vectors also fixes their order and rules out extra commands.
TEST(RunParameters, CommandsFollowTheTargetAndTheSettings) {
    REQUIRE_DISPLAY();
    DbgReset();
    const char* path_env = getenv("PATH");
    // The expected commands end with the values this test process inherited. An empty or unset
    // variable must add no colon.
    std::string inherited_path = path_env ? path_env : "";
    const char* lib_env = getenv("LD_LIBRARY_PATH");
    std::string inherited_lib = lib_env && *lib_env ? std::string(":") + lib_env : "";
    // Both separators split the list and the repeated folder is dropped, which gives libs:/opt/x.
    G_TIDE.EXTRARUNPATH = "libs;/opt/x:/opt/x";
    G_TDBG.EXEPATH = "/home/u/my \"dir\"/a.out";
    // Only the outer blanks go. The quotes and the double space inside reach GDB unchanged.
    G_TDBG.EXEARGS = "  -v  'two words' ";
    SUBDBGAPPLYRUNPARAMETERSTOGDB();
    // The shell stays on: it turns the arguments into the words the user wrote.
    std::vector<std::string> want = {"-gdb-set environment PATH libs:/opt/x" +
                                         (inherited_path.empty() ? "" : ":" + inherited_path),
                                     "-gdb-set environment LD_LIBRARY_PATH libs:/opt/x" + inherited_lib,
                                     R"(-environment-cd "/home/u/my \"dir\"")", "-exec-arguments -v  'two words'"};
    EXPECT_EQ(DbgEchoedCommands(), want);

    DbgReset();
    G_TIDE.EXTRARUNPATH.clear();
    // A program directly under the root folder gets no -environment-cd, while -exec-arguments is
    // sent even with nothing to pass.
    G_TDBG.EXEPATH = "/prog";
    SUBDBGAPPLYRUNPARAMETERSTOGDB();
    EXPECT_EQ(DbgEchoedCommands(), (std::vector<std::string>{"-exec-arguments"}));

    DbgReset();
    G_TDBG.EXEPATH = "/prog";
    // A working folder that is set is trimmed and sent as the folder to run in.
    G_TDBG.WORKDIR = " /work/dir ";
    SUBDBGAPPLYRUNPARAMETERSTOGDB();
    EXPECT_EQ(DbgEchoedCommands(), (std::vector<std::string>{"-environment-cd \"/work/dir\"", "-exec-arguments"}));

    DbgReset();
    SUBDBGAPPLYRUNPARAMETERSTOGDB();  // no target: nothing
    EXPECT_TRUE(DbgEchoedCommands().empty());
}

TEST(DebuggerSettings, SettingsSurviveASaveAndLoad) {
    REQUIRE_DISPLAY();
    DbgReset();
    const std::string file = FNDBGGETAPPCONFIGFILEPATH();
    EXPECT_EQ(file, TestHome() + "/.Zunvar/debugger.ini");
    G_TDBG.GDBPATH = "/usr/local/bin/gdb";
    G_TDBG.TERMINAL = "xterm";
    G_TDBG.RAWMILOG = true;
    G_TDBG.HIDEDOLLARVARS = false;
    G_TDBG.DECODEFBSTRINGS = true;
    G_TDBG.DISASMH1POS = 500;
    G_TDBG.DISASMH2POS = 90;
    SUBDBGSAVEAPPCONFIG();
    EXPECT_EQ(ReadFile(file),
              "[Settings]\ngdb_path=/usr/local/bin/gdb\nterminal=xterm\nraw_mi_log=1\nhide_dollar_vars=0\n"
              "decode_fb_strings=1\ndisasm_h1_pos=500\ndisasm_h2_pos=90\n\n");
    // Changed after the save, so these two can only get their old values back from the file.
    G_TDBG.GDBPATH.clear();
    G_TDBG.RAWMILOG = false;
    SUBDBGLOADAPPCONFIG();
    EXPECT_EQ(G_TDBG.GDBPATH, "/usr/local/bin/gdb");
    EXPECT_TRUE(G_TDBG.RAWMILOG);
    EXPECT_FALSE(G_TDBG.HIDEDOLLARVARS);
    EXPECT_EQ(G_TDBG.DISASMH1POS, 500);
    EXPECT_EQ(G_TDBG.DISASMH2POS, 90);

    // The section and key names match in any letter case, and blanks and CRLF ends are tolerated.
    // The word yes does not switch raw_mi_log on, 99 is refused for disasm_h1_pos and gives 460,
    // and terminal under [Other] is ignored. The absent hide_dollar_vars turns from false back to
    // true.
    WriteFile(file,
              "; comment\r\n[SETTINGS]\r\n RAW_MI_LOG = yes \r\ngdb_path=C:\\gdb\\gdb.exe\r\ndisasm_h1_pos=99\r\n"
              "disasm_h2_pos=80\r\n=x\r\n[Other]\r\nterminal=konsole\r\n");
    G_TDBG.TERMINAL = "xterm";
    SUBDBGLOADAPPCONFIG();
    EXPECT_FALSE(G_TDBG.RAWMILOG);
    EXPECT_EQ(G_TDBG.GDBPATH, "C:/gdb/gdb.exe");
    EXPECT_EQ(G_TDBG.DISASMH1POS, 460);
    EXPECT_EQ(G_TDBG.DISASMH2POS, 80);
    EXPECT_EQ(G_TDBG.TERMINAL, "xterm");
    EXPECT_TRUE(G_TDBG.HIDEDOLLARVARS);
    G_TDBG.GDBPATH.clear();
    G_TDBG.TERMINAL.clear();

    // Shut-down writes the file each time and finds no GDB to end.
    for (int i = 0; i < 2; ++i) {
        // The file is removed before each round, so finding it afterwards proves that this very
        // shut-down wrote it.
        ASSERT_TRUE(FNFSREMOVEFILE(file));
        SUBDBGSHUTDOWN();
        EXPECT_TRUE(FileExists(file));
        EXPECT_EQ(G_TDBG.GDBPID, -1);
    }
}
