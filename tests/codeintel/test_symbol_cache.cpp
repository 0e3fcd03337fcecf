#include <sys/stat.h>
#include <utime.h>

#include <random>

#include "codeintel/fb_intellisense.h"
#include "editor/fb_lexer.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

std::string hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
        out += ' ';
    }
    return out;
}

TFBSYMBOL sym(const std::string& name, intptr_t kind, const std::string& file, intptr_t line) {
    TFBSYMBOL s;
    s.NAME = name;
    s.KIND = kind;
    s.TYPETEXT = "Integer";
    s.FILEPATH = file;
    s.STARTLINE = line;
    s.ENDLINE = line;
    return s;
}

// A folder standing in for a compiler installation: bin/fbc and inc/ with headers.
struct FakeCompiler {
    std::string root, inc, fbc;
    FakeCompiler() {
        root = MakeTempDir("zunvar-fbroot");
        inc = root + "/inc";
        g_mkdir_with_parents(inc.c_str(), 0755);
        g_mkdir_with_parents((root + "/bin").c_str(), 0755);
        fbc = root + "/bin/fbc";
        WriteFile(fbc, "#!/bin/sh\n");
        chmod(fbc.c_str(), 0755);
    }
    ~FakeCompiler() { RemoveTree(root); }
};

class CodeIntel : public ::testing::Test {
protected:
    std::string home;
    void SetUp() override {
        home = FreshTestHome();
        G_TIDE = TIDESTATE();
        for (bool& on : G_TIDE.KWHIGHLIGHT) on = true;
        // The parser knows FreeBASIC's keywords through the user's keyword lists.
        std::string kw = home + "/.Zunvar/keywords";
        g_mkdir_with_parents(kw.c_str(), 0755);
        for (int g = 0; g < KW_FILE_COUNT; ++g) {
            std::string name = FNFBLEXERGETDICTFILENAME(g);
            WriteFile(kw + "/" + name, ReadFile(std::string(ZUNVAR_SOURCE_DIR) + "/data/keywords/" + name));
        }
        SUBINTELLISENSEINIT();
    }
    void TearDown() override {
        SUBINTELLISENSESHUTDOWN();
        G_TIDE = TIDESTATE();
    }
    void WaitIdle() {
        ASSERT_TRUE(PumpUntil([] { return !FNISWORKERSBUSY(); }, std::chrono::seconds(20)));
    }
};

}  // namespace

TEST(SymbolCacheImage, EmptySlotIsFortySevenBytes) {
    TSYSCACHE slot;
    SUBFBSYMBOLTABLEINIT(&slot.SYMBOLS);
    slot.COMPILERINCDIR1 = "/usr/include/freebasic";
    THISLOCK lock;
    std::string image = FNSYSCACHEBUILDIMAGE(lock.HELD(), slot, FNISGETGLOBALINCLUDESIGNATURE({}));
    std::string want = std::string("\x33\x43\x42\x46\x16\x00\x00\x00", 8) + "/usr/include/freebasic" +
                       std::string("\x00\x00\x00\x00\x01\x00\x00\x00\x30\x00\x00\x00\x00\x00\x00\x00\x00", 17);
    EXPECT_EQ(image.size(), 47u);
    EXPECT_EQ(hex(image), hex(want));
}

TEST(SymbolCacheImage, SignatureOfIncludeFolders) {
    EXPECT_EQ(FNISGETGLOBALINCLUDESIGNATURE({}), "0");
    EXPECT_EQ(FNISGETGLOBALINCLUDESIGNATURE({" C:\\Inc\\GL ", "/usr/Local"}), "2|C:/Inc/GL|/usr/Local");
}

TEST(SymbolCacheImage, RoundTripKeepsRecordsAndMarksStaleFiles) {
    std::string dir = MakeTempDir("zunvar-cache-rt");
    std::string present = dir + "/present.bi", gone = dir + "/gone.bi";
    WriteFile(present, "' header\n");
    TSYSCACHE slot;
    SUBFBSYMBOLTABLEINIT(&slot.SYMBOLS);
    slot.COMPILERINCDIR1 = "/opt/fb/inc";
    {
        THISLOCK lock;
        int64_t a = FNSYSCACHETRACKFILE(lock.HELD(), slot, present, FNISGETFILEMODTIME(present));
        std::string inc[] = {"gone.bi", "crt.bi"};
        SUBSYSCACHESETFILEINCLUDES(lock.HELD(), slot, a, inc, 2);
        FNSYSCACHETRACKFILE(lock.HELD(), slot, gone, 45000.5);
    }
    TFBSYMBOL s = sym("Widget", FBSYM_TYPE, present, -7);
    s.ISPOINTER = 1;
    SUBFBSYMBOLTABLEADD(&slot.SYMBOLS, s);
    std::string image;
    {
        THISLOCK lock;
        image = FNSYSCACHEBUILDIMAGE(lock.HELD(), slot, "1|/x");
    }
    TSYSCACHE back;
    SUBFBSYMBOLTABLEINIT(&back.SYMBOLS);
    ASSERT_EQ(FNSYSCACHEREADIMAGE(image, "/OPT/fb/inc/", "1|/x", back), ECACHEREAD::CHANGED);
    ASSERT_EQ(FNSYSCACHEREADIMAGE(image, "\\opt\\FB\\inc", "1|/x", back), ECACHEREAD::OK);
    ASSERT_EQ(back.FILECOUNT, 2);
    {
        THISLOCK lock;
        int64_t a = FNSYSCACHEFINDFILE(lock.HELD(), back, dir + "/PRESENT.BI");
        ASSERT_GE(a, 0);
        EXPECT_GT(back.FILES[a].MODTIME, 0.0);
        EXPECT_EQ(back.FILES[a].INCLUDES, (std::vector<std::string>{"gone.bi", "crt.bi"}));
        int64_t g = FNSYSCACHEFINDFILE(lock.HELD(), back, gone);
        ASSERT_GE(g, 0);
        EXPECT_EQ(back.FILES[g].MODTIME, -1.0);
    }
    ASSERT_EQ(back.SYMBOLS.SYMBOLCOUNT, 1);
    EXPECT_EQ(back.SYMBOLS.SYMBOLS[0].NAME, "Widget");
    EXPECT_EQ(back.SYMBOLS.SYMBOLS[0].STARTLINE, -7);
    EXPECT_EQ(back.SYMBOLS.SYMBOLS[0].ISPOINTER, 1);
    EXPECT_EQ(FNSYSCACHEREADIMAGE(image, "/opt/fb/inc", "0", back), ECACHEREAD::CHANGED);
    RemoveTree(dir);
}

TEST(SymbolCacheImage, DamagedImagesAreMismatches) {
    TSYSCACHE slot;
    SUBFBSYMBOLTABLEINIT(&slot.SYMBOLS);
    for (int i = 0; i < 20; ++i) SUBFBSYMBOLTABLEADD(&slot.SYMBOLS, sym("S" + std::to_string(i), FBSYM_SUB, "/h.bi", i));
    std::string good;
    {
        THISLOCK lock;
        FNSYSCACHETRACKFILE(lock.HELD(), slot, "/h.bi", 1.0);
        good = FNSYSCACHEBUILDIMAGE(lock.HELD(), slot, "0");
    }
    auto i32 = [](int32_t v) { return std::string((const char*)&v, 4); };
    std::string head = i32(0x46424333) + i32(0) + i32(0) + i32(1) + "0";
    std::vector<std::string> bad = {
        "", "3CB", std::string("XXXX") + good.substr(4), good.substr(0, good.size() - 1),
        good.substr(0, good.size() / 2),
        head + i32(1) + i32(1) + "/" + std::string(8, '\0') + i32(4096),   // too many include names
        head + i32(0) + i32(1) + i32(1048577),                             // over-long string
        head + i32(-1),                                                    // negative count
        head + i32(0x7fffffff),                                            // counts far beyond the
        head + i32(0) + i32(0x7fffffff) + i32(1) + "S",                    // image are not reserved
    };
    std::mt19937 rng(7);
    for (int k = 0; k < 50; ++k) {
        std::string r = head;
        for (int j = 0; j < 200; ++j) r += (char)(rng() & 255);
        bad.push_back(r);
    }
    for (size_t i = 0; i < bad.size(); ++i) {
        TSYSCACHE out;
        SUBFBSYMBOLTABLEINIT(&out.SYMBOLS);
        ECACHEREAD got = FNSYSCACHEREADIMAGE(bad[i], "", "0", out);
        if (i < 10) {
            EXPECT_EQ(got, ECACHEREAD::MISMATCH) << "case " << i;
        }
    }
}

TEST(VisitedSet, FoldsCaseAndSlashes) {
    TVISITEDSET set;
    EXPECT_FALSE(FNVISITEDSETTESTANDADD(set, "C:\\Inc\\A.bi"));
    EXPECT_TRUE(FNVISITEDSETTESTANDADD(set, "c:/inc/a.BI"));
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(FNVISITEDSETTESTANDADD(set, "/p/" + std::to_string(i)));
    EXPECT_EQ(set.BUCKETCOUNT, 256);
    EXPECT_EQ(set.COUNT, 1001);
    EXPECT_TRUE(FNVISITEDSETCONTAINS(set, "/P/999"));
    SUBVISITEDSETFREE(set);
    EXPECT_FALSE(FNVISITEDSETCONTAINS(set, "/p/1"));
}

TEST(CompilerIncludeFolders, FoundBesideTheCompiler) {
    FakeCompiler fc;
    TISSETTINGS s;
    s.COMPILERPATH1 = fc.fbc;
    std::string d1, d2;
    SUBISDETECTCOMPILERINCLUDEDIRS(0, s, d1, d2);
    EXPECT_EQ(d1, fc.inc);
    s.COMPILERPATH2 = "/nowhere/fbc";
    SUBISDETECTCOMPILERINCLUDEDIRS(1, s, d1, d2);
    EXPECT_NE(d1, fc.inc);
}

TEST_F(CodeIntel, IncludeWalkCachesHeadersFollowsCyclesOnceAndStopsAtTwelveLevels) {
    FakeCompiler fc;
    G_TIDE.COMPILERPATH1 = fc.fbc;
    WriteFile(fc.inc + "/a.bi", "#include \"b.bi\"\nDeclare Sub FromA()\n");
    WriteFile(fc.inc + "/b.bi", "#include \"a.bi\"\nDeclare Sub FromB()\n");
    for (int i = 1; i <= 14; ++i)
        WriteFile(fc.inc + "/c" + std::to_string(i) + ".bi",
                  (i < 14 ? "#include \"c" + std::to_string(i + 1) + ".bi\"\n" : std::string()) + "Dim Shared v" +
                      std::to_string(i) + " As Integer\n");
    TISSETTINGS s = FNISCOPYSETTINGS();
    SUBSYSCACHELOADFROMDISK(0, s);
    TVISITEDSET visited;
    int64_t before = G_IISHEADERSPARSED.load();
    SUBPARSEINCLUDERECURSIVE(0, fc.inc + "/a.bi", nullptr, false, "", 1, visited, s, nullptr, 0);
    EXPECT_EQ(G_IISHEADERSPARSED.load() - before, 2);
    TVISITEDSET chain;
    SUBPARSEINCLUDERECURSIVE(0, fc.inc + "/c1.bi", nullptr, false, "", 1, chain, s, nullptr, 0);
    EXPECT_TRUE(FNVISITEDSETCONTAINS(chain, fc.inc + "/c12.bi"));
    EXPECT_FALSE(FNVISITEDSETCONTAINS(chain, fc.inc + "/c13.bi"));
    THISLOCK lock;
    EXPECT_TRUE(G_ASYSCACHES[0].DIRTY);
    EXPECT_GE(FNSYSCACHEFINDFILE(lock.HELD(), G_ASYSCACHES[0], fc.inc + "/b.bi"), 0);
}

TEST_F(CodeIntel, ProjectFolderPrefixDecidesLocalFiles) {
    std::string root = MakeTempDir("zunvar-prefix");
    g_mkdir_with_parents((root + "/app").c_str(), 0755);
    g_mkdir_with_parents((root + "/app2").c_str(), 0755);
    WriteFile(root + "/app/local.bi", "Dim Shared inLocal As Integer\n");
    WriteFile(root + "/app2/x.bi", "Dim Shared inApp2 As Integer\n");
    TISSETTINGS s = FNISCOPYSETTINGS();
    SUBSYSCACHELOADFROMDISK(0, s);
    TFBSYMBOLTABLE project;
    SUBFBSYMBOLTABLEINIT(&project);
    TVISITEDSET visited;
    SUBPARSEINCLUDERECURSIVE(0, root + "/app/local.bi", &project, false, root + "/app", 1, visited, s, nullptr, 0);
    SUBPARSEINCLUDERECURSIVE(0, root + "/app2/x.bi", &project, false, root + "/app", 1, visited, s, nullptr, 0);
    bool local_in_project = false, app2_in_project = false;
    for (intptr_t i = 0; i < project.SYMBOLCOUNT; ++i) {
        local_in_project |= project.SYMBOLS[i].NAME == "inLocal";
        app2_in_project |= project.SYMBOLS[i].NAME == "inApp2";
    }
    EXPECT_TRUE(local_in_project);
    EXPECT_TRUE(app2_in_project);  // "/app2" starts with "/app": a plain text prefix
    SUBFBSYMBOLTABLEFREE(&project);
    RemoveTree(root);
}

TEST_F(CodeIntel, ProjectScanWritesCacheAndSecondStartReusesIt) {
    FakeCompiler fc;
    G_TIDE.COMPILERPATH1 = fc.fbc;
    WriteFile(fc.inc + "/gfx.bi", "Type Point\n x As Integer\nEnd Type\nDeclare Sub DrawIt(p As Point)\n");
    std::string proj = MakeTempDir("zunvar-proj");
    WriteFile(proj + "/main.bas", "#include \"gfx.bi\"\nSub Main2()\nEnd Sub\n");
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = proj;
    G_TIDE.PROJITEMS = {TPROJECTITEM{proj + "/main.bas", PROJITEM_MODULE}};
    G_TIDE.PROJITEMCOUNT = 1;

    int64_t before = G_IISHEADERSPARSED.load();
    SUBINTELLISENSEREBUILDPROJECTASYNC();
    WaitIdle();
    EXPECT_EQ(G_IISHEADERSPARSED.load() - before, 1);
    std::string cache = home + "/.Zunvar/cache/sys_symbols_0.cache";
    ASSERT_TRUE(FileExists(cache));
    {
        THISLOCK lock;
        bool found = false;
        for (intptr_t i = 0; i < G_TPROJSYMTABLE.SYMBOLCOUNT; ++i) found |= G_TPROJSYMTABLE.SYMBOLS[i].NAME == "Main2";
        EXPECT_TRUE(found);
        EXPECT_TRUE(FNISSYSHEADERVISIBLEINCONTEXT(lock.HELD(), fc.inc + "/gfx.bi"));
    }
    // The file decodes to the header's symbols.
    TSYSCACHE decoded;
    SUBFBSYMBOLTABLEINIT(&decoded.SYMBOLS);
    ASSERT_EQ(FNSYSCACHEREADIMAGE(ReadFile(cache), fc.inc, "0", decoded), ECACHEREAD::OK);
    bool has_drawit = false;
    for (intptr_t i = 0; i < decoded.SYMBOLS.SYMBOLCOUNT; ++i) has_drawit |= decoded.SYMBOLS.SYMBOLS[i].NAME == "DrawIt";
    EXPECT_TRUE(has_drawit);

    // A new start reads the cache instead of parsing the unchanged header.
    SUBINTELLISENSESHUTDOWN();
    SUBINTELLISENSEINIT();
    before = G_IISHEADERSPARSED.load();
    SUBINTELLISENSEREBUILDPROJECTASYNC();
    WaitIdle();
    EXPECT_EQ(G_IISHEADERSPARSED.load() - before, 0);

    // A changed header is parsed again.
    SUBINTELLISENSESHUTDOWN();
    struct utimbuf t = {time(nullptr) - 3600, time(nullptr) - 3600};
    utime((fc.inc + "/gfx.bi").c_str(), &t);
    SUBINTELLISENSEINIT();
    before = G_IISHEADERSPARSED.load();
    SUBINTELLISENSEREBUILDPROJECTASYNC();
    WaitIdle();
    EXPECT_EQ(G_IISHEADERSPARSED.load() - before, 1);
    RemoveTree(proj);
}

TEST_F(CodeIntel, CorruptCacheFileIsRebuilt) {
    std::string cache = FNISGETSYSCACHEFILEPATH(0);
    WriteFile(cache, "3CBF garbage that is not a cache");
    SUBSYSCACHELOADFROMDISK(0, FNISCOPYSETTINGS());
    THISLOCK lock;
    EXPECT_TRUE(G_ASYSCACHES[0].LOADED);
    EXPECT_EQ(G_ASYSCACHES[0].SYMBOLS.SYMBOLCOUNT, 0);
    EXPECT_EQ(G_ASYSCACHES[0].FILECOUNT, 0);
}

TEST_F(CodeIntel, SavingAFileTwiceReplacesItsSymbols) {
    std::string dir = MakeTempDir("zunvar-single");
    WriteFile(dir + "/mod.bi", "Declare Function Twice() As Integer\nDim Shared counter As Integer\n");
    SUBINTELLISENSEUPDATESINGLEFILE(dir + "/mod.bi");
    intptr_t first;
    {
        THISLOCK lock;
        first = G_TPROJSYMTABLE.SYMBOLCOUNT;
    }
    EXPECT_GT(first, 0);
    SUBINTELLISENSEUPDATESINGLEFILE(dir + "/mod.bi");
    SUBINTELLISENSEUPDATESINGLEFILE(dir + "/notes.txt");
    {
        THISLOCK lock;
        EXPECT_EQ(G_TPROJSYMTABLE.SYMBOLCOUNT, first);
    }
    RemoveTree(dir);
}

TEST_F(CodeIntel, OvertakenActiveParsesPublishOnlyTheLatest) {
    for (int i = 0; i < 30; ++i) SUBISREQUESTACTIVEPARSE("/w/buf.bas", "Sub Version" + std::to_string(i) + "()\nEnd Sub\n");
    WaitIdle();
    THISLOCK lock;
    EXPECT_EQ(G_SACTIVEFILEPATH, "/w/buf.bas");
    bool latest = false, older = false;
    for (intptr_t i = 0; i < G_TACTIVEFILETABLE.SYMBOLCOUNT; ++i) {
        latest |= G_TACTIVEFILETABLE.SYMBOLS[i].NAME == "Version29";
        older |= G_TACTIVEFILETABLE.SYMBOLS[i].NAME == "Version0";
    }
    EXPECT_TRUE(latest);
    EXPECT_FALSE(older);
}
