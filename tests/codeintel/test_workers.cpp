// The indexing workers: one joined thread per kind, nothing accepted outside init..shutdown,
// and a lock that always locks.
#include <dirent.h>

#include <thread>

#include "codeintel/fb_index_pool.h"
#include "editor/sci_compat.h"
#include "test_queries_fixture.h"

namespace {

int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// A buffer that keeps the active-parse worker busy for a while.
std::string BigSource(int procs) {
    std::string s;
    for (int i = 0; i < procs; ++i)
        s += "Function F" + std::to_string(i) + "(ByVal n As Integer) As Integer\n  Dim v As Integer = n * " +
             std::to_string(i) + "\n  Return v\nEnd Function\n";
    return s;
}

bool ActiveTableHas(const std::string& name) {
    THISLOCK lock;
    for (intptr_t i = 0; i < G_TACTIVEFILETABLE.SYMBOLCOUNT; ++i)
        if (G_TACTIVEFILETABLE.SYMBOLS[i].NAME == name) return true;
    return false;
}

// A loaded project of one module, for the project-scan worker.
void LoadProject(const std::string& dir) {
    WriteFile(dir + "/main.bas", BigSource(50));
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = dir;
    G_TIDE.PROJFILE = dir + "/p.fbp";
    TPROJECTITEM item;
    item.PATH = dir + "/main.bas";
    item.ROLE = PROJITEM_MODULE;
    G_TIDE.PROJITEMS.assign(1, item);
    G_TIDE.PROJITEMCOUNT = 1;
}

using Workers = IntelTest;

}  // namespace

TEST_F(Workers, EachKindRunsOnOneThreadThatShutdownJoinsEvenWhenBusy) {
    SUBINTELLISENSESHUTDOWN();
    int base = ThreadCount();
    SUBINTELLISENSEINIT();
    // The project, active-buffer and written-file workers and the index pool they share, which
    // stays as large as it started.
    int pool = (int)FNISPOOLTHREADS();
    EXPECT_GE(pool, 2);
    EXPECT_EQ(ThreadCount(), base + 3 + pool);
    for (int i = 0; i < 5; ++i) {
        SUBISREQUESTACTIVEPARSE("/w/a.bas", "Sub Round" + std::to_string(i) + "()\nEnd Sub\n");
        ASSERT_TRUE(PumpUntil([] { return !FNISWORKERSBUSY(); }));
        EXPECT_EQ(ThreadCount(), base + 3 + pool) << "round " << i;
    }
    EXPECT_TRUE(ActiveTableHas("Round4"));

    // Busy at shut-down: the workers have work in hand and waiting; shutdown returns with their
    // threads gone and nothing published afterwards.
    std::string dir = MakeTempDir("zunvar-workers");
    LoadProject(dir);
    WriteFile(dir + "/big.bas", BigSource(20000));
    WriteFile(dir + "/next.bas", BigSource(10));
    SUBINTELLISENSEREBUILDPROJECTASYNC();
    SUBISREQUESTACTIVEPARSE("/w/big.bas", BigSource(20000));
    SUBINTELLISENSEUPDATESINGLEFILE(dir + "/big.bas");
    SUBINTELLISENSEUPDATESINGLEFILE(dir + "/next.bas");
    SUBINTELLISENSESHUTDOWN();
    EXPECT_EQ(ThreadCount(), base);
    EXPECT_FALSE(FNISWORKERSBUSY());
    PumpEvents();
    {
        THISLOCK lock;
        EXPECT_EQ(G_TACTIVEFILETABLE.SYMBOLCOUNT, 0);
        EXPECT_EQ(G_TPROJSYMTABLE.SYMBOLCOUNT, 0);
    }
    SUBINTELLISENSESHUTDOWN();  // a second call does no harm
    EXPECT_EQ(ThreadCount(), base);
    RemoveTree(dir);
}

TEST_F(Workers, RequestsOutsideInitAndShutdownAreIgnoredNotQueued) {
    SUBINTELLISENSESHUTDOWN();
    int base = ThreadCount();
    std::string dir = MakeTempDir("zunvar-workers");
    LoadProject(dir);
    for (int round = 0; round < 2; ++round) {
        SUBISREQUESTACTIVEPARSE("/w/early.bas", "Sub Early()\nEnd Sub\n");
        SUBINTELLISENSEREBUILDPROJECTASYNC();
        SUBINTELLISENSEUPDATESINGLEFILE(dir + "/main.bas");
        EXPECT_FALSE(FNISWORKERSBUSY());
        EXPECT_EQ(ThreadCount(), base);
        // Started afterwards, code intelligence has nothing left over to run.
        SUBINTELLISENSEINIT();
        EXPECT_FALSE(FNISWORKERSBUSY());
        EXPECT_FALSE(ActiveTableHas("Early"));
        {
            THISLOCK lock;
            EXPECT_EQ(G_TPROJSYMTABLE.SYMBOLCOUNT, 0);
        }
        SUBINTELLISENSESHUTDOWN();
    }
    RemoveTree(dir);
}

TEST(IntelLock, LocksBeforeInitialisation) {
    THISLOCK lock;
    bool taken = false;
    std::thread([&taken] {
        taken = G_HISMUTEX.try_lock();
        if (taken) G_HISMUTEX.unlock();
    }).join();
    EXPECT_FALSE(taken);
}

// A buffer too large to copy in one main-loop turn is copied a slice at a time: the worker gets it
// whole, also when it grows between two slices, and nothing of it when the editor goes meanwhile.
TEST_F(Workers, ALargeBufferReachesTheWorkerWholeAcrossSlices) {
    constexpr std::chrono::seconds SLOW_PARSE{60};
    if (!TestHasDisplay()) GTEST_SKIP() << "no display";
    std::string text = BigSource(20000);  // about 1.6 MB
    GtkWidget* sci = scintilla_new();
    g_object_ref_sink(sci);
    scintilla_send_message(SCINTILLA(sci), SCI_APPENDTEXT, text.size(), (sptr_t)text.data());
    SUBPARSESCIWIDGETBUFFERNOW(sci);
    EXPECT_TRUE(FNISWORKERSBUSY());  // slices still to copy
    // Between the first slice and the next, text lands at the end without an edit notice.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer w) -> gboolean {
            const char more[] = "Sub AddedMeanwhile()\nEnd Sub\n";
            scintilla_send_message(SCINTILLA(w), SCI_APPENDTEXT, sizeof more - 1, (sptr_t)more);
            return G_SOURCE_REMOVE;
        },
        sci, nullptr);
    // Parsing 1.6 MB takes seconds under a sanitizer on a loaded machine: the limit only ends a hang.
    ASSERT_TRUE(PumpUntil([] { return !FNISWORKERSBUSY(); }, SLOW_PARSE));
    EXPECT_TRUE(ActiveTableHas("F0"));
    EXPECT_TRUE(ActiveTableHas("F19999"));
    EXPECT_TRUE(ActiveTableHas("AddedMeanwhile"));

    SUBPARSESCIWIDGETBUFFERNOW(sci);
    g_object_unref(sci);  // gone before its slices are copied
    ASSERT_TRUE(PumpUntil([] { return !FNISWORKERSBUSY(); }, SLOW_PARSE));
    EXPECT_TRUE(ActiveTableHas("AddedMeanwhile"));  // the last whole parse stays
}
