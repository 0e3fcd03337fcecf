/*
 * Checks the in-memory project kept in the global G_TIDE: its items, main module, folder lists,
 * build configurations and session tabs. The fixture empties that state, then marks a project as
 * open by setting two fields, with no project file involved. The tests change the state through
 * the project functions and read G_TIDE back directly, so within a test each step depends on the
 * ones before it.
 */
#include "project/project_core.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {
struct OpenProject : ::testing::Test {
    void SetUp() override {
        SUBIDECLEARGLOBALINCLUDEDIRS();
        SUBIDECLEARGLOBALLIBDIRS();
        SUBPROJECTCLEAR();
        // These two come after SUBPROJECTCLEAR, which turns PROJLOADED off. Set earlier, they
        // would leave the tests without an open project, and adding items would be refused.
        G_TIDE.PROJLOADED = true;
        G_TIDE.PROJDIR = "/home/u/app";
    }
    void TearDown() override {
        SUBPROJECTCLEAR();
        SUBIDECLEARGLOBALINCLUDEDIRS();
        SUBIDECLEARGLOBALLIBDIRS();
    }
};
}  // namespace

TEST_F(OpenProject, AddingItemsAndTheMainModule) {
    // An absolute path below PROJDIR is stored relative to it. The first module also becomes the
    // main module when there is none yet.
    EXPECT_TRUE(FNPROJECTADDITEM("/home/u/app/src/a.bas", 0));
    EXPECT_EQ(G_TIDE.PROJITEMS[0].PATH, "src/a.bas");
    EXPECT_EQ(G_TIDE.PROJMAINFILE, "src/a.bas");
    EXPECT_FALSE(FNPROJECTADDITEM("src/a.bas", 1));
    EXPECT_FALSE(FNPROJECTADDITEM("   ", 1));
    EXPECT_TRUE(FNPROJECTADDITEM("/opt/lib/x.bi", 0));
    EXPECT_EQ(G_TIDE.PROJITEMS[1].PATH, "/opt/lib/x.bi");
    // Role 0 asks for the role to be taken from the extension, so x.bi becomes 2. A nonzero role
    // is kept as given, which is why y.bi below stays 1.
    EXPECT_EQ(G_TIDE.PROJITEMS[1].ROLE, 2);
    EXPECT_TRUE(FNPROJECTADDITEM("y.bi", 1));  // a module that never becomes the main module
    EXPECT_EQ(FNPROJECTGETITEMROLE("y.bi"), 1);
    EXPECT_TRUE(FNPROJECTADDITEM("Res.RC", 0));
    EXPECT_EQ(FNPROJECTGETITEMROLE("Res.RC"), 3);
    EXPECT_EQ(FNPROJECTGETITEMROLE("/home/u/app/src/a.bas"), 0);  // lookups take the stored form
    EXPECT_EQ(G_TIDE.PROJITEMCOUNT, 4);
    EXPECT_EQ(G_TIDE.PROJITEMCAPACITY, 16);
    EXPECT_TRUE(G_TIDE.PROJMODIFIED);
    // Four items plus these 20 make 24, more than the 16 slots, so the capacity grows to 32. The
    // main module is already set and stays put.
    for (int i = 0; i < 20; ++i) FNPROJECTADDITEM("m" + std::to_string(i) + ".bas", 0);
    EXPECT_EQ(G_TIDE.PROJITEMCAPACITY, 32);
    EXPECT_EQ(G_TIDE.PROJMAINFILE, "src/a.bas");

    SUBPROJECTCLEAR();
    EXPECT_FALSE(FNPROJECTADDITEM("a.bas", 0));  // no project
}

TEST_F(OpenProject, RemovingAndReclassifyingMoveTheMainModule) {
    FNPROJECTADDITEM("a.bas", 0);
    FNPROJECTADDITEM("b.bi", 0);
    FNPROJECTADDITEM("c.bas", 0);
    FNPROJECTADDITEM("d.bas", 0);
    // Removal matches the stored text exactly, so the absolute path that adding would accept finds
    // nothing here.
    EXPECT_FALSE(FNPROJECTREMOVEITEM("/home/u/app/a.bas"));
    EXPECT_FALSE(FNPROJECTREMOVEITEM("A.BAS"));  // another file on a case-sensitive file system
    EXPECT_TRUE(FNPROJECTREMOVEITEM("a.bas"));
    // The next module in list order takes over. b.bi comes first but has role 2, so it is passed
    // over.
    EXPECT_EQ(G_TIDE.PROJMAINFILE, "c.bas");
    // Cleared by hand so the check below can show that giving c.bas the role it already has does
    // not mark the project as modified.
    G_TIDE.PROJMODIFIED = false;
    EXPECT_FALSE(FNPROJECTCHANGEITEMROLE("c.bas", 1));
    EXPECT_FALSE(G_TIDE.PROJMODIFIED);
    EXPECT_FALSE(FNPROJECTCHANGEITEMROLE("c.bas", 0));
    EXPECT_TRUE(FNPROJECTCHANGEITEMROLE("c.bas", 2));
    EXPECT_EQ(G_TIDE.PROJMAINFILE, "d.bas");
    EXPECT_TRUE(FNPROJECTREMOVEITEM("d.bas"));
    // Only b.bi and c.bas are left, both with role 2, so no main module remains until c.bas gets
    // role 1 again.
    EXPECT_EQ(G_TIDE.PROJMAINFILE, "");
    EXPECT_TRUE(FNPROJECTCHANGEITEMROLE("c.bas", 1));
    EXPECT_EQ(G_TIDE.PROJMAINFILE, "c.bas");
    EXPECT_EQ(G_TIDE.PROJITEMCOUNT, 2);
    EXPECT_EQ(G_TIDE.PROJITEMS[0].PATH, "b.bi");
}

TEST_F(OpenProject, FolderListsAndOptions) {
    struct Case {
        const char *in, *stored;
    } cases[] = {{"inc/", "inc"}, {"/", "/"}, {"C:/", "C:/"}, {"/home/u/app", "/home/u/app"},
                 {"/home/u/app/lib//", "lib"}};
    for (const Case& c : cases) {
        // Starting from an empty list keeps an earlier case from counting as a duplicate and makes
        // back() the entry just added. Trailing slashes are cut except at a root such as "/" or
        // "C:/", and the project folder itself stays absolute.
        SUBPROJECTCLEARINCLUDEDIRS();
        EXPECT_TRUE(FNPROJECTADDINCLUDEDIR(c.in)) << c.in;
        EXPECT_EQ(G_TIDE.PROJINCLUDEDIRS.back(), c.stored) << c.in;
    }
    SUBPROJECTCLEARINCLUDEDIRS();
    EXPECT_TRUE(FNPROJECTADDINCLUDEDIR("inc"));
    // Folder duplicates are found without regard to case or a trailing slash, unlike project
    // items, where A.BAS and a.bas differ.
    EXPECT_FALSE(FNPROJECTADDINCLUDEDIR("INC/"));
    EXPECT_FALSE(FNPROJECTADDINCLUDEDIR("  "));
    EXPECT_TRUE(FNIDEADDGLOBALINCLUDEDIR(" /opt/fb/inc/ "));
    EXPECT_FALSE(FNIDEADDGLOBALINCLUDEDIR("\\opt\\fb\\inc\\"));
    EXPECT_FALSE(FNIDEADDGLOBALINCLUDEDIR("\t"));
    EXPECT_TRUE(FNIDEADDGLOBALINCLUDEDIR("it's"));
    EXPECT_EQ(G_TIDE.INCLUDEDIRCOUNT, 2);
    // Project folders come first, resolved against PROJDIR, then the IDE-wide ones. In it's, the
    // quoted text is closed, an escaped quote is added and quoting opens again, which gives
    // 'it'\''s' for the shell.
    EXPECT_EQ(FNBUILDINCLUDEDIRFLAGS(true), "-i '/home/u/app/inc' -i '/opt/fb/inc' -i 'it'\\''s'");
    EXPECT_EQ(FNBUILDINCLUDEDIRFLAGS(false), "-i '/opt/fb/inc' -i 'it'\\''s'");
    EXPECT_TRUE(FNPROJECTADDLIBDIR("libs"));
    EXPECT_TRUE(FNIDEADDGLOBALLIBDIR("C:\\fb\\lib\\"));
    EXPECT_EQ(G_TIDE.LIBDIRS[0], "C:/fb/lib");
    EXPECT_EQ(FNBUILDLIBDIRFLAGS(true), "-p '/home/u/app/libs' -p 'C:/fb/lib'");
    SUBIDECLEARGLOBALINCLUDEDIRS();
    SUBIDECLEARGLOBALLIBDIRS();
    SUBPROJECTCLEARINCLUDEDIRS();
    SUBPROJECTCLEARLIBDIRS();
    EXPECT_EQ(FNBUILDINCLUDEDIRFLAGS(true), "");
    EXPECT_EQ(FNBUILDLIBDIRFLAGS(true), "");
    // The IDE-wide lists work before any project or GTK exists.
    SUBPROJECTCLEAR();
    EXPECT_TRUE(FNIDEADDGLOBALLIBDIR("/usr/local/lib"));
    EXPECT_FALSE(FNPROJECTADDLIBDIR("/x"));
    EXPECT_EQ(FNBUILDLIBDIRFLAGS(true), "-p '/usr/local/lib'");
}

TEST_F(OpenProject, ConfigurationsAndClear) {
    EXPECT_EQ(FNPROJECTFINDCONFIGINDEX(" release "), 1);
    EXPECT_EQ(FNPROJECTFINDCONFIGINDEX(""), -1);
    EXPECT_EQ(FNPROJECTGETACTIVEOBJDIR(), ".zunvar_obj");  // configurations off
    EXPECT_EQ(FNPROJECTGETACTIVEOUTPUTDIR(), "");
    G_TIDE.PROJUSEBUILDCONFIGS = true;
    EXPECT_EQ(FNPROJECTGETACTIVEOBJDIR(), "Obj/Debug");
    EXPECT_EQ(FNPROJECTGETACTIVEOUTPUTDIR(), "Bin/Debug");
    // Index 7 lies outside the two configurations, so the fallback folder is used. A blank OBJDIR
    // below has the same effect.
    G_TIDE.PROJACTIVECONFIG = 7;
    EXPECT_EQ(FNPROJECTGETACTIVEOBJDIR(), ".zunvar_obj");
    G_TIDE.PROJACTIVECONFIG = 1;
    G_TIDE.PROJCONFIGS[1].OBJDIR = "   ";
    EXPECT_EQ(FNPROJECTGETACTIVEOBJDIR(), ".zunvar_obj");

    G_TIDE.DEFAULTFLAGS = "-gen gcc";
    G_TIDE.DEFAULTENCODING = "";
    SUBPROJECTADDSESSIONTAB(" src\\a.bas|12|0 ");
    SUBPROJECTADDSESSIONTAB("   ");
    EXPECT_EQ(G_TIDE.PROJSESSIONTABS, std::vector<std::string>{"src/a.bas|12|0"});
    SUBPROJECTCLEAR();
    EXPECT_FALSE(G_TIDE.PROJLOADED);
    EXPECT_EQ(G_TIDE.PROJCOMPILERFLAGS, "-exx");
    EXPECT_EQ(G_TIDE.PROJENCODING, "UTF-8");
    EXPECT_FALSE(G_TIDE.PROJUSEBUILDCONFIGS);
    EXPECT_EQ(G_TIDE.PROJCONFIGCOUNT, 2);
    EXPECT_EQ(G_TIDE.PROJCONFIGS[1].OBJDIR, "Obj/Release");
    EXPECT_EQ(G_TIDE.PROJSESSIONTABCOUNT, 0);
    G_TIDE.DEFAULTFLAGS.clear();
}
