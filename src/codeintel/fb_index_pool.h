#pragma once
// A few long-lived threads for the parallel steps of header indexing: parsing headers ahead of
// the include walk, decoding a cache file, building the name index. Private to code intelligence.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// Tasks given to the pool under one group; the group's owner waits for all of them.
struct TISTASKGROUP {
    std::mutex LOCK;
    std::condition_variable DONE;
    int64_t PENDING{0};
    TISTASKGROUP() = default;
    TISTASKGROUP(const TISTASKGROUP&) = delete;
    TISTASKGROUP& operator=(const TISTASKGROUP&) = delete;
};

// Started by SUBINTELLISENSEINIT, stopped (threads joined) at shut-down; both idempotent.
void SUBISPOOLSTART();
void SUBISPOOLSTOP();
// Threads running, 0 outside initialisation and shut-down.
intptr_t FNISPOOLTHREADS();
// Queues the task; runs it at once on the caller's thread when the pool is not running.
void SUBISPOOLRUN(TISTASKGROUP& group, std::function<void()> task);
// Returns once every task of the group has run; runs the group's queued tasks itself meanwhile,
// so a group finishes also when the pool stops or is busy elsewhere.
void SUBISPOOLWAIT(TISTASKGROUP& group);
// Calls fn(first, last) over [0, count) split in ranges of at least min_range items, on the
// pool and the caller's thread, and returns when all have run.
void SUBISPOOLFOR(int64_t count, int64_t min_range, const std::function<void(int64_t, int64_t)>& fn);
// Asks for large pages over the whole 2 MiB pages inside [data, data + bytes): a block of
// tens of megabytes filled once then faults in a few dozen times instead of thousands. When the
// first `filled` bytes are written right after, large pages go over those only, and they are
// mapped in the same call (the pages at the edges that large pages do not cover fault one by one
// otherwise).
void SUBISADVISELARGEPAGES(const void* data, size_t bytes, size_t filled = 0);
// Reserves room for n items in the vector with large pages asked for before any is touched, the
// first `filled` of them mapped at once.
template <class T, class A>
void SUBISRESERVELARGE(std::vector<T, A>& v, size_t n, size_t filled = 0) {
    v.reserve(n);
    SUBISADVISELARGEPAGES(v.data(), v.capacity() * sizeof(T), std::min(filled, v.capacity()) * sizeof(T));
}
// Hands the free pages of every allocator arena back after a scan has dropped its parse tables.
void SUBISRELEASEFREEMEMORY();
