// The Windows layer's pure part: command lines, batch bytes, pipe lines, wide text, folders, drives.
#include <gtest/gtest.h>

#include "platform/windows/win_portable.h"
#include "project/project_builder.h"

namespace {

// A word and the exact text it must have on a command line.
struct TQUOTECASE {
    const char* WORD;
    const char* QUOTED;
};

// Quotes are added only for blanks, tabs, quotes and empty words. Percent signs and operators stay
// as they are, because this line goes to the program directly and no command interpreter reads it.
TEST(WinCommandLine, WordsAreQuotedSoTheChildSplitsThemBack) {
    const TQUOTECASE cases[] = {
        {" ", "\" \""},
        {"", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"trail\\", "trail\\"},
        {"C:\\dir with space\\", "\"C:\\dir with space\\\\\""},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80",
         "\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80\""},
        {"%PATH%", "%PATH%"},
        {"&|^", "&|^"},
        {"x\\\\\"y z", "\"x\\\\\\\\\\\"y z\""},
        {"tab\there", "\"tab\there\""},
    };
    std::vector<std::string> all;
    for (const TQUOTECASE& c : cases) {
        EXPECT_EQ(FNWINQUOTEARG(c.WORD), c.QUOTED) << c.WORD;
        all.push_back(c.WORD);
    }
    // The splitter follows CommandLineToArgvW, so the joined line comes back word for word.
    std::vector<std::string> back;
    // All words go through one joined line, which also catches a word whose quoting spills over
    // into the next.
    ASSERT_TRUE(FNSPLITSHELLWORDS(FNWINJOINARGV(all), back));
    EXPECT_EQ(back, all);
}

TEST(WinCommandLine, OptionTextsSplitAsWindowsProgramsDo) {
    std::vector<std::string> words;
    // In a\\"b c" the two backslashes before the quote become one and the quote opens a group,
    // giving the single word a\b c. A bare pair of quotes yields an empty word instead of
    // vanishing.
    ASSERT_TRUE(FNSPLITSHELLWORDS("  -i C:\\inc -d NAME=a/b \"-x\" \"C:\\my dir\\out.exe\" a\\\\\"b c\" \"\"  ", words));
    EXPECT_EQ(words, (std::vector<std::string>{"-i", "C:\\inc", "-d", "NAME=a/b", "-x", "C:\\my dir\\out.exe", "a\\b c", ""}));
    // Emptied so that the check below sees only what this call adds.
    words.clear();
    ASSERT_TRUE(FNSPLITSHELLWORDS("", words));
    EXPECT_TRUE(words.empty());
    std::string error;
    // An open quote fails the split with a message instead of running to the end of the text.
    EXPECT_FALSE(FNSPLITSHELLWORDS("-d \"open", words, &error));
    EXPECT_FALSE(error.empty());
}

// One command is kept in two forms: ARGV, which is run, has backslashes, while TEXT, which is
// shown, keeps the slashes as typed and adds quotes where a word has blanks.
TEST(WinCommandLine, OnlyPathWordsTurnToBackslashesAndTheEchoKeepsSlashes) {
    TCOMMANDLINE cmd;
    SUBCMDADDWORD(cmd, "C:/src/my prog.bas");
    SUBCMDADDWORD(cmd, "-x");
    SUBCMDADDWORD(cmd, "C:/out/p.exe");
    EXPECT_EQ(cmd.ARGV, (std::vector<std::string>{"C:\\src\\my prog.bas", "-x", "C:\\out\\p.exe"}));
    // The echo quotes the program even when its path has no blanks, and leaves the rest of the
    // text untouched.
    EXPECT_EQ(FNWINCOMPILERECHO("C:/fbc/fbc.exe", cmd.TEXT + " -d NAME=a/b"),
              "\"C:/fbc/fbc.exe\" \"C:/src/my prog.bas\" -x C:/out/p.exe -d NAME=a/b");
}

// IN holds, in this order, the search path, the folder, the program and its arguments; ROWS is the
// exact batch text before the finishing step.
struct TBATCHCASE {
    const char* NAME;
    TWINBATCHINPUT IN;
    const char* ROWS;
};

// Outside quotes an operator gets a caret, inside quotes it stays bare because the interpreter
// would keep the caret there. Percent signs are doubled everywhere except in the batch's own
// %PATH%, which must still expand: C:\100% gives "PATH=C:\100%%;%PATH%".
TEST(WinBatch, RowsAreTheBatchTextWithPercentsDoubledAndOperatorsEscaped) {
    const TBATCHCASE cases[] = {
        {"no path, no arguments", {"", "C:\\w", "C:\\w\\p.exe", ""}, "@echo off\r\ncd /d \"C:\\w\"\r\n\"C:\\w\\p.exe\""},
        {"path and arguments",
         {"C:\\lib;D:\\bin", "C:\\w", "C:\\w\\p.exe", "-n 3 \"a b\""},
         "@echo off\r\nset \"PATH=C:\\lib;D:\\bin;%PATH%\"\r\ncd /d \"C:\\w\"\r\n\"C:\\w\\p.exe\" -n 3 \"a b\""},
        {"percent in folder, program and path",
         {"C:\\100%", "C:\\%TEMP%", "C:\\%TEMP%\\p.exe", "%PATH%"},
         "@echo off\r\nset \"PATH=C:\\100%%;%PATH%\"\r\ncd /d \"C:\\%%TEMP%%\"\r\n\"C:\\%%TEMP%%\\p.exe\" %%PATH%%"},
        {"operators in arguments",
         {"", "C:\\w", "C:\\w\\p.exe", "Q&A \"x|y\" a^b (c) <in >out"},
         "@echo off\r\ncd /d \"C:\\w\"\r\n\"C:\\w\\p.exe\" Q^&A \"x|y\" a^^b ^(c^) ^<in ^>out"},
    };
    for (const TBATCHCASE& c : cases) {
        std::string rows;
        ASSERT_TRUE(FNWINBATCHROWS(c.IN, rows)) << c.NAME;
        EXPECT_EQ(rows, c.ROWS) << c.NAME;
    }
    std::string rows;
    // A line break in the arguments would begin a new batch row and so a command of its own. No
    // escape exists for it, so building the rows fails, for CR LF as well as a lone LF.
    EXPECT_FALSE(FNWINBATCHROWS({"", "C:\\w", "C:\\w\\p.exe", "a\r\ndel *"}, rows));
    EXPECT_FALSE(FNWINBATCHROWS({"", "C:\\w", "C:\\w\\p.exe", "a\ndel *"}, rows));
}

// The cut applies to the rows alone and comes before "pause" is appended, so the window still
// stays open after an overlong command. Rows of exactly the limit are kept whole; two more bytes
// are dropped.
TEST(WinBatch, FinishCutsAt8191BytesThenPauseWithoutLineEnd) {
    EXPECT_EQ(FNWINBATCHFINISH("@echo off"), "@echo off\r\npause");
    std::string exact(WIN_BATCH_ROWS_LIMIT, 'x');
    EXPECT_EQ(FNWINBATCHFINISH(exact), exact + "\r\npause");
    EXPECT_EQ(FNWINBATCHFINISH(exact + "yz"), exact + "\r\npause");
}

// Each piece says whether it is fixed text or a value. The & in " & echo done" is the tool
// author's and stays an operator; the one in Q&A.bas belongs to a value and is escaped.
TEST(WinCmdPieces, MacroValuesNeverStartASecondCommand) {
    std::string out, bad;
    ASSERT_TRUE(FNWINCMDJOINPIECES({{"lint ", false}, {"C:\\src\\Q&A.bas", true}, {" & echo done", false}}, out, bad));
    EXPECT_EQ(out, "lint C:\\src\\Q^&A.bas & echo done");
    // The opening quote stands in the piece before the value, so the quote state must carry over
    // between pieces. Inside quotes & and parentheses need no caret.
    ASSERT_TRUE(FNWINCMDJOINPIECES({{"lint \"", false}, {"C:\\my src\\Q&A (1).bas", true}, {"\"", false}}, out, bad));
    EXPECT_EQ(out, "lint \"C:\\my src\\Q&A (1).bas\"");
    ASSERT_TRUE(FNWINCMDJOINPIECES({{"x ", false}, {"a|b<c>d^e", true}}, out, bad));
    EXPECT_EQ(out, "x a^|b^<c^>d^^e");
    // Values marked while a tool's text is expanded come back as pieces of their own.
    std::string marked = "lint " + FNWINVALUEMARK(1) + " -o " + FNWINVALUEMARK(0) + "\x01" + FNWINVALUEMARK(7);
    std::vector<TWINCMDPIECE> pieces = FNWINPIECESFROMMARKED(marked, {"out&1", "Q&A.bas"});
    ASSERT_TRUE(FNWINCMDJOINPIECES(pieces, out, bad));
    EXPECT_EQ(out, "lint Q^&A.bas -o out^&1\x01\x01H\x01");
    // A percent sign, quote or line break in a value cannot be made harmless inside a quoted
    // command, so joining fails and the value comes back in bad for the message.
    for (const char* value : {"100%.bas", "say \"hi\"", "a\nb", "\"%PATH%\""}) {
        EXPECT_FALSE(FNWINCMDJOINPIECES({{"x \"", false}, {value, true}, {"\"", false}}, out, bad)) << value;
        EXPECT_EQ(bad, value);
    }
}

// The buffer carries an unfinished line from one chunk to the next, so one buffer must serve the
// whole stream. The final call with an empty chunk flushes what is left.
std::vector<std::string> split_all(const std::vector<std::string>& chunks) {
    std::vector<std::string> lines;
    std::string buffer;
    auto sink = [&](const std::string& l) { lines.push_back(l); };
    for (const std::string& c : chunks) SUBSPLITPIPECHUNKTOLINES(buffer, c, false, sink);
    SUBSPLITPIPECHUNKTOLINES(buffer, "", true, sink);
    return lines;
}

TEST(WinPipeLines, ChunksBecomeLinesWithoutCarriageReturns) {
    // A CR ending one chunk and its LF starting the next give one line.
    EXPECT_EQ(split_all({"a.bas(3) error 1\r", "\nnext\r\n"}), (std::vector<std::string>{"a.bas(3) error 1", "next"}));
    // No final LF: the rest comes with the flush.
    EXPECT_EQ(split_all({"one\ntw", "o"}), (std::vector<std::string>{"one", "two"}));
    // CR-only lines are empty (the listing drops them); a CR inside a line joins its halves.
    EXPECT_EQ(split_all({"\r\r\n", "\r\n", "ha\rlf\n"}), (std::vector<std::string>{"", "", "half"}));
    // Flushing an empty buffer adds no empty line.
    EXPECT_EQ(split_all({}), std::vector<std::string>{});
    // The array has no terminator and holds a zero in the middle, so the length must be passed
    // along; the text ends at the zero.
    const char raw[] = {'a', 'b', '\0', 'c'};
    EXPECT_EQ(FNWINCUTATZERO(raw, sizeof raw), "ab");
}

// A debugger reply, whether the address is to be shown, and the text expected; an empty SHOWN
// means nothing can be displayed.
struct TDECODECASE {
    const char* NAME;
    const char* REPLY;
    bool WITHADDRESS;
    const char* SHOWN;
};

// Four hex digits make one unit with its low byte first, so 6100 is 0x0061, "a". The units 3dd8
// and 00de are the pair D83D DE00, which joins to U+1F600. Text ends at a zero unit, at a bad
// digit or at the end of the contents; a lone surrogate or a control character other than tab and
// newline rejects all of it.
TEST(WinWideText, MemoryRepliesDecodeAsLittleEndianUtf16) {
    const TDECODECASE cases[] = {
        {"ab", "^done,memory=[{begin=\"0x1000\",offset=\"0x0\",end=\"0x1200\",contents=\"610062000000\"}]", false, "\"ab\""},
        {"ab through a pointer", "9903^done,memory=[{begin=\"0x1000\",offset=\"0x0\",contents=\"61006200\"}]", true,
         "0x1000 \"ab\""},
        {"Cyrillic and a pair", "^done,memory=[{begin=\"0x1\",contents=\"1f0440043dd800de0000\"}]", false,
         "\"\xD0\x9F\xD1\x80\xF0\x9F\x98\x80\""},
        {"null pointer", "^done,memory=[{begin=\"0x0\",contents=\"61006200\"}]", true, ""},
        {"control character first", "^done,memory=[{begin=\"0x1000\",contents=\"01006100\"}]", false, ""},
        {"tab and newline allowed", "^done,memory=[{begin=\"0x1000\",contents=\"09000a006100\"}]", false, "\"\t\na\""},
        {"empty text with address", "^done,memory=[{begin=\"0x1000\",contents=\"0000\"}]", true, "0x1000"},
        {"lone surrogate", "^done,memory=[{begin=\"0x1000\",contents=\"00d86100\"}]", false, ""},
        {"bad digit ends the text", "^done,memory=[{begin=\"0x1000\",contents=\"6100zz00\"}]", false, "\"a\""},
        {"too short", "^done,memory=[{begin=\"0x1000\",contents=\"610\"}]", false, ""},
        {"no memory reply", "^error,msg=\"Cannot access memory at address 0x0\"", false, ""},
    };
    for (const TDECODECASE& c : cases) EXPECT_EQ(FNDBGDECODEWSTRMEMORY(c.REPLY, c.WITHADDRESS), c.SHOWN) << c.NAME;
}

TEST(WinWideText, TypesAddressesAndThePid) {
    // Case, surrounding blanks, a pointer star and array bounds do not matter; the element must be
    // a 16-bit type. UINT32 and UNSIGNED INT are refused because their data would be split into
    // wrong characters.
    for (const char* t : {"WSTRING", " wstring * ", "UINT16 *", "UNSIGNED SHORT [10]", "wchar_t *", "char16_t"})
        EXPECT_TRUE(FNDBGISWSTRINGGDBTYPE(t)) << t;
    for (const char* t : {"", "UINT32 *", "UNSIGNED INT [4]", "INTEGER", "ZSTRING * 10"})
        EXPECT_FALSE(FNDBGISWSTRINGGDBTYPE(t)) << t;
    // A variable needs its address taken, a pointer already is one. The name is trimmed first, and
    // a blank one gives an empty expression rather than "&()".
    EXPECT_EQ(FNDBGWSTRADDREXPR(" w \r\n", false), "&(w)");
    EXPECT_EQ(FNDBGWSTRADDREXPR("p", true), "p");
    EXPECT_EQ(FNDBGWSTRADDREXPR(" \t", false), "");
    // 512 bytes hold at most 256 UTF-16 units, which limits how much of a long string is shown.
    EXPECT_EQ(FNWINDBGWSTRREADCOMMAND("9903", "\"&(w)\""), "9903-data-read-memory-bytes \"&(w)\" 512");
    EXPECT_EQ(FNWINMIINFERIORPID("=thread-group-started,id=\"i1\",pid=\"4321\""), 4321u);
    EXPECT_EQ(FNWINMIINFERIORPID("=thread-group-added,id=\"i1\""), 0u);
    // This record is console text that merely contains a pid, so it must not be taken for the
    // process start.
    EXPECT_EQ(FNWINMIINFERIORPID("~\"pid=\\\"12\\\"\""), 0u);
    // The added folders go in front of the existing PATH, in slash form. An empty PATH leaves no
    // trailing semicolon, and with nothing to add no command is made.
    EXPECT_EQ(FNWINDBGPATHCLITEXT("C:\\lib;D:\\my bin", "C:\\Windows"), "set environment PATH C:/lib;D:/my bin;C:/Windows");
    EXPECT_EQ(FNWINDBGPATHCLITEXT("C:\\lib", ""), "set environment PATH C:/lib");
    EXPECT_EQ(FNWINDBGPATHCLITEXT("", "C:\\Windows"), "");
}

// The same kind of path is asked for twice, with and without a slash at the end of the home
// folder, and must not gain a double slash.
struct TPATHCASE {
    int KIND;
    const char* PLAIN;     // home C:/Users/x
    const char* TRAILING;  // home C:/Users/x/ (a profile value with a trailing backslash)
};

// Slash direction is part of the contract: some kinds come back with forward slashes and others
// with backslashes, as the table lists them.
TEST(WinFolders, ConfigurationPathsTakeTheFormTheirOwnersReturn) {
    TWINPROFILEENV env;
    env.HOMEDRIVE = "C:";
    env.HOMEPATH = "\\Users\\x";
    env.APPDATA = "C:\\Users\\x\\AppData\\Roaming";
    // Drive and path together win over APPDATA, which is set here as well.
    EXPECT_EQ(FNWINHOMEFROMENV(env), "C:/Users/x");
    const TPATHCASE cases[] = {
        {WINCFG_DEBUGGERINI, "C:/Users/x/Zunvar/debugger.ini", "C:/Users/x/Zunvar/debugger.ini"},
        {WINCFG_THEMEDIR, "C:/Users/x/Zunvar", "C:/Users/x/Zunvar"},
        {WINCFG_SHORTCUTSINI, "C:/Users/x/Zunvar/ide.ini", "C:/Users/x/Zunvar/ide.ini"},
        {WINCFG_LANGINI, "C:/Users/x/Zunvar/ide.ini", "C:/Users/x/Zunvar/ide.ini"},
        {WINCFG_KEYWORDSDIR, "C:\\Users\\x\\Zunvar\\keywords", "C:\\Users\\x\\Zunvar\\keywords"},
        {WINCFG_SYSCACHEFILE, "C:\\Users\\x\\Zunvar\\cache\\sys_symbols_1.cache", "C:\\Users\\x\\Zunvar\\cache\\sys_symbols_1.cache"},
        {WINCFG_HELPINI, "C:\\Users\\x\\Zunvar\\ide.ini", "C:\\Users\\x\\Zunvar\\ide.ini"},
        {WINCFG_TOOLSINI, "C:\\Users\\x\\Zunvar\\tools.ini", "C:\\Users\\x\\Zunvar\\tools.ini"},
        {WINCFG_PLUGINBASE, "C:\\Users\\x\\Zunvar", "C:\\Users\\x\\Zunvar"},
    };
    for (const TPATHCASE& c : cases) {
        // The last argument is the number in the cache file's name, here sys_symbols_1.cache.
        EXPECT_EQ(FNWINCONFIGPATH(c.KIND, "C:/Users/x", 1), c.PLAIN) << c.KIND;
        EXPECT_EQ(FNWINCONFIGPATH(c.KIND, "C:/Users/x/", 1), c.TRAILING) << c.KIND;
    }
    // Two trailing slashes: most paths lose one, tools.ini and the plug-in folder all.
    EXPECT_EQ(FNWINCONFIGPATH(WINCFG_DEBUGGERINI, "C:/Users/x//"), "C:/Users/x//Zunvar/debugger.ini");
    EXPECT_EQ(FNWINCONFIGPATH(WINCFG_TOOLSINI, "C:/Users/x//"), "C:\\Users\\x\\Zunvar\\tools.ini");
    EXPECT_EQ(FNWINCONFIGPATH(WINCFG_PLUGINBASE, "C:/Users/x//"), "C:\\Users\\x\\Zunvar");
    // This is the folder to create before writing, in backslash form. For tools.ini it is empty,
    // so nothing is to be made.
    EXPECT_EQ(FNWINCONFIGFOLDERTOMAKE(WINCFG_DEBUGGERINI, "C:/Users/x/"), "C:\\Users\\x\\Zunvar");
    EXPECT_EQ(FNWINCONFIGFOLDERTOMAKE(WINCFG_SYSCACHEFILE, "C:/Users/x"), "C:\\Users\\x\\Zunvar\\cache");
    EXPECT_EQ(FNWINCONFIGFOLDERTOMAKE(WINCFG_TOOLSINI, "C:/Users/x"), "");
}

// Variables are added one at a time, weakest first, so each step shows which one takes over. The
// two home functions differ: APPDATA changes only the first, and with nothing but the current
// folder known the first gives "." and the second that folder.
TEST(WinFolders, HomeFallsBackThroughTheProfileVariables) {
    TWINPROFILEENV env;
    env.CURRENTDIR = "D:\\work";
    EXPECT_EQ(FNWINHOMEFROMENV(env), ".");
    EXPECT_EQ(FNWINCONFIGPATH(WINCFG_DEBUGGERINI, FNWINHOMEFROMENV(env)), "./Zunvar/debugger.ini");
    EXPECT_EQ(FNWINEXPLHOMEFROMENV(env), "D:/work");
    env.APPDATA = "C:\\Roaming";
    EXPECT_EQ(FNWINHOMEFROMENV(env), "C:/Roaming");
    EXPECT_EQ(FNWINEXPLHOMEFROMENV(env), "D:/work");
    env.HOMEPATH = "\\Users\\y\\";
    // HOMEPATH counts even without HOMEDRIVE. Only the second function removes the trailing slash.
    EXPECT_EQ(FNWINHOMEFROMENV(env), "/Users/y/");
    EXPECT_EQ(FNWINEXPLHOMEFROMENV(env), "/Users/y");
    env.USERPROFILE = "C:\\";
    EXPECT_EQ(FNWINHOMEFROMENV(env), "C:/");
    // The slash of a drive root must stay, since "C:" alone would mean the current folder on that
    // drive. Joining then adds no second slash: C:/Zunvar.
    EXPECT_EQ(FNWINEXPLHOMEFROMENV(env), "C:/");
    EXPECT_EQ(FNWINCONFIGPATH(WINCFG_THEMEDIR, "C:/"), "C:/Zunvar");
    EXPECT_EQ(FNWINCONFIGPATH(WINCFG_TOOLSINI, "C:/"), "C:\\Zunvar\\tools.ini");
}

TEST(WinDrives, TheCurrentFoldersDriveIsSelected) {
    int selected = -1;
    // Bit n stands for the letter n places after A, so bits 2, 3 and 4 are C, D and E.
    const uint32_t cde = (1u << 2) | (1u << 3) | (1u << 4);
    EXPECT_EQ(FNWINDRIVELIST(cde, "d:/src", selected), (std::vector<std::string>{"C:/", "D:/", "E:/"}));
    // The index counts positions in the returned list, not letters: D is second among C, D and E,
    // hence 1. Drive letters match in either case.
    EXPECT_EQ(selected, 1);
    FNWINDRIVELIST(cde, "Z:/x", selected);
    // A drive that is not listed, or an empty folder, sets the index back to 0 instead of leaving
    // the earlier 1.
    EXPECT_EQ(selected, 0);
    FNWINDRIVELIST(cde, "", selected);
    EXPECT_EQ(selected, 0);
    EXPECT_TRUE(FNWINDRIVELIST(0, "C:/", selected).empty());
    // Bit 25 is Z; bit 26 lies past the alphabet and is ignored.
    EXPECT_EQ(FNWINDRIVELIST(1u | (1u << 25) | (1u << 26), "z:", selected), (std::vector<std::string>{"A:/", "Z:/"}));
    EXPECT_EQ(selected, 1);
}

TEST(WinBuilderValues, ProgramsGetExeAndWindowsLinkInputsCount) {
    // Only the last extension is replaced, so prog.v2.bas keeps its ".v2".
    EXPECT_EQ(FNWINSINGLEFILEEXEPATH("C:/src/prog.v2.bas"), "C:\\src\\prog.v2.exe");
    EXPECT_EQ(FNWINSINGLEFILEEXEPATH("prog"), "prog.exe");
    // Kinds 0, 1 and 4 get ".exe" when the name lacks it, and an existing ".EXE" is recognized in
    // any case. Kinds 2 and 3 are libraries, whose names are left alone.
    EXPECT_EQ(FNWINPROJECTOUTPUTRELPATH("", "demo", 0), "demo.exe");
    EXPECT_EQ(FNWINPROJECTOUTPUTRELPATH("bin/tool.EXE", "demo", 1), "bin/tool.EXE");
    EXPECT_EQ(FNWINPROJECTOUTPUTRELPATH("svc", "demo", 4), "svc.exe");
    EXPECT_EQ(FNWINPROJECTOUTPUTRELPATH("", "demo", 2), "demo");
    EXPECT_EQ(FNWINPROJECTOUTPUTRELPATH("gfx.dll", "demo", 3), "gfx.dll");
    for (const char* p : {"res/app.rc", "a.RES", "m.o", "m.obj", "libx.a", "x.Lib"}) EXPECT_TRUE(FNWINISLINKINPUT(p)) << p;
    // The extension is taken from the file name only, so dir.o/file does not count, and neither
    // does ".rc", which has no name before the dot.
    for (const char* p : {"libx.so", "main.bas", "obj", ".rc", "dir.o/file"}) EXPECT_FALSE(FNWINISLINKINPUT(p)) << p;
}

// IN holds, in order, whether a project is open, its OutputName, name, folder, kind and output
// folder, then the single file's path.
struct TTARGETCASE {
    const char* NAME;
    TWINTARGETINPUT IN;
    const char* PATH;
};

// An OutputName is trimmed and used as written, so " tool " gets no extension; only the project's
// own name gains ".exe", and only for programs. An absolute OutputName overrides both folders.
// With neither project nor file the path is empty.
TEST(WinTargetPath, ProjectOutputOrTheFilesExe) {
    const TTARGETCASE cases[] = {
        {"console project", {true, "", "demo", "C:/p", 0, "", ""}, "C:\\p\\demo.exe"},
        {"OutputName without extension", {true, " tool ", "demo", "C:/p", 0, "", ""}, "C:\\p\\tool"},
        {"static library", {true, "", "demo", "C:/p", 2, "", ""}, "C:\\p\\demo"},
        {"dynamic library", {true, "", "demo", "C:/p", 3, "", ""}, "C:\\p\\demo"},
        {"output folder", {true, "", "demo", "C:/p", 0, "bin/rel", ""}, "C:\\p\\bin\\rel\\demo.exe"},
        {"absolute OutputName", {true, "D:/out/x.exe", "demo", "C:/p", 0, "bin", ""}, "D:\\out\\x.exe"},
        {"file", {false, "", "", "", 0, "", "C:/src/prog.bas"}, "C:\\src\\prog.exe"},
        {"file without folder", {false, "", "", "", 0, "", "prog.v2.bas"}, "prog.v2.exe"},
        {"nothing", {false, "", "", "", 0, "", ""}, ""},
    };
    for (const TTARGETCASE& c : cases) EXPECT_EQ(FNWINTARGETPATH(c.IN), c.PATH) << c.NAME;
}

}  // namespace
