#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <map>
#include <random>

#include "codeintel/fb_index_pool.h"
#include "codeintel/fb_intellisense.h"
#include "codeintel/fb_intellisense_cache.h"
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
    // A project folder whose one module has the text; the caller removes the folder.
    static std::string LoadProject(const std::string& main_text) {
        std::string proj = MakeTempDir("zunvar-proj");
        WriteFile(proj + "/main.bas", main_text);
        G_TIDE.PROJLOADED = true;
        G_TIDE.PROJDIR = proj;
        G_TIDE.PROJITEMS = {TPROJECTITEM{proj + "/main.bas", PROJITEM_MODULE}};
        G_TIDE.PROJITEMCOUNT = 1;
        return proj;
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

// A file stored twice is one record after reading, with the time of its last record checked.
TEST(SymbolCacheImage, AFileStoredTwiceKeepsItsLastTime) {
    std::string dir = MakeTempDir("zunvar-cache-twice");
    std::string path = dir + "/twice.bi";
    WriteFile(path, "' header\n");
    double now = FNISGETFILEMODTIME(path);
    struct {
        double FIRST, LAST, READ;
    } cases[] = {{now, now + 1, -1.0}, {now + 1, now, now}};
    for (const auto& c : cases) {
        TSYSCACHE slot;
        SUBFBSYMBOLTABLEINIT(&slot.SYMBOLS);
        std::string image;
        {
            THISLOCK lock;
            FNSYSCACHETRACKFILE(lock.HELD(), slot, path, c.FIRST);
            FNSYSCACHETRACKFILE(lock.HELD(), slot, path, c.LAST);
            image = FNSYSCACHEBUILDIMAGE(lock.HELD(), slot, "0");
        }
        TSYSCACHE back;
        SUBFBSYMBOLTABLEINIT(&back.SYMBOLS);
        ASSERT_EQ(FNSYSCACHEREADIMAGE(image, "", "0", back), ECACHEREAD::OK);
        ASSERT_EQ(back.FILECOUNT, 1);
        EXPECT_EQ(back.FILES[0].MODTIME, c.READ) << "first " << c.FIRST << ", last " << c.LAST;
    }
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

// Every length of every symbol record is checked: an image cut anywhere inside the records, or
// one text of any record claiming more bytes than follow it, is rejected whole.
TEST(SymbolCacheImage, CutOrOverlongRecordsAreMismatches) {
    TSYSCACHE slot;
    SUBFBSYMBOLTABLEINIT(&slot.SYMBOLS);
    for (int i = 0; i < 4; ++i) {
        TFBSYMBOL s = sym(std::string((size_t)i, 'n') + "x", FBSYM_SUB, i == 2 ? "" : "/h.bi", i);
        s.SIGNATURE = i == 1 ? "" : "(a As Integer)";
        s.OWNER = i == 3 ? "T" : "";
        SUBFBSYMBOLTABLEADD(&slot.SYMBOLS, std::move(s));
    }
    std::string good;
    {
        THISLOCK lock;
        good = FNSYSCACHEBUILDIMAGE(lock.HELD(), slot, "0");
    }
    auto read = [](const std::string& image) {
        TSYSCACHE out;
        SUBFBSYMBOLTABLEINIT(&out.SYMBOLS);
        return FNSYSCACHEREADIMAGE(image, "", "0", out);
    };
    ASSERT_EQ(read(good), ECACHEREAD::OK);
    const size_t first = 4 + 4 + 4 + 4 + 1 + 4 + 4;  // magic, two empty folders, "0", no files, the count
    for (size_t cut = first; cut < good.size(); ++cut)
        EXPECT_EQ(read(good.substr(0, cut)), ECACHEREAD::MISMATCH) << "cut at " << cut;
    auto at32 = [&](size_t at) {
        uint32_t u;
        memcpy(&u, good.data() + at, 4);
        return u;
    };
    std::vector<size_t> lengths;  // where each text length of each record is stored
    for (size_t at = first; at < good.size(); at += 10)
        for (int k = 0; k < 6; ++k) {
            if (k == 1) at += 4;  // the kind
            lengths.push_back(at);
            at += 4 + at32(at);
        }
    ASSERT_EQ(lengths.size(), 24u);
    for (size_t at : lengths)
        for (uint32_t claim : {(uint32_t)(good.size() - at - 4 + 1), 1048577u, 0x80000000u}) {
            std::string bad = good;
            memcpy(bad.data() + at, &claim, 4);
            EXPECT_EQ(read(bad), ECACHEREAD::MISMATCH) << "length at " << at << " claims " << claim;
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
    std::string proj = LoadProject("#include \"gfx.bi\"\nSub Main2()\nEnd Sub\n");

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

namespace {
// Two headers including each other, one to be edited and one to be deleted.
void WriteCycleTree(const std::string& inc) {
    WriteFile(inc + "/a.bi", "#include \"b.bi\"\n#include \"gone.bi\"\nDeclare Sub FromA()\n");
    WriteFile(inc + "/b.bi", "#include \"a.bi\"\n#include \"edit.bi\"\nDeclare Sub FromB()\n");
    WriteFile(inc + "/edit.bi", "Declare Sub OldName()\n");
    WriteFile(inc + "/gone.bi", "Declare Sub Gone()\n");
}
}  // namespace

// A start from the cache follows the cached includes of unchanged headers, a cycle once, and
// looks again at headers changed or deleted since the cache was written; so does a second scan
// of the same session, whose slot stays in memory.
TEST_F(CodeIntel, WarmScansReparseChangedAndDropDeletedHeaders) {
    FakeCompiler fc;
    G_TIDE.COMPILERPATH1 = fc.fbc;
    WriteCycleTree(fc.inc);
    std::string proj = LoadProject("#include \"a.bi\"\n#include \"edit.bi\"\n");
    auto scan = [&](int64_t parsed) {
        int64_t before = G_IISHEADERSPARSED.load();
        SUBINTELLISENSEREBUILDPROJECTASYNC();
        WaitIdle();
        EXPECT_EQ(G_IISHEADERSPARSED.load() - before, parsed);
    };
    auto visible = [&](const char* name) {
        THISLOCK lock;
        return FNISSYSHEADERVISIBLEINCONTEXT(lock.HELD(), fc.inc + "/" + name);
    };
    auto has = [&](const char* name) {
        THISLOCK lock;
        const TFBSYMBOLTABLE& t = G_ASYSCACHES[FNISACTIVESLOT()].SYMBOLS;
        for (intptr_t i = 0; i < t.SYMBOLCOUNT; ++i)
            if (t.SYMBOLS[(size_t)i].NAME == name) return true;
        return false;
    };
    auto rewrite = [&](const std::string& text, int hours_ago) {
        WriteFile(fc.inc + "/edit.bi", text);
        struct utimbuf t = {time(nullptr) - 3600 * hours_ago, time(nullptr) - 3600 * hours_ago};
        utime((fc.inc + "/edit.bi").c_str(), &t);
    };
    scan(4);
    SUBINTELLISENSESHUTDOWN();
    SUBINTELLISENSEINIT();
    scan(0);
    for (const char* name : {"a.bi", "b.bi", "edit.bi", "gone.bi"}) EXPECT_TRUE(visible(name)) << name;

    SUBINTELLISENSESHUTDOWN();
    rewrite("Declare Sub NewName()\n", 1);
    ASSERT_EQ(0, unlink((fc.inc + "/gone.bi").c_str()));
    SUBINTELLISENSEINIT();
    scan(1);
    EXPECT_TRUE(visible("edit.bi"));
    EXPECT_FALSE(visible("gone.bi"));
    EXPECT_TRUE(has("NewName"));
    EXPECT_FALSE(has("OldName"));
    EXPECT_TRUE(has("FromB"));

    rewrite("Declare Sub Third()\n", 2);
    scan(1);
    EXPECT_TRUE(has("Third"));
    EXPECT_FALSE(has("NewName"));
    RemoveTree(proj);
}

namespace {

// What a scan published: the headers it sees in walk order, the project table's symbols, and the
// slot's symbols of the headers it sees.
struct TSCANVIEW {
    std::vector<std::string> VISIBLE, PROJECT, HEADERS;
    bool operator==(const TSCANVIEW&) const = default;
};

TSCANVIEW ViewOfScan() {
    THISLOCK lock;
    TSCANVIEW v;
    const TVISITEDSET& set = G_TVISIBLEHEADERSSET;
    v.VISIBLE.assign(set.PATHS.begin(), set.PATHS.begin() + set.COUNT);
    for (intptr_t i = 0; i < G_TPROJSYMTABLE.SYMBOLCOUNT; ++i) {
        const TFBSYMBOL& s = G_TPROJSYMTABLE.SYMBOLS[(size_t)i];
        v.PROJECT.push_back(s.NAME.str() + "@" + s.FILEPATH.str() + ":" + std::to_string(s.STARTLINE));
    }
    const TFBSYMBOLTABLE& t = G_ASYSCACHES[FNISACTIVESLOT()].SYMBOLS;
    for (intptr_t i = 0; i < t.SYMBOLCOUNT; ++i) {
        const TFBSYMBOL& s = t.SYMBOLS[(size_t)i];
        if (FNVISITEDSETCONTAINS(set, s.FILEPATH.str()))
            v.HEADERS.push_back(s.NAME.str() + "@" + s.FILEPATH.str() + ":" + std::to_string(s.STARTLINE));
    }
    std::sort(v.HEADERS.begin(), v.HEADERS.end());
    return v;
}

}  // namespace

// A start from the cache walks the includes against the file records while the symbols are
// still being read, and takes that walk only when every header it met is unchanged; either way
// it publishes what a start without a cache does, and parses only what changed.
TEST_F(CodeIntel, WarmStartsPublishWhatAColdStartDoes) {
    struct TCASE {
        const char* NAME;
        void (*CHANGE)(const std::string& inc, const std::string& proj, const std::string& cache);
        int64_t PARSED;  // the local header is parsed on every start
    };
    const TCASE cases[] = {
        {"nothing changed", [](const std::string&, const std::string&, const std::string&) {}, 1},
        {"a header changed",
         [](const std::string& inc, const std::string&, const std::string&) {
             WriteFile(inc + "/edit.bi", "Declare Sub NewName()\n");
             struct utimbuf t = {time(nullptr) - 3600, time(nullptr) - 3600};
             utime((inc + "/edit.bi").c_str(), &t);
         },
         2},
        {"a header removed",
         [](const std::string& inc, const std::string&, const std::string&) { unlink((inc + "/gone.bi").c_str()); },
         1},
        {"a new include in the project file",
         [](const std::string& inc, const std::string& proj, const std::string&) {
             WriteFile(inc + "/new.bi", "Declare Sub Fresh()\n");
             WriteFile(proj + "/main.bas", "#include \"a.bi\"\n#include \"local.bi\"\n#include \"new.bi\"\n");
         },
         2},
        {"the cache file damaged",
         [](const std::string&, const std::string&, const std::string& cache) {
             std::string image = ReadFile(cache);
             WriteFile(cache, image.substr(0, image.size() / 2));
         },
         5},
    };
    for (const TCASE& c : cases) {
        SCOPED_TRACE(c.NAME);
        FakeCompiler fc;
        G_TIDE.COMPILERPATH1 = fc.fbc;
        WriteCycleTree(fc.inc);
        std::string proj = LoadProject("#include \"a.bi\"\n#include \"local.bi\"\n");
        WriteFile(proj + "/local.bi", "#include \"edit.bi\"\nDeclare Sub LocalThing()\n");
        std::string cache = FNISGETSYSCACHEFILEPATH(0);
        SUBINTELLISENSESHUTDOWN();  // the slot of the case before goes, with its compiler's folders
        unlink(cache.c_str());
        SUBINTELLISENSEINIT();
        SUBINTELLISENSEREBUILDPROJECTASYNC();
        WaitIdle();
        ASSERT_TRUE(FileExists(cache));

        SUBINTELLISENSESHUTDOWN();
        c.CHANGE(fc.inc, proj, cache);
        SUBINTELLISENSEINIT();
        int64_t before = G_IISHEADERSPARSED.load();
        SUBINTELLISENSEREBUILDPROJECTASYNC();
        WaitIdle();
        EXPECT_EQ(G_IISHEADERSPARSED.load() - before, c.PARSED);
        TSCANVIEW warm = ViewOfScan();

        SUBINTELLISENSESHUTDOWN();
        unlink(cache.c_str());
        SUBINTELLISENSEINIT();
        SUBINTELLISENSEREBUILDPROJECTASYNC();
        WaitIdle();
        TSCANVIEW cold = ViewOfScan();
        EXPECT_FALSE(warm.VISIBLE.empty());
        EXPECT_EQ(warm.VISIBLE, cold.VISIBLE);
        EXPECT_EQ(warm.PROJECT, cold.PROJECT);
        EXPECT_EQ(warm.HEADERS, cold.HEADERS);
        RemoveTree(proj);
    }
}

// The file records reach the caller of a load checked against the disk, before the slot is
// swapped in; a file that is no cache hands nothing on and loads as an empty slot.
TEST_F(CodeIntel, LoadHandsOnTheCheckedFileRecords) {
    FakeCompiler fc;
    G_TIDE.COMPILERPATH1 = fc.fbc;
    WriteFile(fc.inc + "/kept.bi", "Declare Sub Kept()\n");
    WriteFile(fc.inc + "/edit.bi", "Declare Sub Edit()\n");
    std::string proj = LoadProject("#include \"kept.bi\"\n#include \"edit.bi\"\n");
    std::string cache = FNISGETSYSCACHEFILEPATH(0);
    SUBINTELLISENSEREBUILDPROJECTASYNC();
    WaitIdle();
    std::string image = ReadFile(cache);
    ASSERT_FALSE(image.empty());
    struct utimbuf t = {time(nullptr) - 3600, time(nullptr) - 3600};
    utime((fc.inc + "/edit.bi").c_str(), &t);
    struct TCASE {
        const char* NAME;
        std::string FILE;
        bool WHOLE;
    };
    const TCASE cases[] = {
        {"a cache file", image, true},
        {"garbage", "3CBF garbage that is not a cache", false},
        {"no file", "", false},
    };
    for (const TCASE& c : cases) {
        SCOPED_TRACE(c.NAME);
        SUBINTELLISENSESHUTDOWN();
        unlink(cache.c_str());
        if (!c.FILE.empty()) WriteFile(cache, c.FILE);
        SUBINTELLISENSEINIT();
        int calls = 0;
        double kept = 0, edit = 0;
        bool whole = SUBSYSCACHELOADFROMDISK(0, FNISCOPYSETTINGS(), [&](const TSYSCACHE& records) {
            ++calls;
            int64_t k = FNISCACHEFINDFILE(records, fc.inc + "/kept.bi"), e = FNISCACHEFINDFILE(records, fc.inc + "/edit.bi");
            if (k >= 0) kept = records.FILES[(size_t)k].MODTIME;
            if (e >= 0) edit = records.FILES[(size_t)e].MODTIME;
            THISLOCK lock;
            EXPECT_FALSE(G_ASYSCACHES[0].LOADED);  // not swapped in yet
        });
        EXPECT_EQ(whole, c.WHOLE);
        EXPECT_EQ(calls, c.WHOLE ? 1 : 0);
        if (c.WHOLE) {
            EXPECT_GT(kept, 0);
            EXPECT_EQ(edit, -1.0);  // changed since: looked at anew
        }
        THISLOCK lock;
        EXPECT_TRUE(G_ASYSCACHES[0].LOADED);
        EXPECT_EQ(G_ASYSCACHES[0].FILECOUNT, c.WHOLE ? 2 : 0);
    }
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

namespace {
// How many symbols of the project table are named name.
intptr_t ProjectSymbolsNamed(const std::string& name) {
    THISLOCK lock;
    intptr_t n = 0;
    for (intptr_t i = 0; i < G_TPROJSYMTABLE.SYMBOLCOUNT; ++i) n += G_TPROJSYMTABLE.SYMBOLS[(size_t)i].NAME == name;
    return n;
}

// A module whose parse keeps the worker busy for a while: Step0 to Step<n-1>.
std::string ManySubs(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "Sub Step" + std::to_string(i) + "()\n    Dim x As Integer\nEnd Sub\n";
    return text;
}
}  // namespace

TEST_F(CodeIntel, WrittenFilesAreReindexedInTurnEachReplacingItsOldSymbols) {
    std::string dir = MakeTempDir("zunvar-single");
    WriteFile(dir + "/a.bi", "Declare Function Alpha() As Integer\nDim Shared counter As Integer\n");
    WriteFile(dir + "/b.bi", "Declare Function Beta() As Integer\n");
    // Queued back to back while the worker parses a large file: the second must not take the
    // first one's place.
    WriteFile(dir + "/big.bas", ManySubs(4000));
    auto reindex = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) SUBINTELLISENSEUPDATESINGLEFILE(dir + "/" + name);
        WaitIdle();
    };
    reindex({"big.bas", "a.bi", "b.bi"});
    for (const char* name : {"Step3999", "Alpha", "Beta"}) EXPECT_EQ(ProjectSymbolsNamed(name), 1) << name;
    intptr_t count;
    {
        THISLOCK lock;
        count = G_TPROJSYMTABLE.SYMBOLCOUNT;
    }
    WriteFile(dir + "/a.bi", "Declare Function Gamma() As Integer\nDim Shared counter As Integer\n");
    reindex({"a.bi", "a.bi", "notes.txt"});
    EXPECT_EQ(ProjectSymbolsNamed("Alpha"), 0);
    for (const char* name : {"Gamma", "Beta"}) EXPECT_EQ(ProjectSymbolsNamed(name), 1) << name;
    THISLOCK lock;
    EXPECT_EQ(G_TPROJSYMTABLE.SYMBOLCOUNT, count);
    RemoveTree(dir);
}

// A re-index still under way when the project closes puts nothing back.
TEST_F(CodeIntel, AReindexOvertakenByClosingTheProjectPublishesNothing) {
    std::string dir = MakeTempDir("zunvar-single");
    WriteFile(dir + "/big.bas", ManySubs(4000));
    SUBINTELLISENSEUPDATESINGLEFILE(dir + "/big.bas");
    SUBINTELLISENSECLEARPROJECTINDEX();
    WaitIdle();
    EXPECT_EQ(ProjectSymbolsNamed("Step0"), 0);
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

namespace {

// A header tree with nested includes, a file reached twice, an include cycle and a chain deeper
// than the walks follow; returns the top file.
std::string WriteHeaderTree(const std::string& inc) {
    g_mkdir_with_parents((inc + "/sub").c_str(), 0755);
    std::string top;
    for (int a = 0; a < 12; ++a) {
        std::string text = a % 4 == 0 ? "#include \"top.bi\"\n" : "";
        if (a + 1 < 12) text += "#include \"a" + std::to_string(a + 1) + ".bi\"\n";
        for (int b = 0; b < 3; ++b) {
            std::string name = "b" + std::to_string(a) + "_" + std::to_string(b);
            text += "#include \"sub/" + name + ".bi\"\n";
            WriteFile(inc + "/sub/" + name + ".bi",
                      "Type T" + name + "\n  x As Integer\n  y As Double\nEnd Type\nDeclare Sub Use" + name +
                          "(p As T" + name + " Ptr, n As Long)\n#define M" + name + " 1\n");
        }
        if (a == 5) text += "#include \"c1.bi\"\n";
        text += "Declare Function FromA" + std::to_string(a) + "() As Integer\n";
        WriteFile(inc + "/a" + std::to_string(a) + ".bi", text);
        top += "#include \"a" + std::to_string(a) + ".bi\"\n";
    }
    for (int c = 1; c <= 16; ++c)
        WriteFile(inc + "/c" + std::to_string(c) + ".bi",
                  "#include \"c" + std::to_string(c + 1) + ".bi\"\nDim Shared deep" + std::to_string(c) + " As Integer\n");
    WriteFile(inc + "/top.bi", top + "Const TOPVALUE = 3\n");
    return inc + "/top.bi";
}

// A top including many headers at once, more than are parsed ahead before the walk takes them;
// each includes one header they share. Returns the top file.
std::string WriteWideTree(const std::string& inc, int headers) {
    std::string top;
    for (int h = 0; h < headers; ++h) {
        std::string name = "w" + std::to_string(h);
        WriteFile(inc + "/" + name + ".bi", "#include \"shared.bi\"\nType T" + name + "\n  v As Long\nEnd Type\n");
        top += "#include \"" + name + ".bi\"\n";
    }
    WriteFile(inc + "/shared.bi", "Const SHARED_ONE = 1\n");
    WriteFile(inc + "/wide.bi", top);
    return inc + "/wide.bi";
}

struct TWALKRESULT {
    std::string IMAGE;
    std::vector<std::string> VISITED;
    int64_t PARSED{0};
};

TWALKRESULT WalkFromScratch(const std::string& top) {
    unlink(FNISGETSYSCACHEFILEPATH(0).c_str());
    TISSETTINGS s = FNISCOPYSETTINGS();
    SUBSYSCACHELOADFROMDISK(0, s);
    TWALKRESULT r;
    TVISITEDSET visited;
    int64_t before = G_IISHEADERSPARSED.load();
    SUBPARSEINCLUDERECURSIVE(0, top, nullptr, false, "", 1, visited, s, nullptr, 0);
    r.PARSED = G_IISHEADERSPARSED.load() - before;
    r.VISITED.assign(visited.PATHS.begin(), visited.PATHS.begin() + visited.COUNT);
    THISLOCK lock;
    r.IMAGE = FNSYSCACHEBUILDIMAGE(lock.HELD(), G_ASYSCACHES[0], "0");
    return r;
}

}  // namespace

// Headers parsed ahead on the pool end up in the slot in the order, and with the bytes, of a
// walk that parses every file itself.
TEST_F(CodeIntel, WalkWithParsesAheadBuildsTheSlotOfTheSequentialWalk) {
    FakeCompiler fc;
    G_TIDE.COMPILERPATH1 = fc.fbc;
    std::string top = WriteHeaderTree(fc.inc);
    ASSERT_GE(FNISPOOLTHREADS(), 2);
    TWALKRESULT ahead = WalkFromScratch(top);

    SUBINTELLISENSESHUTDOWN();  // the pool stops: the walk parses everything itself
    ASSERT_EQ(FNISPOOLTHREADS(), 0);
    TWALKRESULT alone = WalkFromScratch(top);

    // a0..a10 include each other in a chain: a10 is twelve levels down and its own headers are
    // not followed, nor c6 below a5.
    EXPECT_EQ(alone.PARSED, 1 + 12 + 33 + 5);
    EXPECT_EQ(ahead.PARSED, alone.PARSED);
    EXPECT_EQ(ahead.VISITED, alone.VISITED);
    ASSERT_EQ(ahead.IMAGE.size(), alone.IMAGE.size());
    EXPECT_TRUE(ahead.IMAGE == alone.IMAGE);
    SUBINTELLISENSEINIT();  // so that the fixture's shut-down empties the slot this walk filled
}

// The same for a tree wider than the parses ahead may run ahead of the walk: none is lost or
// parsed twice while they wait for the walk to take their tables.
TEST_F(CodeIntel, WideWalkWithParsesAheadBuildsTheSlotOfTheSequentialWalk) {
    FakeCompiler fc;
    G_TIDE.COMPILERPATH1 = fc.fbc;
    std::string top = WriteWideTree(fc.inc, 400);
    ASSERT_GE(FNISPOOLTHREADS(), 2);
    TWALKRESULT ahead = WalkFromScratch(top);
    SUBINTELLISENSESHUTDOWN();
    TWALKRESULT alone = WalkFromScratch(top);
    EXPECT_EQ(alone.PARSED, 1 + 400 + 1);
    EXPECT_EQ(ahead.PARSED, alone.PARSED);
    EXPECT_EQ(ahead.VISITED, alone.VISITED);
    EXPECT_TRUE(ahead.IMAGE == alone.IMAGE);
    SUBINTELLISENSEINIT();
}

// A scan that a newer one overtakes drops what it parsed ahead; the newer one's tables hold
// every header's symbols once.
TEST_F(CodeIntel, OvertakenScanLeavesEachHeaderSymbolOnce) {
    FakeCompiler fc;
    G_TIDE.COMPILERPATH1 = fc.fbc;
    WriteHeaderTree(fc.inc);
    std::string proj = LoadProject("#include \"top.bi\"\nSub Main3()\nEnd Sub\n");
    for (int i = 0; i < 3; ++i) SUBINTELLISENSEREBUILDPROJECTASYNC();
    WaitIdle();
    THISLOCK lock;
    const TFBSYMBOLTABLE& t = G_ASYSCACHES[0].SYMBOLS;
    std::map<std::string, int> seen;
    for (intptr_t i = 0; i < t.SYMBOLCOUNT; ++i) seen[t.SYMBOLS[i].NAME.str() + "@" + t.SYMBOLS[i].FILEPATH.str()]++;
    for (const auto& [key, count] : seen) EXPECT_EQ(count, 1) << key;
    for (const char* name : {"Useb0_0", "Tb11_2", "FromA11", "deep5", "TOPVALUE"})
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const auto& kv) { return kv.first.rfind(std::string(name) + "@", 0) == 0; }))
            << name;
    EXPECT_EQ(t.SORTEDCOUNT, t.SYMBOLCOUNT);  // sorted before publishing
    EXPECT_TRUE(FNISSYSHEADERVISIBLEINCONTEXT(lock.HELD(), fc.inc + "/sub/b11_2.bi"));
    RemoveTree(proj);
}

static std::string ImageOf(const TSYSCACHE& slot) {
    THISLOCK lock;
    return FNSYSCACHEBUILDIMAGE(lock.HELD(), slot, "0");
}

// The chains, buckets and name order of t are those of the table one built one symbol at a time.
static void ExpectLinkedAsOneByOne(const TFBSYMBOLTABLE& one, const TFBSYMBOLTABLE& t) {
    EXPECT_EQ(one.BUCKETCOUNT, t.BUCKETCOUNT);
    EXPECT_TRUE(std::equal(one.NAMECHAIN.begin(), one.NAMECHAIN.begin() + one.SYMBOLCOUNT, t.NAMECHAIN.begin()));
    EXPECT_TRUE(std::equal(one.OWNERCHAIN.begin(), one.OWNERCHAIN.begin() + one.SYMBOLCOUNT, t.OWNERCHAIN.begin()));
    EXPECT_TRUE(one.NAMEBUCKETS == t.NAMEBUCKETS);
    EXPECT_TRUE(one.OWNERBUCKETS == t.OWNERBUCKETS);
    EXPECT_TRUE(one.SORTEDINDEX == t.SORTEDINDEX);
}

// Cache files large enough to be decoded in parts on the pool read back as decoding them in
// one go does, and write the same bytes again.
TEST_F(CodeIntel, LargeCacheImagesDecodeInPartsAsInOne) {
    TSYSCACHE slot;
    {
        THISLOCK lock;
        for (int i = 0; i < 40000; ++i) {  // linked and sorted on the pool too
            // Names past the sort keys' twelve bytes too, equal ones in several parts.
            std::string name = (i % 4 ? "name" : "gtk_widget_get_property_") + std::to_string(i % 7000);
            TFBSYMBOL s = sym(name, 1 + i % 15, "/inc/f" + std::to_string(i / 500) + ".bi", i);
            s.OWNER = i % 3 ? "Owner" + std::to_string(i % 50) : "";
            s.SIGNATURE = "(x As Integer, y As T" + std::to_string(i % 11) + ")";
            s.ISPOINTER = i % 2;
            SUBFBSYMBOLTABLEADD(&slot.SYMBOLS, std::move(s));
        }
    }
    std::string image = ImageOf(slot);
    ASSERT_GE(FNISPOOLTHREADS(), 2);
    {
        // Damage found after the first parts went to the pool: those are dropped again.
        TSYSCACHE cut;
        EXPECT_EQ(FNSYSCACHEREADIMAGE(std::string_view(image).substr(0, image.size() * 3 / 4), "", "0", cut),
                  ECACHEREAD::MISMATCH);
        EXPECT_EQ(0, cut.SYMBOLS.SYMBOLCOUNT);
    }
    TSYSCACHE parts, whole;
    ASSERT_EQ(FNSYSCACHEREADIMAGE(image, "", "0", parts), ECACHEREAD::OK);
    SUBINTELLISENSESHUTDOWN();
    ASSERT_EQ(FNSYSCACHEREADIMAGE(image, "", "0", whole), ECACHEREAD::OK);
    const TFBSYMBOLTABLE &a = parts.SYMBOLS, &b = whole.SYMBOLS;
    ASSERT_EQ(a.SYMBOLCOUNT, slot.SYMBOLS.SYMBOLCOUNT);
    ASSERT_EQ(a.SYMBOLCOUNT, b.SYMBOLCOUNT);
    for (intptr_t i = 0; i < a.SYMBOLCOUNT; ++i) {
        const TFBSYMBOL &x = a.SYMBOLS[i], &y = b.SYMBOLS[i];
        ASSERT_TRUE(x.NAME == y.NAME && x.OWNER == y.OWNER && x.SIGNATURE == y.SIGNATURE && x.FILEPATH == y.FILEPATH &&
                    x.KIND == y.KIND && x.STARTLINE == y.STARTLINE && x.ISPOINTER == y.ISPOINTER)
            << i;
    }
    EXPECT_EQ(a.NAMECHAIN, b.NAMECHAIN);
    EXPECT_EQ(a.OWNERCHAIN, b.OWNERCHAIN);
    EXPECT_EQ(a.NAMEBUCKETS, b.NAMEBUCKETS);
    EXPECT_EQ(a.OWNERBUCKETS, b.OWNERBUCKETS);
    // Both as the table built one symbol at a time, name order included.
    SUBFBPARSERENSURESORTEDINDEX(&slot.SYMBOLS);
    const TFBSYMBOLTABLE& one = slot.SYMBOLS;
    ExpectLinkedAsOneByOne(one, a);
    ExpectLinkedAsOneByOne(one, b);
    {
        THISLOCK lock;
        EXPECT_TRUE(FNSYSCACHEBUILDIMAGE(lock.HELD(), parts, "0") == image);
    }
    SUBINTELLISENSEINIT();
}

// An image too small to be linked on the pool is linked from the folds read with it, its texts
// filled meanwhile: chains, buckets and name order as the table built one symbol at a time.
TEST_F(CodeIntel, SmallCacheImagesLinkAsBuiltOneByOne) {
    TSYSCACHE slot;
    for (int i = 0; i < 3000; ++i) {
        TFBSYMBOL s = sym("gtk_small_image_name_" + std::to_string(i % 900), 1 + i % 15, "/inc/s.bi", i);
        s.OWNER = i % 4 ? "Owner" + std::to_string(i % 30) : "";
        SUBFBSYMBOLTABLEADD(&slot.SYMBOLS, std::move(s));
    }
    std::string image = ImageOf(slot);
    ASSERT_GE(FNISPOOLTHREADS(), 2);
    TSYSCACHE back;
    ASSERT_EQ(FNSYSCACHEREADIMAGE(image, "", "0", back), ECACHEREAD::OK);
    SUBFBPARSERENSURESORTEDINDEX(&slot.SYMBOLS);
    const TFBSYMBOLTABLE &one = slot.SYMBOLS, &t = back.SYMBOLS;
    ASSERT_EQ(one.SYMBOLCOUNT, t.SYMBOLCOUNT);
    for (intptr_t i = 0; i < t.SYMBOLCOUNT; ++i)
        ASSERT_TRUE(one.SYMBOLS[i].NAME == t.SYMBOLS[i].NAME && one.SYMBOLS[i].OWNER == t.SYMBOLS[i].OWNER) << i;
    ExpectLinkedAsOneByOne(one, t);
}

// Images whose records end just before, at and after the edges of the parts decoded on the
// pool (their room made a part at a time meanwhile) read back as built one symbol at a time,
// with the files, their includes and their times on disk read beside them.
TEST_F(CodeIntel, CacheImagesAroundPartEdgesReadBackWhole) {
    constexpr int PART = 8192;
    ASSERT_GE(FNISPOOLTHREADS(), 2);
    for (int count : {1, PART - 1, PART, PART + 1, 2 * PART + 3}) {
        TSYSCACHE slot;
        {
            THISLOCK lock;
            for (int f = 0; f < 5; ++f) {
                int64_t index = FNISCACHETRACKFILE(slot, "/inc/e" + std::to_string(f) + ".bi", 1.0);
                std::string names[] = {"e" + std::to_string(f + 1) + ".bi", "crt.bi"};
                SUBISCACHESETINCLUDES(slot, index, names, f % 2 ? 2 : 0);
            }
            for (int i = 0; i < count; ++i) {
                TFBSYMBOL s = sym("edge_symbol_name_" + std::to_string(i % 3000), 1 + i % 15,
                                  "/inc/e" + std::to_string(i % 5) + ".bi", i);
                s.OWNER = i % 3 ? "Owner" + std::to_string(i % 40) : "";
                SUBFBSYMBOLTABLEADD(&slot.SYMBOLS, std::move(s));
            }
        }
        std::string image = ImageOf(slot);
        TSYSCACHE back;
        ASSERT_EQ(FNSYSCACHEREADIMAGE(image, "", "0", back), ECACHEREAD::OK) << count;
        ASSERT_EQ(back.SYMBOLS.SYMBOLCOUNT, count);
        ASSERT_EQ(back.FILECOUNT, 5);
        for (int f = 0; f < 5; ++f) {
            int64_t index = FNISCACHEFINDFILE(back, "/inc/e" + std::to_string(f) + ".bi");
            ASSERT_GE(index, 0) << f;
            EXPECT_EQ(back.FILES[(size_t)index].INCLUDES, slot.FILES[(size_t)f].INCLUDES) << f;
            EXPECT_EQ(back.FILES[(size_t)index].MODTIME, -1.0) << f;  // not on disk: looked at anew
        }
        for (intptr_t i = 0; i < count; ++i) {
            const TFBSYMBOL &x = slot.SYMBOLS.SYMBOLS[i], &y = back.SYMBOLS.SYMBOLS[i];
            ASSERT_TRUE(x.NAME == y.NAME && x.OWNER == y.OWNER && x.FILEPATH == y.FILEPATH && x.KIND == y.KIND &&
                        x.STARTLINE == y.STARTLINE)
                << count << " " << i;
        }
        SUBFBPARSERENSURESORTEDINDEX(&slot.SYMBOLS);
        ExpectLinkedAsOneByOne(slot.SYMBOLS, back.SYMBOLS);
        // Cut in its last part, after the room of the first ones was made: nothing is kept.
        TSYSCACHE cut;
        EXPECT_EQ(FNSYSCACHEREADIMAGE(std::string_view(image).substr(0, image.size() - 3), "", "0", cut),
                  ECACHEREAD::MISMATCH);
        EXPECT_EQ(0, cut.SYMBOLS.SYMBOLCOUNT);
    }
}

// A cache file is read a stretch of megabytes at a time: one whose head of file records runs past
// the first stretch, with records across the stretches' edges and one record longer than a
// stretch, loads to the very slot it was saved from; cut anywhere, it leaves the slot empty.
TEST_F(CodeIntel, LargeCacheFileLoadsAsSaved) {
    TISSETTINGS settings = FNISCOPYSETTINGS();
    std::string signature = FNISGETGLOBALINCLUDESIGNATURE(settings.INCLUDEDIRS);
    SUBSYSCACHELOADFROMDISK(0, settings);  // no file yet: the slot's folders as detected
    std::string saved;
    {
        THISLOCK lock;
        TSYSCACHE& live = G_ASYSCACHES[0];
        ASSERT_TRUE(live.LOADED);
        // About 5 MB of file records.
        std::vector<std::string> names(100);
        for (int k = 0; k < 100; ++k) names[(size_t)k] = std::string(120, 'i') + std::to_string(k) + ".bi";
        for (int f = 0; f < 400; ++f) {
            int64_t index = FNISCACHETRACKFILE(live, "/inc/f" + std::to_string(f) + ".bi", 1.0);
            SUBISCACHESETINCLUDES(live, index, names.data(), (int64_t)names.size());
        }
        std::string sig = "(" + std::string(200, 'p') + ")";
        for (int i = 0; i < 50001; ++i) {
            TFBSYMBOL s = sym("s" + std::to_string(i), 1 + i % 15, "/inc/f" + std::to_string(i / 700) + ".bi", i);
            s.SIGNATURE = sig + std::to_string(i % 97);
            if (i == 20000) {  // five texts of a megabyte
                s.NAME = std::string(1000000, 'n');
                s.TYPETEXT = std::string(1000000, 't');
                s.BASETYPE = std::string(1000000, 'b');
                s.SIGNATURE = std::string(1000000, 's');
                s.OWNER = std::string(1000000, 'o');
            }
            SUBFBSYMBOLTABLEADD(&live.SYMBOLS, std::move(s));
        }
        live.DIRTY = true;
    }
    SUBSYSCACHESAVETODISK(0, settings);
    {
        THISLOCK lock;
        saved = FNSYSCACHEBUILDIMAGE(lock.HELD(), G_ASYSCACHES[0], signature);
        SUBISCACHECLEARSLOT(G_ASYSCACHES[0]);
        G_ASYSCACHES[0].LOADED = false;
    }
    ASSERT_GT(saved.size(), (size_t)20 << 20);
    const std::string path = FNISGETSYSCACHEFILEPATH(0);
    ASSERT_EQ(ReadFile(path), saved);
    const size_t head = saved.find("s0");
    ASSERT_GT(head, (size_t)4 << 20);
    ASSERT_TRUE(SUBSYSCACHELOADFROMDISK(0, settings));
    {
        THISLOCK lock;
        TSYSCACHE& back = G_ASYSCACHES[0];
        EXPECT_EQ(back.SYMBOLS.SYMBOLCOUNT, 50001);
        ASSERT_EQ(back.FILECOUNT, 400);
        for (int f = 0; f < 400; ++f) back.FILES[(size_t)f].MODTIME = 1.0;  // not on disk: looked at anew
        EXPECT_TRUE(FNSYSCACHEBUILDIMAGE(lock.HELD(), back, signature) == saved);
    }
    const size_t large = saved.find(std::string(64, 'n'));
    for (size_t cut : {head / 2, head + 100, large + 2500000, saved.size() / 2, saved.size() - 1}) {
        SCOPED_TRACE(cut);
        {
            THISLOCK lock;
            SUBISCACHECLEARSLOT(G_ASYSCACHES[0]);
            G_ASYSCACHES[0].LOADED = false;
        }
        WriteFile(path, saved.substr(0, cut));
        EXPECT_FALSE(SUBSYSCACHELOADFROMDISK(0, settings));
        THISLOCK lock;
        EXPECT_TRUE(G_ASYSCACHES[0].LOADED);
        EXPECT_EQ(G_ASYSCACHES[0].SYMBOLS.SYMBOLCOUNT, 0);
        EXPECT_EQ(G_ASYSCACHES[0].FILECOUNT, 0);
    }
}

// A tracked file is found by any spelling of its path that differs only in ASCII letter case
// and slash direction, and by no other path.
TEST(SymbolCacheTrack, FilesAreFoundByCaseAndSlashFreeKeys) {
    TSYSCACHE slot;
    for (const char* p : {"/inc/Win/a.bi", "C:\\FB\\inc\\b.bi", "/inc/win/ab.bi", "/inc/\xC3\xA9.bi"})
        FNISCACHETRACKFILE(slot, p, 1.0);
    for (int i = 0; i < 1000; ++i) FNISCACHETRACKFILE(slot, "/many/H" + std::to_string(i) + ".bi", 1.0);
    const struct {
        const char* PATH;
        int64_t INDEX;
    } cases[] = {
        {"/inc/Win/a.bi", 0},   {"/INC/win/A.BI", 0},   {"\\inc\\win/a.bi", 0}, {"c:/fb/INC/B.bi", 1},
        {"/inc/win/ab.bi", 2},  {"/inc/win/a.b", -1},   {"/inc/win/ab.bj", -1}, {"/inc/win/a.bi ", -1},
        {"/inc/\xC3\xA9.bi", 3}, {"/inc/\xC3\x89.bi", -1}, {"/inc/win_a.bi", -1},   {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(FNISCACHEFINDFILE(slot, c.PATH), c.INDEX) << c.PATH;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(FNISCACHEFINDFILE(slot, "/MANY/h" + std::to_string(i) + ".BI"), 4 + i);
}

// Two walks that both found a header missing parse it both; only the first one's copy goes in,
// a newer version of the file replaces it.
TEST(SymbolCacheTrack, AHeaderStoredMeanwhileIsNotStoredTwice) {
    const char* text = "Declare Sub Once()\n#include \"x.bi\"\n";
    TFBSYMBOLTABLE parsed;
    SUBFBPARSEBUFFER(text, (intptr_t)strlen(text), "/inc/a.bi", &parsed);
    TSYSCACHE slot;
    THISLOCK lock;
    EXPECT_TRUE(FNISCACHETRACKHEADER(lock.HELD(), slot, "/inc/a.bi", 100.0, parsed, false));
    EXPECT_FALSE(FNISCACHETRACKHEADER(lock.HELD(), slot, "/inc/a.bi", 100.0, parsed, false));
    EXPECT_FALSE(FNISCACHETRACKHEADER(lock.HELD(), slot, "/inc/a.bi", 100.0, parsed, true));
    EXPECT_TRUE(FNISCACHETRACKHEADER(lock.HELD(), slot, "/inc/a.bi", 101.0, parsed, true));
    ASSERT_EQ(slot.FILECOUNT, 1);
    EXPECT_EQ(slot.FILES[0].MODTIME, 101.0);
    EXPECT_EQ(slot.FILES[0].INCLUDES, std::vector<std::string>{"x.bi"});
    SUBSYSCACHECLEAR(lock.HELD(), slot);
    SUBFBSYMBOLTABLEFREE(&parsed);
}
