// The GDB transport: two pipes, a reader thread that assembles lines under the line lock, a writer
// thread that sends queued commands, and the break into the debugged program.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/windows/win32_private.h"
#include "platform/windows/win_portable.h"

using namespace win32_private;

namespace {
// Commands for one GDB, written by that session's writer thread.
struct TGDBWRITER {
    HANDLE PIPE{nullptr};
    std::mutex LOCK;
    std::condition_variable READY;
    std::deque<std::string> QUEUE;
    // Set once under LOCK. The writer still sends what is queued, then ends.
    bool CLOSING{false};
};

struct TGDBREADER {
    HANDLE PIPE{nullptr};
    // Fixed when the thread starts, so a reader that outlives its session can be told from the
    // current one.
    uint64_t RUN{0};
};

// The line being assembled and the run it belongs to; guarded by g_line_lock.
CRITICAL_SECTION g_line_lock;
bool g_line_lock_ready = false;
std::string g_line;
// The copy of the run number that readers may compare, under the lock; g_current_run stays with
// the GUI thread. 0 matches no reader.
uint64_t g_line_run = 0;
// Bytes past this length are dropped until the line's end arrives, which bounds the memory one
// line can take.
constexpr size_t GDB_LINE_LIMIT = 16777215;

// GUI thread only.
uint64_t g_current_run = 0;
// Not reset when a session stops, so a late line from run 1 cannot pass for one of run 2.
uint64_t g_last_run = 0;
PROCESS_INFORMATION g_gdb{};
// Shared with the writer thread, which may still be sending after the GUI thread lets go.
std::shared_ptr<TGDBWRITER> g_writer;
uint32_t g_inferior_pid = 0;
// Holds threads of ended sessions too, until they are found finished or the program shuts down.
std::vector<HANDLE> g_threads;
}  // namespace

// A line of the given run on the GUI thread: lines of a session that has ended are dropped.
static void deliver(uint64_t run, const std::string& line) {
    // Needed besides the reader's own test: a line may already be posted when the session stops.
    if (run != g_current_run) return;
    if (uint32_t pid = FNWINMIINFERIORPID(line)) g_inferior_pid = pid;
    if (hooks().GDBLINE) hooks().GDBLINE(line);
}

// Owns its record and its pipe end. After the session ends it goes on reading and discards the
// bytes, until the pipe closes or the read fails.
static DWORD WINAPI FNGDBREADERTHREAD(LPVOID param) {
    std::unique_ptr<TGDBREADER> r(static_cast<TGDBREADER*>(param));
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(r->PIPE, buf, sizeof buf, &got, nullptr) && got > 0) {
        EnterCriticalSection(&g_line_lock);
        for (DWORD i = 0; i < got && r->RUN == g_line_run; ++i) {
            char c = buf[i];
            if (g_line.size() < GDB_LINE_LIMIT) g_line += c;
            // The end character is stored before this test, so it stays in the line. The bytes
            // "^done\r\n" are delivered as "^done\r" and then "\n".
            if ((c == '\n' || c == '\r') && !g_line.empty()) {
                uint64_t run = r->RUN;
                std::string line;
                line.swap(g_line);
                post([run, line] { deliver(run, line); });
            }
        }
        LeaveCriticalSection(&g_line_lock);
    }
    CloseHandle(r->PIPE);
    return 0;
}

static DWORD WINAPI FNGDBWRITERTHREAD(LPVOID param) {
    // The heap-held shared pointer keeps the queue and its lock alive until this thread returns,
    // even after g_writer is reset.
    std::unique_ptr<std::shared_ptr<TGDBWRITER>> holder(static_cast<std::shared_ptr<TGDBWRITER>*>(param));
    TGDBWRITER& w = **holder;
    for (;;) {
        std::string text;
        {
            std::unique_lock<std::mutex> hold(w.LOCK);
            w.READY.wait(hold, [&] { return !w.QUEUE.empty() || w.CLOSING; });
            // An empty queue after the wait means CLOSING is set. Testing the queue rather than
            // the flag lets the final exit command go out.
            if (w.QUEUE.empty()) break;
            text = std::move(w.QUEUE.front());
            w.QUEUE.pop_front();
        }
        DWORD put = 0;
        // Written with the lock released, so a GDB that is slow to read holds up this thread and
        // not the one queueing commands.
        if (!WriteFile(w.PIPE, text.data(), (DWORD)text.size(), &put, nullptr)) break;
    }
    CloseHandle(w.PIPE);
    return 0;
}

static void forget_ended_threads() {
    std::vector<HANDLE> running;
    for (HANDLE h : g_threads) {
        // A zero timeout only polls, so starting a session never waits for the threads of an
        // earlier one.
        if (WaitForSingleObject(h, 0) == WAIT_OBJECT_0) CloseHandle(h);
        else running.push_back(h);
    }
    g_threads.swap(running);
}

static bool start_thread(LPTHREAD_START_ROUTINE fn, void* param) {
    HANDLE h = CreateThread(nullptr, 0, fn, param, 0, nullptr);
    if (h) g_threads.push_back(h);
    return h != nullptr;
}

bool FNWINGDBSTART(const std::string& program) {
    if (!g_line_lock_ready) {
        InitializeCriticalSection(&g_line_lock);
        g_line_lock_ready = true;
    }
    forget_ended_threads();
    HANDLE out_rd = nullptr, out_wr = nullptr, in_rd = nullptr, in_wr = nullptr;
    if (!make_pipe(out_rd, out_wr, PARENT_READS)) return false;
    if (!make_pipe(in_rd, in_wr, PARENT_WRITES)) {
        close_handle(out_rd);
        close_handle(out_wr);
        return false;
    }
    TSTART s;
    s.COMMANDLINE = FNWINJOINARGV({program, "--interpreter=mi3", "-q"});
    PROCESS_INFORMATION pi;
    bool started = start_piped_process(s, in_rd, out_wr, pi);
    if (!started) {
        close_handle(out_rd);
        close_handle(in_wr);
        return false;
    }
    g_gdb = pi;
    g_inferior_pid = 0;
    // Numbers start at 1, which leaves 0 to mean that no session is active.
    g_current_run = ++g_last_run;
    // Set before the reader thread exists; otherwise its first bytes would fail the run test and
    // be lost. Clearing the line drops any unfinished text of the previous run.
    EnterCriticalSection(&g_line_lock);
    g_line_run = g_current_run;
    g_line.clear();
    LeaveCriticalSection(&g_line_lock);

    auto writer = std::make_shared<TGDBWRITER>();
    writer->PIPE = in_wr;
    g_writer = writer;
    auto* reader = new TGDBREADER{out_rd, g_current_run};
    auto* holder = new std::shared_ptr<TGDBWRITER>(writer);
    // A started thread owns the pipe end and the record. If it cannot start, both are released
    // here.
    if (!start_thread(FNGDBREADERTHREAD, reader)) {
        CloseHandle(out_rd);
        delete reader;
    }
    if (!start_thread(FNGDBWRITERTHREAD, holder)) {
        CloseHandle(in_wr);
        delete holder;
        g_writer.reset();
    }
    return true;
}

void SUBWINGDBSEND(const std::string& command) {
    if (!g_writer) return;
    std::lock_guard<std::mutex> hold(g_writer->LOCK);
    if (g_writer->CLOSING) return;
    g_writer->QUEUE.push_back(command + "\n");
    g_writer->READY.notify_one();
}

void SUBWINGDBINTERRUPTPID(uint32_t pid) {
    if (pid == 0) return;
    HANDLE h = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    if (!h) return;
    // Makes the process hit a breakpoint in a new thread of its own, which hands control to its
    // debugger.
    DebugBreakProcess(h);
    CloseHandle(h);
}

void SUBWINGDBINTERRUPT() { SUBWINGDBINTERRUPTPID(g_inferior_pid); }

bool FNWINGDBACTIVE() { return g_current_run != 0; }

uint32_t FNWINGDBINFERIORPID() { return g_inferior_pid; }

void SUBWINGDBSTOP(bool program_running) {
    // Comes first because the interrupt reads g_inferior_pid, which the next step clears.
    if (program_running) SUBWINGDBINTERRUPT();
    g_inferior_pid = 0;
    g_current_run = 0;
    // The lock exists only after a first start, and this function may run without one, as at
    // shut-down.
    if (g_line_lock_ready) {
        EnterCriticalSection(&g_line_lock);
        g_line_run = 0;
        g_line.clear();
        LeaveCriticalSection(&g_line_lock);
    }
    if (g_writer) {
        // Commands still queued belong to the session that ends.
        std::lock_guard<std::mutex> hold(g_writer->LOCK);
        g_writer->QUEUE.clear();
        g_writer->QUEUE.push_back("-gdb-exit\n");
        g_writer->CLOSING = true;
        g_writer->READY.notify_one();
    }
    // Drops only this side's reference, after the guard above has released the lock inside the
    // object.
    g_writer.reset();
    if (g_gdb.hProcess) {
        TerminateProcess(g_gdb.hProcess, 0);
        CloseHandle(g_gdb.hProcess);
    }
    if (g_gdb.hThread) CloseHandle(g_gdb.hThread);
    g_gdb = PROCESS_INFORMATION{};
}

void SUBWINGDBSHUTDOWN() {
    // GDB has to be ended before the waits, or a reader could sit in ReadFile for the whole
    // timeout.
    SUBWINGDBSTOP(false);
    for (HANDLE h : g_threads) {
        // GDB is gone, so its pipes have ended; a read still blocked is cancelled.
        if (WaitForSingleObject(h, 2000) == WAIT_TIMEOUT) {
            CancelSynchronousIo(h);
            WaitForSingleObject(h, 2000);
        }
        CloseHandle(h);
    }
    g_threads.clear();
}
