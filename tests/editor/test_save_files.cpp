// Saves on real files: permissions, owners, links, killed writers, and what a second open finds.
#include <dirent.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include "editor/encoding_utils.h"
#include "project/project_core.h"
#include "support/test_support.h"

namespace {

// Handing a file to this uid with chown needs privilege. The "file of another owner" case checks
// that its chown succeeds, so the test has to run with that right.
constexpr uid_t kOtherUid = 54321;
constexpr gid_t kOtherGid = 54321;

// Ties a temporary folder to a scope: the destructor deletes the whole tree, also when an ASSERT
// leaves the test early. Pass it by reference, since a copy would delete the same folder a second
// time.
struct Folder {
    std::string dir = MakeTempDir("zunvar-save");
    ~Folder() { RemoveTree(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
};

struct stat StatOf(const std::string& p) {
    // Zeroed first, so a failed lstat gives mode 0 instead of stack garbage. lstat does not follow
    // links, which is what lets a caller see that a name is still a symbolic link.
    struct stat st {};
    lstat(p.c_str(), &st);
    return st;
}

// Names in dir that start with "." and hold the writers' tags: what a save must never leave behind.
std::vector<std::string> Leftovers(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    // readdir gives names in no fixed order, so a caller that compares the whole list has to sort
    // it. The scan does not descend into subfolders; a test that saves into one checks that folder
    // separately.
    while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.find(".zvtmp-") != std::string::npos || n.find(".zvcopy-") != std::string::npos ||
            (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0))
            out.push_back(n);
    }
    closedir(d);
    return out;
}

std::vector<std::string> CopiesIn(const std::string& dir) {
    std::vector<std::string> out;
    // Full paths are returned, unlike the bare names from Leftovers, so the results can go
    // straight to ReadFile.
    for (const std::string& n : Leftovers(dir))
        if (n.find(".zvcopy-") != std::string::npos) out.push_back(dir + "/" + n);
    return out;
}

// A pid that surely belongs to no process: a child that has already been reaped.
pid_t DeadPid() {
    pid_t p = fork();
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which would
    // otherwise run or be flushed twice.
    if (p == 0) _exit(0);
    // Until it is reaped the child stays a zombie and its pid still counts as existing.
    waitpid(p, nullptr, 0);
    return p;
}

// Cyrillic text, varied enough that 8-bit decoders meet bytes they lack, large enough for many writes.
std::string BigText(size_t bytes, char tag) {
    // Each line is 33 bytes: 21 of ASCII and six Cyrillic letters of two bytes each. The loop
    // below adds whole lines, so the result can exceed the requested size by up to 32 bytes, which
    // the reserve allows for.
    std::string line = std::string("Dim ") + tag + " As String = \"\xD0\x98\xD0\xB7\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0\"\n";
    std::string s;
    s.reserve(bytes + line.size());
    while (s.size() < bytes) s += line;
    return s;
}

}  // namespace

// Each kind of file a user may have open, saved through its own name, ending with the bytes on disk.
TEST(SaveOnDisk, FileKindsKeepModeOwnerLinksAndRefuseWhatMayNotBeWritten) {
    // Each row builds its file in a new folder, states whether the save must succeed, and inspects
    // the disk afterwards. The loop at the end adds the checks common to all rows: the reported
    // reason and no leftovers.
    struct Case {
        const char* label;
        std::function<std::string(Folder&)> make;  // returns the name the editor has open
        bool saves;
        std::function<void(Folder&, const std::string&)> check;
    } cases[] = {
        {"read-only file of our own",
         [](Folder& f) {
             WriteFile(f.path("ro.bas"), "old");
             // Renaming a new file over this one would need write permission on the folder alone,
             // so mode 0444 does not by itself stop a save. The refusal has to come from looking
             // at the file.
             chmod(f.path("ro.bas").c_str(), 0444);
             return f.path("ro.bas");
         },
         false,
         [](Folder&, const std::string& p) {
             EXPECT_EQ(ReadFile(p), "old");
             EXPECT_EQ(StatOf(p).st_mode & 07777, 0444u);
         }},
        {"file of another owner",
         [](Folder& f) {
             WriteFile(f.path("other.bas"), "old");
             chmod(f.path("other.bas").c_str(), 0664);
             // The mode is set before the owner changes, because afterwards the file is no longer
             // ours to chmod without privilege.
             EXPECT_EQ(chown(f.path("other.bas").c_str(), kOtherUid, kOtherGid), 0);
             return f.path("other.bas");
         },
         true,
         [](Folder&, const std::string& p) {
             EXPECT_EQ(ReadFile(p), "new");
             struct stat st = StatOf(p);
             // A new file renamed over the old name would belong to the saving process, so these
             // checks fail if the save replaces the file without keeping its owner.
             EXPECT_EQ(st.st_uid, kOtherUid);
             EXPECT_EQ(st.st_gid, kOtherGid);
             EXPECT_EQ(st.st_mode & 07777, 0664u);
         }},
        {"symbolic link into another folder",
         [](Folder& f) {
             mkdir(f.path("real").c_str(), 0755);
             WriteFile(f.path("real/t.bas"), "old");
             chmod(f.path("real/t.bas").c_str(), 0640);
             // A relative target is resolved from the folder holding the link, not from the
             // working directory.
             symlink("real/t.bas", f.path("link.bas").c_str());
             return f.path("link.bas");
         },
         true,
         [](Folder& f, const std::string& p) {
             // A rename onto the link's own name would leave a regular file here and the old text
             // in real/t.bas.
             EXPECT_TRUE(S_ISLNK(StatOf(p).st_mode));
             EXPECT_EQ(ReadFile(f.path("real/t.bas")), "new");
             EXPECT_EQ(StatOf(f.path("real/t.bas")).st_mode & 07777, 0640u);
             // The common check looks at the top folder alone, so temporary files beside the
             // link's target are looked for here.
             EXPECT_TRUE(Leftovers(f.path("real")).empty());
         }},
        {"hard-linked file",
         [](Folder& f) {
             // Longer than the new text on purpose: an in-place write that did not shorten the
             // file would leave "new old old".
             WriteFile(f.path("h.bas"), "old old old");
             link(f.path("h.bas").c_str(), f.path("h2.bas").c_str());
             return f.path("h.bas");
         },
         true,
         [](Folder& f, const std::string& p) {
             EXPECT_EQ(ReadFile(p), "new");
             EXPECT_EQ(ReadFile(f.path("h2.bas")), "new");
             // Equal inode numbers show the two names still share one file; replacing h.bas by
             // rename would have split them.
             EXPECT_EQ(StatOf(p).st_ino, StatOf(f.path("h2.bas")).st_ino);
         }},
        {"private file 0600",
         [](Folder& f) {
             WriteFile(f.path("p.bas"), "old");
             chmod(f.path("p.bas").c_str(), 0600);
             return f.path("p.bas");
         },
         true,
         [](Folder&, const std::string& p) {
             EXPECT_EQ(ReadFile(p), "new");
             // The mask removes the file type bits and keeps the permissions. A replacement
             // created with ordinary new-file permissions could expose private text to other
             // users.
             EXPECT_EQ(StatOf(p).st_mode & 07777, 0600u);
         }},
        {"new file",
         [](Folder& f) { return f.path("fresh.bas"); },
         true,
         [](Folder&, const std::string& p) {
             EXPECT_EQ(ReadFile(p), "new");
             EXPECT_EQ(StatOf(p).st_mode & 07777, FNFSNEWFILEMODE());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Folder f;
        std::string p = c.make(f);
        // Starts as NONE, so a successful save must leave it at NONE, while the read-only row must
        // turn it into WRITE.
        ESAVEFAILURE why = ESAVEFAILURE::NONE;
        EXPECT_EQ(FNSAVETEXTFILEFROMUTF8(p, "new", "UTF-8", false, &why), c.saves);
        EXPECT_EQ(why, c.saves ? ESAVEFAILURE::NONE : ESAVEFAILURE::WRITE);
        c.check(f, p);
        EXPECT_TRUE(Leftovers(f.dir).empty());
    }
}

namespace {

// Exit status by which the child says tracing was refused. It differs from the 0 the child returns
// after finishing its save.
constexpr int kNoTracing = 97;
struct NoTracing {};

// Runs save() in a traced child and kills it with SIGKILL when the nth call of syscall_no returns.
// True when the kill happened before the child finished on its own.
bool KillChildAtSyscall(const std::function<void()>& save, long syscall_no, int nth) {
    // The child works on a copy of this process's memory, so nothing save() changes there comes
    // back; its effects are seen through the files alone.
    pid_t pid = fork();
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kNoTracing);
        // Stops the child before save() begins, giving the parent time to set the trace options.
        // Without it early system calls could pass uncounted.
        raise(SIGSTOP);
        save();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoTracing) throw NoTracing();
    // TRACESYSGOOD marks system call stops as SIGTRAP | 0x80, which tells them apart from a real
    // SIGTRAP. EXITKILL makes sure the child does not outlive a test process that dies.
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, (void*)(long)(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    int seen = 0;
    // Each system call stops the child twice, on entry and on return, and nothing in the stop
    // itself says which, so this flag alternates. Signal stops must not flip it.
    bool entering = true;
    int pass = 0;
    for (;;) {
        // Runs to the next stop and delivers the signal in pass, if any. The first round passes 0,
        // which swallows the child's own SIGSTOP; delivering it would stop the child again.
        ptrace(PTRACE_SYSCALL, pid, nullptr, (void*)(long)pass);
        pass = 0;
        if (waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) return false;
        if (!WIFSTOPPED(status)) continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // A signal meant for the child is held here and handed over on the next resume, so
            // tracing does not change how the child reacts to it.
            pass = WSTOPSIG(status);
            continue;
        }
        if (entering) {
            entering = false;
            continue;
        }
        entering = true;
        struct user_regs_struct regs;
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        // On x86-64 rax already holds the return value at this stop, so the call number is read
        // from orig_rax. seen grows on matching calls alone: with SYS_pwrite64 and nth 3, the
        // third pwrite64 has taken effect when the child dies.
        if ((long)regs.orig_rax == syscall_no && ++seen == nth) {
            kill(pid, SIGKILL);
            // Waits until the child is really gone, so its files no longer change and its pid
            // counts as dead when the next save looks for leftovers.
            waitpid(pid, &status, 0);
            return true;
        }
    }
}

}  // namespace

// A writer killed at any point leaves the old bytes, the new bytes, or a complete copy of the new bytes beside
// the file; the next save removes what the killed one left.
TEST(SaveOnDisk, KilledWriterLeavesOldOrNewOrACompleteCopy) {
    // The texts differ in size and in the tag letter on each line, so a file mixing both equals
    // neither.
    const std::string before = BigText(4u << 20, 'o'), after = BigText(5u << 20, 'n');
    struct Kind {
        const char* label;
        bool in_place;                              // written in place after a copy beside it
        std::function<std::string(Folder&)> make;  // the name saved; the file itself is "target"
    } kinds[] = {
        {"plain", false, [](Folder& f) { return f.path("target"); }},
        {"symbolic link", false,
         [](Folder& f) {
             symlink("target", f.path("link").c_str());
             return f.path("link");
         }},
        {"hard link", true,
         [](Folder& f) {
             link(f.path("target").c_str(), f.path("second").c_str());
             return f.path("target");
         }},
        {"other owner", true,
         [](Folder& f) {
             chown(f.path("target").c_str(), kOtherUid, kOtherGid);
             return f.path("target");
         }},
    };
    // The new text takes 5 writes of 1 MiB; an in-place save writes it twice (copy, then the file).
    struct Point {
        // A point that the save never reaches makes KillChildAtSyscall return false and fails the
        // test. That is why points belonging to one way of saving are skipped for the other kinds
        // below.
        long syscall_no;
        int nth;
        bool in_place_only;
    } points[] = {{SYS_pwrite64, 1, false}, {SYS_pwrite64, 3, false}, {SYS_fsync, 1, false},
                  {SYS_rename, 1, false},   {SYS_link, 1, true},      {SYS_pwrite64, 6, true},
                  {SYS_pwrite64, 8, true},  {SYS_ftruncate, 1, true}, {SYS_fsync, 3, true}};
    for (const Kind& k : kinds) {
        for (const Point& pt : points) {
            if (pt.in_place_only && !k.in_place) continue;
            if (pt.syscall_no == SYS_rename && k.in_place) continue;
            SCOPED_TRACE(std::string(k.label) + " killed at syscall " + std::to_string(pt.syscall_no) + " #" +
                         std::to_string(pt.nth));
            Folder f;
            ASSERT_TRUE(WriteFile(f.path("target"), before));
            std::string name = k.make(f);
            bool killed = false;
            try {
                killed = KillChildAtSyscall([&] { FNSAVETEXTFILEFROMUTF8(name, after, "UTF-8", false); },
                                            pt.syscall_no, pt.nth);
            } catch (const NoTracing&) {
                // Leaves the whole test, not just this round, since tracing would be refused for
                // the other points too.
                GTEST_SKIP() << "this machine does not let a process trace its child";
            }
            EXPECT_TRUE(killed);
            std::string now = ReadFile(f.path("target"));
            std::vector<std::string> copies = CopiesIn(f.dir);
            for (const std::string& c : copies) EXPECT_EQ(ReadFile(c), after);  // a copy is always whole
            // A damaged target is acceptable only with a copy beside it. The comparison sits
            // inside EXPECT_TRUE so that a failure prints the size and not megabytes of text.
            EXPECT_TRUE(now == before || now == after || !copies.empty()) << "size " << now.size();
            if (!k.in_place) {
                EXPECT_TRUE(now == before || now == after);  // renamed into place: never mixed
            }
            // The copy is offered while the file differs from it; what else the killed writer left goes with
            // the next save.
            std::vector<std::string> kept = FNFSINTERRUPTEDCOPIES(f.path("target"));
            // Reads as (copies.empty() || now == after) ? 0 : 1. A hard-linked target cut short
            // after its copy was completed gives 1; once the target equals the new text the copy
            // has no further use and 0 is expected.
            EXPECT_EQ(kept.size(), copies.empty() || now == after ? 0u : 1u);
            ASSERT_TRUE(FNSAVETEXTFILEFROMUTF8(name, "final", "UTF-8", false));
            EXPECT_EQ(ReadFile(f.path("target")), "final");
            // An offered copy holds text the user may still want, so the test deletes it itself
            // before requiring an empty list.
            for (const std::string& c : kept) unlink(c.c_str());
            EXPECT_TRUE(Leftovers(f.dir).empty());
        }
    }
}

TEST(SaveOnDisk, LeftoversOfDeadWritersAreRemovedAndCopiesKeptUnlessEqual) {
    Folder f;
    std::string p = f.path("m.bas");
    ASSERT_TRUE(WriteFile(p, "current"));
    std::string dead = std::to_string((long)DeadPid());
    std::string self = std::to_string((long)getpid());
    // The number after the tag is the writer's pid. The files cover a dead writer, a name without
    // a pid, a live writer, two copies and a temporary file of another document.
    WriteFile(f.path(".m.bas.zvtmp-" + dead + "-0001"), std::string(1000, 'x'));
    WriteFile(f.path(".m.bas.zvtmp-Ab3dEf"), "from an older build");
    WriteFile(f.path(".m.bas.zvtmp-" + self + "-0002"), "a writer of this process is busy with it");
    WriteFile(f.path(".m.bas.zvcopy-" + dead + "-0003"), "complete new text");
    WriteFile(f.path(".m.bas.zvcopy-" + dead + "-0004"), "current");
    WriteFile(f.path(".other.bas.zvtmp-" + dead + "-0005"), "another file's");

    // The two are the dead writer's -0001 and the pid-less Ab3dEf. The live writer's -0002 and
    // other.bas's -0005 must stay, and copies are not part of this count.
    EXPECT_EQ(FNFSREMOVESTALETEMPS(p), 2);
    std::vector<std::string> kept = FNFSINTERRUPTEDCOPIES(p);
    // Copy -0004 equals the file's present text, so offering it would be pointless; -0003 differs
    // and is offered.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadFile(kept[0]), "complete new text");
    std::vector<std::string> left = Leftovers(f.dir);
    std::sort(left.begin(), left.end());
    // Also shows that -0004 is gone from disk. The order follows the sort: "zvcopy" before
    // "zvtmp", and ".m" before ".other".
    EXPECT_EQ(left, (std::vector<std::string>{".m.bas.zvcopy-" + dead + "-0003", ".m.bas.zvtmp-" + self + "-0002",
                                              ".other.bas.zvtmp-" + dead + "-0005"}));
    EXPECT_EQ(ReadFile(p), "current");
}

// Settings, project and cache files: one writer routine for all of them.
TEST(AtomicWrite, KeepsModeAndLinksAndUsesExclusiveTemporaryNames) {
    Folder f;
    std::string ini = f.path("ide.ini");
    ASSERT_TRUE(WriteFile(ini, "old"));
    chmod(ini.c_str(), 0600);
    // A planted ide.ini.tmp link must not let the write reach the file it points to.
    ASSERT_TRUE(WriteFile(f.path("victim"), "victim"));
    symlink("victim", f.path("ide.ini.tmp").c_str());
    EXPECT_TRUE(FNFSWRITEFILEATOMIC(ini, "new", ini + ".tmp"));
    EXPECT_EQ(ReadFile(ini), "new");
    EXPECT_EQ(StatOf(ini).st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFile(f.path("victim")), "victim");
    // Leftovers also matches a plain .tmp ending, so this requires the planted ide.ini.tmp link
    // itself to be gone.
    EXPECT_TRUE(Leftovers(f.dir).empty());

    mkdir(f.path("conf").c_str(), 0755);
    ASSERT_TRUE(WriteFile(f.path("conf/real.ini"), "old"));
    chmod(f.path("conf/real.ini").c_str(), 0640);
    symlink("conf/real.ini", f.path("linked.ini").c_str());
    EXPECT_TRUE(FNFSWRITEFILEATOMIC(f.path("linked.ini"), "through link", f.path("linked.ini.tmp")));
    EXPECT_TRUE(S_ISLNK(StatOf(f.path("linked.ini")).st_mode));
    EXPECT_EQ(ReadFile(f.path("conf/real.ini")), "through link");
    EXPECT_EQ(StatOf(f.path("conf/real.ini")).st_mode & 07777, 0640u);
    EXPECT_TRUE(Leftovers(f.path("conf")).empty());

    // With this mask a requested 0666 becomes 0600, so the check below shows that a new file
    // honours the umask. The mask belongs to the whole process and is put back before anything
    // else is created.
    mode_t old_mask = umask(077);
    EXPECT_TRUE(FNFSWRITEFILEATOMIC(f.path("new.fbp"), "x"));
    umask(old_mask);
    EXPECT_EQ(StatOf(f.path("new.fbp")).st_mode & 07777, 0600u);
    // Missing parent folders are not created; the write reports failure.
    EXPECT_FALSE(FNFSWRITEFILEATOMIC(f.path("missing/dir/x.ini"), "x"));
}

TEST(AtomicWrite, ConcurrentWritersNeverDestroyEachOther) {
    Folder f;
    std::string p = f.path("shared.txt");
    // Different lengths and letters make a blend, or a long text overwritten by a short one,
    // visible in the final comparison.
    const std::string a(300000, 'a'), b(200000, 'b');
    int failures = 0;
    // Each thread counts failures in its own int, read after both joins, so the counters need no
    // lock.
    auto writer = [&](const std::string& text, int* failed) {
        for (int i = 0; i < 60; ++i)
            if (!FNFSWRITEFILEATOMIC(p, text)) ++*failed;
    };
    int fa = 0, fb = 0;
    // std::thread copies its arguments; cref passes the large strings by reference, which works
    // because both outlive the joins.
    std::thread ta(writer, std::cref(a), &fa), tb(writer, std::cref(b), &fb);
    ta.join();
    tb.join();
    failures = fa + fb;
    EXPECT_EQ(failures, 0);
    std::string now = ReadFile(p);
    EXPECT_TRUE(now == a || now == b);
    EXPECT_TRUE(Leftovers(f.dir).empty());
}

// Whatever a file holds, opening and saving without an edit writes back the bytes read, and an edit at the
// end changes only those bytes.
TEST(SaveOnDisk, UneditedTextIsWrittenBackAsRead) {
    struct Case {
        const char* label;
        // A std::string, so that rows can hold zero bytes by giving an explicit length.
        std::string bytes;
        // A stray 0xFF makes the text invalid UTF-8, and the label then depends on the other
        // bytes. 0x98, the second byte of the first letter in row two, has no meaning in
        // Windows-1251, so that row stays UTF-8; row three lacks it and becomes Windows-1251.
        const char* encoding;  // the label the file gets
    } cases[] = {
        {"Cyrillic UTF-8 with a zero byte",
         std::string("\xD0\x98\xD0\xBC\xD1\x8F = 1\n\0\xD1\x88\xD0\xB0\xD0\xB3\n", 20), "UTF-8"},
        {"UTF-8 with a stray 0xFF and 0x98 bytes", "\xD0\x98\xD0\xBC\xD1\x8F \xFF\n", "UTF-8"},
        {"UTF-8 with a stray 0xFF, all bytes defined in Windows-1251", "\xD0\xB0\xD0\xB1 \xFF\n", "Windows-1251"},
        {"UTF-16LE mark then an odd byte", std::string("\xFF\xFE" "A", 3), "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Folder f;
        std::string p = f.path("f.bas");
        ASSERT_TRUE(WriteFile(p, c.bytes));
        std::string text, enc;
        bool bom = false;
        ASSERT_TRUE(FNLOADTEXTFILEUTF8(p, "UTF-8", text, enc, bom));
        EXPECT_EQ(enc, c.encoding);
        // The label and mark flag found by the load must go back with the text, since together
        // they decide which bytes are written.
        ASSERT_TRUE(FNSAVETEXTFILEFROMUTF8(p, text, enc, bom));
        EXPECT_EQ(ReadFile(p), c.bytes);
        ASSERT_TRUE(FNSAVETEXTFILEFROMUTF8(p, text + "x", enc, bom));
        // The added letter is one byte in every row. The UTF-16 row must become FF FE 41 78, with
        // the odd bytes kept and no second byte for the x.
        EXPECT_EQ(ReadFile(p), c.bytes + "x");
    }
}
