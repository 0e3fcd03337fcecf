#include "codeintel/fb_index_pool.h"

#include <malloc.h>
#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "editor/fb_lexer.h"

namespace {

struct TQUEUEDTASK {
    TISTASKGROUP* GROUP;
    std::function<void()> RUN;
};

// Everything is guarded by LOCK; THREADS is only changed by start and stop on one thread at a time.
struct TINDEXPOOL {
    std::mutex LOCK;
    std::condition_variable WAKE;
    std::deque<TQUEUEDTASK> QUEUE;
    std::vector<std::thread> THREADS;
    bool RUNNING{false};
    bool STOP{false};
    int64_t WORK{0};  // tasks queued or running
};

TINDEXPOOL& pool() {
    static TINDEXPOOL* p = new TINDEXPOOL;  // outlives the threads' last use at exit
    return *p;
}

// While the pool works (a scan), blocks of a megabyte and more are mapped apart and unmapped
// when freed. By default the allocator raises that limit to the largest block freed so far,
// which puts a scan's large temporaries into the parse threads' heaps; long-lived texts made
// beside them then keep pages resident that the trim could otherwise give back. At rest the
// limit is the allocator's own highest, so that an editor's re-parse at every key reuses its
// heap instead of mapping fresh pages. Under the pool's lock.
void work_changed(TINDEXPOOL& p, int64_t delta) {
    int64_t before = p.WORK;
    p.WORK += delta;
#ifdef __GLIBC__
    if ((before == 0) != (p.WORK == 0)) mallopt(M_MMAP_THRESHOLD, p.WORK > 0 ? 1 << 20 : 32 << 20);
#endif
    (void)before;
}

void finish(TISTASKGROUP* g) {
    std::lock_guard<std::mutex> lk(g->LOCK);
    if (--g->PENDING == 0) g->DONE.notify_all();
}

// Runs a task taken off the queue and tells its group.
void run_taken(TINDEXPOOL& p, TQUEUEDTASK& t) {
    t.RUN();
    t.RUN = nullptr;  // the task's captures go before the group is told
    finish(t.GROUP);
    std::lock_guard<std::mutex> lk(p.LOCK);
    work_changed(p, -1);
}

void thread_loop() {
    TINDEXPOOL& p = pool();
    std::unique_lock<std::mutex> lk(p.LOCK);
    for (;;) {
        p.WAKE.wait(lk, [&p] { return p.STOP || !p.QUEUE.empty(); });
        if (p.STOP) return;
        TQUEUEDTASK t = std::move(p.QUEUE.front());
        p.QUEUE.pop_front();
        lk.unlock();
        run_taken(p, t);
        lk.lock();
    }
}

// Takes a queued task of the group off the queue; false when none is left.
bool take_own(TISTASKGROUP& g, TQUEUEDTASK& out) {
    TINDEXPOOL& p = pool();
    std::lock_guard<std::mutex> lk(p.LOCK);
    for (auto it = p.QUEUE.begin(); it != p.QUEUE.end(); ++it)
        if (it->GROUP == &g) {
            out = std::move(*it);
            p.QUEUE.erase(it);
            return true;
        }
    return false;
}

}  // namespace

void SUBISPOOLSTART() {
    TINDEXPOOL& p = pool();
    std::lock_guard<std::mutex> lk(p.LOCK);
    if (p.RUNNING) return;
    // Each thread keeps the allocator's heap of its own: sharing one with the GUI thread makes a
    // key press wait for the heap's lock behind parse threads that hold it (or were preempted
    // holding it). The pages they free go back when the scan ends (SUBISRELEASEFREEMEMORY).
    unsigned hw = std::thread::hardware_concurrency();
    // The caller works too: one thread fewer than the cores, two at least, seven at most.
    unsigned n = std::clamp(hw > 1 ? hw - 1 : 1u, 2u, 7u);
    p.STOP = false;
    for (unsigned i = 0; i < n; ++i) p.THREADS.emplace_back(thread_loop);
    p.RUNNING = true;
}

void SUBISPOOLSTOP() {
    TINDEXPOOL& p = pool();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lk(p.LOCK);
        if (!p.RUNNING) return;
        p.RUNNING = false;
        p.STOP = true;
        threads.swap(p.THREADS);
    }
    p.WAKE.notify_all();
    for (auto& t : threads) t.join();
    // What is still queued runs here, so that every group's wait ends.
    for (;;) {
        TQUEUEDTASK t;
        {
            std::lock_guard<std::mutex> lk(p.LOCK);
            if (p.QUEUE.empty()) return;
            t = std::move(p.QUEUE.front());
            p.QUEUE.pop_front();
        }
        run_taken(p, t);
    }
}

intptr_t FNISPOOLTHREADS() {
    TINDEXPOOL& p = pool();
    std::lock_guard<std::mutex> lk(p.LOCK);
    return p.RUNNING ? (intptr_t)p.THREADS.size() : 0;
}

namespace {
// first: ahead of the tasks queued, for a part that its caller waits for now.
void queue_task(TISTASKGROUP& group, std::function<void()> task, bool first) {
    TINDEXPOOL& p = pool();
    {
        std::lock_guard<std::mutex> g(group.LOCK);
        ++group.PENDING;
    }
    {
        std::unique_lock<std::mutex> lk(p.LOCK);
        if (p.RUNNING) {
            if (first) p.QUEUE.push_front(TQUEUEDTASK{&group, std::move(task)});
            else p.QUEUE.push_back(TQUEUEDTASK{&group, std::move(task)});
            work_changed(p, 1);
            lk.unlock();
            p.WAKE.notify_one();
            return;
        }
    }
    task();
    finish(&group);
}
}  // namespace

void SUBISPOOLRUN(TISTASKGROUP& group, std::function<void()> task) { queue_task(group, std::move(task), false); }

void SUBISPOOLWAIT(TISTASKGROUP& group) {
    TQUEUEDTASK t;
    while (take_own(group, t)) run_taken(pool(), t);
    std::unique_lock<std::mutex> lk(group.LOCK);
    group.DONE.wait(lk, [&group] { return group.PENDING == 0; });
}

void SUBISPOOLFOR(int64_t count, int64_t min_range, const std::function<void(int64_t, int64_t)>& fn) {
    if (count <= 0) return;
    int64_t parts = std::max<int64_t>(1, std::min<int64_t>((FNISPOOLTHREADS() + 1) * 2, count / std::max<int64_t>(1, min_range)));
    if (parts == 1) {
        fn(0, count);
        return;
    }
    TISTASKGROUP group;
    int64_t step = (count + parts - 1) / parts;
    for (int64_t first = step; first < count; first += step) {
        int64_t last = std::min(count, first + step);
        queue_task(group, [&fn, first, last] { fn(first, last); }, true);
    }
    fn(0, std::min(count, step));
    SUBISPOOLWAIT(group);
}

void SUBISMAPPAGES(const void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    // The pages holding the first and last byte may hold a neighbour's bytes too: mapping them
    // early changes nothing for it.
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    uintptr_t from = (uintptr_t)data & ~(page - 1);
    uintptr_t to = ((uintptr_t)data + bytes + page - 1) & ~(page - 1);
    if (bytes > 0 && to > from) madvise((void*)from, to - from, MADV_POPULATE_WRITE);  // kernels before 5.14 refuse it
#endif
    (void)data;
    (void)bytes;
}

void SUBISTOUCHPAGES(const void* data, size_t bytes) {
    static const size_t page = [] {
#ifdef _WIN32
        return (size_t)4096;
#else
        return (size_t)sysconf(_SC_PAGESIZE);
#endif
    }();
    const volatile char* p = (const volatile char*)data;
    for (size_t at = 0; at < bytes; at += page) (void)p[at];
    if (bytes > 0) (void)p[bytes - 1];
}

void SUBISADVISELARGEPAGES(const void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t LARGE = LARGE_PAGE_BYTES;
    uintptr_t first = ((uintptr_t)data + LARGE - 1) & ~(LARGE - 1);
    uintptr_t last = ((uintptr_t)data + bytes) & ~(LARGE - 1);
    if (last > first) madvise((void*)first, last - first, MADV_HUGEPAGE);
#endif
    (void)data;
    (void)bytes;
}

void SUBISPREPAREPAGES(const void* data, size_t bytes) {
    constexpr size_t SLICE = (size_t)1 << 20;
    const char* block = (const char*)data;
    auto prepare = [block, bytes](int64_t first, int64_t last) {
        size_t from = (size_t)first * SLICE, to = std::min(bytes, (size_t)last * SLICE);
        SUBISMAPPAGES(block + from, to - from);
        SUBISTOUCHPAGES(block + from, to - from);
    };
    SUBISADVISELARGEPAGES(data, bytes);
    int64_t slices = (int64_t)((bytes + SLICE - 1) / SLICE);
    if (slices > 2) SUBISPOOLFOR(slices, 1, prepare);
    else if (bytes > 0) prepare(0, slices);
}

void SUBISRELEASEFREEMEMORY() {
    SUBFBLEXERDROPSPARETOKENS();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
