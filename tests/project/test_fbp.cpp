/*
 * Checks how a project travels between the global model in G_TIDE and its .fbp text. Tests fill
 * the model or write a file by hand, call the save or load function, then compare bytes or fields.
 * Since the model outlives a test, the fixture clears it before and after each one, and several
 * tests clear it between save and load so that what they see can come from the file alone. The
 * rest covers header checks, malformed input, size limits, creating projects and the messages
 * logged on opening.
 */
#include <functional>

#include "project/project_core.h"
#include "project_test_util.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {
// Each test gets an empty model and a folder of its own, which is removed with everything the test
// saved there.
struct FbpTest : ::testing::Test {
    std::string dir;
    void SetUp() override {
        SUBPROJECTCLEAR();
        dir = MakeTempDir();
    }
    void TearDown() override {
        SUBPROJECTCLEAR();
        RemoveTree(dir);
    }
    // The fixed file name matters to the test without a Name key, where the project takes its name
    // from "p.fbp".
    bool Load(const std::string& text) {
        WriteFile(dir + "/p.fbp", text);
        return FNPROJECTLOAD(dir + "/p.fbp");
    }
};

// This is the complete text for a project with one module and otherwise default values, so a
// change of a default, of the key order or of a blank line breaks it. The opening test also loads
// it as a valid project.
const char* kDemo =
    "; Zunvar Project File v1\n[Project]\nName=demo\nBuildMode=0\nTargetType=0\nOutputName=demo\nEncoding=UTF-8\n"
    "CompilerFlags=-exx\nLinkerFlags=\nRunArgs=\nRunWorkDir=\nRunEnvPath=\nUseBuildConfigs=0\nActiveConfig=Debug\n\n"
    "[Config:Debug]\nOutputDir=Bin/Debug\nObjDir=Obj/Debug\nCompilerFlags=-g -exx\nLinkerFlags=\n\n"
    "[Config:Release]\nOutputDir=Bin/Release\nObjDir=Obj/Release\nCompilerFlags=-O 2\nLinkerFlags=\n\n"
    "[Main]\nMainFile=main.bas\n\n[Modules]\n1=main.bas\n\n[Includes]\n\n[Resources]\n\n[IncludeDirs]\n\n[LibDirs]\n\n"
    "[Session]\nActiveFile=\n";
}  // namespace

// The model is filled by hand, and whatever is not set here shows its default in the file,
// including both configurations.
TEST_F(FbpTest, WriterProducesTheExactFormat) {
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = dir;
    G_TIDE.PROJNAME = G_TIDE.PROJOUTPUTNAME = "demo";
    FNPROJECTADDITEM("main.bas", 1);
    ASSERT_TRUE(FNPROJECTSAVE(dir + "/demo.fbp"));
    EXPECT_EQ(ReadFile(dir + "/demo.fbp"), kDemo);
    EXPECT_FALSE(G_TIDE.PROJMODIFIED);
    EXPECT_EQ(G_TIDE.PROJFILE, dir + "/demo.fbp");

    SUBPROJECTCLEAR();
    // An empty path stands for the file the project already has, and a cleared project has none.
    EXPECT_FALSE(FNPROJECTSAVE(""));  // no path at all
    G_TIDE.PROJMODIFIED = true;
    EXPECT_FALSE(FNPROJECTSAVE(dir + "/missing/x.fbp"));
    // A failed save must not lose track of unsaved changes, although the new path is already
    // remembered.
    EXPECT_TRUE(G_TIDE.PROJMODIFIED);
    EXPECT_EQ(G_TIDE.PROJFILE, dir + "/missing/x.fbp");
}

TEST_F(FbpTest, WrittenReadAndWrittenAgainIsByteIdentical) {
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = dir;
    G_TIDE.PROJNAME = "Full";
    G_TIDE.PROJBUILDMODE = 1;
    G_TIDE.PROJTARGETTYPE = 3;
    G_TIDE.PROJCOMPILERFLAGS = "-exx -d X=1; -w all";
    G_TIDE.PROJLINKERFLAGS = "-l m";
    G_TIDE.PROJRUNARGS = "--a=b";
    G_TIDE.PROJRUNWORKDIR = "run dir";
    G_TIDE.PROJRUNENVPATH = "libs;/opt/x/lib";
    G_TIDE.PROJUSEBUILDCONFIGS = true;
    // The third entry joins the two default configurations, so the count is raised to 3 and index
    // 2 becomes valid as the active one.
    G_TIDE.PROJCONFIGS[2] = TPROJECTBUILDCONFIG{"FastCase", "out", "o b j", "-O 3", "-s"};
    G_TIDE.PROJCONFIGCOUNT = 3;
    G_TIDE.PROJACTIVECONFIG = 2;
    // A path inside the project folder is stored relative to it, giving "src/main.bas", while
    // "/abs/other.bas" stays absolute.
    FNPROJECTADDITEM(dir + "/src/main.bas", 0);
    FNPROJECTADDITEM("/abs/other.bas", 0);
    FNPROJECTADDITEM("inc/x.bi", 0);
    FNPROJECTADDITEM("res/icon.rc", 0);
    FNPROJECTADDINCLUDEDIR("inc");
    FNPROJECTADDLIBDIR("/usr/lib/fb");
    SUBPROJECTADDSESSIONTAB("src/main.bas|10|2");
    G_TIDE.PROJACTIVEFILE = "src/main.bas";
    ASSERT_TRUE(FNPROJECTSAVE(dir + "/full.fbp"));
    std::string first = ReadFile(dir + "/full.fbp");
    SUBPROJECTCLEAR();
    ASSERT_TRUE(FNPROJECTLOAD(dir + "/full.fbp"));
    // The file stores the active configuration by name, so the loader has to find its index again.
    EXPECT_EQ(G_TIDE.PROJCONFIGS[(size_t)G_TIDE.PROJACTIVECONFIG].NAME, "FastCase");
    EXPECT_EQ(G_TIDE.PROJCOMPILERFLAGS, "-exx -d X=1; -w all");
    EXPECT_EQ(G_TIDE.PROJMAINFILE, "src/main.bas");
    EXPECT_EQ(G_TIDE.PROJITEMCOUNT, 4);
    EXPECT_FALSE(G_TIDE.PROJMODIFIED);
    // The empty path saves to the file that was just loaded, which is then compared with its first
    // version.
    ASSERT_TRUE(FNPROJECTSAVE(""));
    EXPECT_EQ(ReadFile(dir + "/full.fbp"), first);
    EXPECT_EQ(first.find('\r'), std::string::npos);
}

// Values the lines of the file cannot hold as they are: what is written reads back to the same model, so a
// second save writes the same bytes (a value never loses a character per save).
TEST_F(FbpTest, AwkwardValuesAreWrittenAsTheyReadBack) {
    // Each case changes one value and states what must be read back. In the run arguments every
    // line break character becomes one blank, so "a\nb\r\nc" returns as "a b  c", with two blanks
    // for CR LF.
    struct Case {
        const char* label;
        std::function<void()> set;
        std::function<void()> check;  // on the model read back
    } cases[] = {
        {"flags ending in CR", [] { G_TIDE.PROJCOMPILERFLAGS = "-g\r"; },
         [] { EXPECT_EQ(G_TIDE.PROJCOMPILERFLAGS, "-g"); }},
        {"arguments with a line break", [] { G_TIDE.PROJRUNARGS = "a\nb\r\nc"; },
         [] { EXPECT_EQ(G_TIDE.PROJRUNARGS, "a b  c"); }},
        {"name with outer blanks", [] { G_TIDE.PROJNAME = "  demo "; }, [] { EXPECT_EQ(G_TIDE.PROJNAME, "demo"); }},
        {"configuration name ending in CR",
         [] {
             G_TIDE.PROJCONFIGS[0].NAME = "Debug\r";
             G_TIDE.PROJCONFIGCOUNT = 2;
         },
         [] { EXPECT_EQ(G_TIDE.PROJCONFIGS[0].NAME, "Debug"); }},
        {"library folder with blanks before its slash", [] { FNPROJECTADDLIBDIR("libs  /"); },
         [] { EXPECT_EQ(G_TIDE.PROJLIBDIRS, std::vector<std::string>{"libs"}); }},
        {"session entry with a CR", [] { SUBPROJECTADDSESSIONTAB("m.bas|1|0\r"); },
         [] { EXPECT_EQ(G_TIDE.PROJSESSIONTABS, std::vector<std::string>{"m.bas|1|0"}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Cases share the global model, so a value left by the previous one would end up in this
        // file.
        SUBPROJECTCLEAR();
        G_TIDE.PROJLOADED = true;
        G_TIDE.PROJDIR = dir;
        c.set();
        ASSERT_TRUE(FNPROJECTSAVE(dir + "/a.fbp"));
        std::string first = ReadFile(dir + "/a.fbp");
        ASSERT_TRUE(FNPROJECTLOAD(dir + "/a.fbp"));
        c.check();
        ASSERT_TRUE(FNPROJECTSAVE(""));
        // The first save has to do all the cleaning. If loading trimmed something the writer had
        // let through, the second file would differ.
        EXPECT_EQ(ReadFile(dir + "/a.fbp"), first);
        EXPECT_EQ(first.find('\r'), std::string::npos);
    }
}

// A byte order mark, blanks around the header and CR LF are accepted. Different case, another
// version number or an empty line before it are refused.
TEST_F(FbpTest, HeaderRecognition) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"; Zunvar Project File v1\n", true},
        {"\xEF\xBB\xBF; Zunvar Project File v1\r\n[Project]\n", true},
        {" \t; Zunvar Project File v1 \t\n", true},
        {"; zunvar project file v1\n", false},
        {"\n; Zunvar Project File v1\n", false},
        {"", false},
        {"; Zunvar Project File v2\n", false},
    };
    for (const Case& c : cases) {
        WriteFile(dir + "/h.fbp", c.text);
        EXPECT_EQ(FNPROJECTISVALIDFBPFILE(dir + "/h.fbp"), c.valid) << c.text;
    }
    // A folder, a missing file and an empty path must answer false like any other invalid project.
    EXPECT_FALSE(FNPROJECTISVALIDFBPFILE(dir));
    EXPECT_FALSE(FNPROJECTISVALIDFBPFILE(dir + "/none.fbp"));
    EXPECT_FALSE(FNPROJECTISVALIDFBPFILE(""));
    // The header is checked before the model is touched, so a refused file leaves the current
    // values alone.
    G_TIDE.PROJNAME = "untouched";
    EXPECT_FALSE(Load("[Project]\nName=x\n"));
    EXPECT_EQ(G_TIDE.PROJNAME, "untouched");
    EXPECT_FALSE(G_TIDE.PROJLOADED);
}

TEST_F(FbpTest, ReaderToleratesMalformedInput) {
    std::string text =
        "; Zunvar Project File v1\r\n"
        "Name=before any section\r\n"
        "[project]\r\n"
        "name=Lower\r\n"
        "\tEncoding=tabbed\r\n"
        "BuildMode=abc\r\n"
        "TargetType=-2x\r\n"
        "UseBuildConfigs=true\r\n"
        "garbage line without equals\r\n"
        "RunEnvPath=a\\b;c\r\n"
        "ActiveConfig=nope\r\n"
        "[Config:Fast]\r\n"
        "ObjDir=o\\fast\r\n"
        "[Config:]\r\n"
        "ObjDir=ignored\r\n"
        "[Config:fast]\r\n"
        "CompilerFlags=-O 3\r\n"
        "[Modules]\r\n"
        "foo.bas\r\n"
        "x=foo.bas\r\n"
        "2=foo.bas\r\n"
        "3=" + dir + "/sub/bar.bas\r\n"
        "[Unknown]\r\n"
        "k=v\r\n"
        "[Session]\r\n"
        "ActiveFile=sub\\bar.bas\r\n"
        "1=foo.bas|5\r\n";
    ASSERT_TRUE(Load(text));
    // Sections and keys match in either case, and the Name line ahead of the first section is
    // ignored.
    EXPECT_EQ(G_TIDE.PROJNAME, "Lower");
    EXPECT_EQ(G_TIDE.PROJENCODING, "UTF-8");  // a tabbed key is not recognised
    // Numbers are read from their leading digits, so "abc" gives 0 and "-2x" gives -2, with no
    // range check on the target type.
    EXPECT_EQ(G_TIDE.PROJBUILDMODE, 0);
    EXPECT_EQ(G_TIDE.PROJTARGETTYPE, -2);
    // This flag is read as a number: "true" counts as 0, while 2 in the second file below switches
    // it on.
    EXPECT_FALSE(G_TIDE.PROJUSEBUILDCONFIGS);
    EXPECT_EQ(G_TIDE.PROJRUNENVPATH, "a/b;c");
    // "Fast" and "fast" are one configuration under its first spelling, filled from both sections.
    // The nameless one is dropped with its keys, and the defaults do not remain beside those in
    // the file.
    ASSERT_EQ(G_TIDE.PROJCONFIGCOUNT, 1);
    EXPECT_EQ(G_TIDE.PROJCONFIGS[0].NAME, "Fast");
    EXPECT_EQ(G_TIDE.PROJCONFIGS[0].OBJDIR, "o/fast");
    EXPECT_EQ(G_TIDE.PROJCONFIGS[0].COMPILERFLAGS, "-O 3");
    // A name that matches no configuration falls back to the first.
    EXPECT_EQ(G_TIDE.PROJACTIVECONFIG, 0);
    // "foo.bas" is listed three times but stored once, and the absolute path to bar.bas becomes
    // relative to the project.
    ASSERT_EQ(G_TIDE.PROJITEMCOUNT, 2);
    EXPECT_EQ(G_TIDE.PROJITEMS[1].PATH, "sub/bar.bas");
    // Without a main file in the text, the first module takes that role.
    EXPECT_EQ(G_TIDE.PROJMAINFILE, "foo.bas");
    EXPECT_EQ(G_TIDE.PROJACTIVEFILE, "sub/bar.bas");
    EXPECT_EQ(G_TIDE.PROJSESSIONTABS, std::vector<std::string>{"foo.bas|5"});
    EXPECT_FALSE(G_TIDE.PROJMODIFIED);

    // Without a Name key the name is the file name; missing sections give the defaults.
    ASSERT_TRUE(Load("; Zunvar Project File v1\n[Project]\nUseBuildConfigs=2\n"));
    EXPECT_EQ(G_TIDE.PROJNAME, "p.fbp");
    EXPECT_TRUE(G_TIDE.PROJUSEBUILDCONFIGS);
    EXPECT_EQ(G_TIDE.PROJCONFIGCOUNT, 2);
    EXPECT_EQ(G_TIDE.PROJCOMPILERFLAGS, "-exx");
}

TEST_F(FbpTest, LimitsOfConfigurationsAndModules) {
    std::string text = "; Zunvar Project File v1\n";
    for (int i = 0; i < 17; ++i) text += "[Config:C" + std::to_string(i) + "]\nObjDir=o" + std::to_string(i) + "\n";
    // C16 is the 17th configuration, one more than fits, so the name cannot be found and index 0
    // is expected below.
    text += "[Project]\nActiveConfig=C16\n[Modules]\n";
    for (int i = 0; i < 10000; ++i) text += std::to_string(i + 1) + "=m" + std::to_string(i) + ".bas\n";
    ASSERT_TRUE(Load(text));
    EXPECT_EQ(G_TIDE.PROJCONFIGCOUNT, 16);
    EXPECT_EQ(G_TIDE.PROJCONFIGS[15].OBJDIR, "o15");
    EXPECT_EQ(G_TIDE.PROJACTIVECONFIG, 0);  // the 17th was ignored
    EXPECT_EQ(G_TIDE.PROJITEMCOUNT, 10000);
    EXPECT_EQ(G_TIDE.PROJMAINFILE, "m0.bas");
}

TEST_F(FbpTest, CreatingProjects) {
    G_TIDE.DEFAULTFLAGS = "-exx -w all";
    G_TIDE.DEFAULTEOLMODE = 2;
    ASSERT_TRUE(FNPROJECTCREATEEMPTY(dir + "/demo.fbp", "demo"));
    EXPECT_EQ(ReadFile(dir + "/main.bas"), "' Project: demo\n\nPrint \"Hello from demo!\"\n");
    EXPECT_TRUE(G_TIDE.PROJLOADED);
    EXPECT_FALSE(G_TIDE.PROJMODIFIED);
    EXPECT_EQ(G_TIDE.PROJCOMPILERFLAGS, "-exx -w all");
    EXPECT_EQ(G_TIDE.PROJMAINFILE, "main.bas");
    EXPECT_TRUE(FNPROJECTISVALIDFBPFILE(dir + "/demo.fbp"));

    // An existing main.bas keeps its text.
    SUBPROJECTCLEAR();
    // The file differs from the generated text, so overwriting it would be noticed.
    WriteFile(dir + "/main.bas", "keep");
    ASSERT_TRUE(FNPROJECTCREATEEMPTY(dir + "/demo.fbp", "demo"));
    EXPECT_EQ(ReadFile(dir + "/main.bas"), "keep");

    SUBPROJECTCLEAR();
    // The blank entry is skipped, leaving four items and y.bi at index 2. The main file is
    // recognised by name in any case, so MAIN.bas is chosen although a.bas comes first.
    ASSERT_TRUE(FNPROJECTCREATEFROMFILES(dir + "/f.fbp", "f",
                                         {dir + "/a.bas", "  ", dir + "/x/main.bas", "/elsewhere/y.bi", dir + "/MAIN.bas"}));
    EXPECT_EQ(G_TIDE.PROJMAINFILE, "MAIN.bas");
    EXPECT_EQ(G_TIDE.PROJITEMCOUNT, 4);
    EXPECT_EQ(G_TIDE.PROJITEMS[2].PATH, "/elsewhere/y.bi");

    // From a folder: own files first, skipped folders and object files, the last main.bas wins.
    std::string src = dir + "/tree";
    FNFSMAKEDIRRECURSIVE(src + "/src");
    FNFSMAKEDIRRECURSIVE(src + "/build/bin");
    FNFSMAKEDIRRECURSIVE(src + "/lib");
    for (const char* f : {"/src/main.bas", "/main.bas", "/build/bin/x.bas", "/lib/x.o", "/notes.txt"})
        WriteFile(src + f, "");
    SUBPROJECTCLEAR();
    // Without subfolders, main.bas and notes.txt are the two items found.
    ASSERT_TRUE(FNPROJECTCREATEFROMFOLDER(src + "/t.fbp", "t", src, false));
    EXPECT_EQ(G_TIDE.PROJITEMCOUNT, 2);
    EXPECT_EQ(G_TIDE.PROJMAINFILE, "main.bas");
    SUBPROJECTCLEAR();
    // With subfolders src/main.bas joins them as the third item; the build folder and the object
    // file stay out, and role 0 is the answer for a path that is not in the project.
    ASSERT_TRUE(FNPROJECTCREATEFROMFOLDER(src + "/t.fbp", "t", src, true));
    EXPECT_EQ(FNPROJECTGETITEMROLE("src/main.bas"), 1);
    EXPECT_EQ(FNPROJECTGETITEMROLE("lib/x.o"), 0);
    EXPECT_EQ(FNPROJECTGETITEMROLE("build/bin/x.bas"), 0);
    EXPECT_EQ(G_TIDE.PROJITEMCOUNT, 3);
    EXPECT_EQ(G_TIDE.PROJMAINFILE, "src/main.bas");
    // The default flags are a setting, not part of the project, so clearing the project does not
    // reset them.
    G_TIDE.DEFAULTFLAGS.clear();
}

TEST_F(FbpTest, OpeningByPathLogs) {
    REQUIRE_DISPLAY();
    LogCapture logs;
    SUBOPENPROJECTBYPATH(dir + "/none.fbp");
    WriteFile(dir + "/bad.fbp", "not a project\n");
    SUBOPENPROJECTBYPATH(dir + "/bad.fbp");
    EXPECT_FALSE(G_TIDE.PROJLOADED);
    // The demo text names main.bas, which does not exist in this folder. That is logged, but the
    // project still loads.
    WriteFile(dir + "/good.fbp", std::string(kDemo));
    SUBOPENPROJECTBYPATH(dir + "/good.fbp");
    EXPECT_TRUE(G_TIDE.PROJLOADED);
    // A project is already open, so this call must refuse and leave it in place.
    SUBOPENPROJECTBYPATH(dir + "/good.fbp");
    // The whole Log is compared, so an extra message or another order fails too.
    EXPECT_EQ(logs.Text(), "Project file not found on disk: " + dir + "/none.fbp\n"
                           "Error loading project: " + dir + "/bad.fbp\n"
                           "Project file not found on disk: main.bas\n"  // the main module is gone
                           "Project loaded: demo\n"
                           "Please close the current project first (Project -> Close Project).\n");
}

TEST_F(FbpTest, OverlongHeaderLineIsNotAProject) {
    // The header is followed by 5000 blanks and an "x". A reader that stopped after a fixed length
    // would miss the "x" and accept the file.
    WriteFile(dir + "/long.fbp", std::string("; Zunvar Project File v1") + std::string(5000, ' ') + "x\n");
    EXPECT_FALSE(FNPROJECTISVALIDFBPFILE(dir + "/long.fbp"));
    // The same length without the "x" is valid, so the length of the line is no reason to refuse
    // it.
    WriteFile(dir + "/long.fbp", std::string("; Zunvar Project File v1") + std::string(5000, ' ') + "\n");
    EXPECT_TRUE(FNPROJECTISVALIDFBPFILE(dir + "/long.fbp"));
}
