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
// Maps the pages of [data, data + bytes) in one call, where bytes are written right after: a
// block of tens of megabytes then takes one trap instead of thousands.
void SUBISMAPPAGES(const void* data, size_t bytes);
// Reads a byte of every page of [data, data + bytes). On virtual machines that keep page tables
// of their own beside the guest's, the first access from user space to a page that the kernel
// mapped (populated, or filled by a read) traps once more: a block read through afterwards by
// one thread pays that for every page, where the threads that filled it pay it at once.
void SUBISTOUCHPAGES(const void* data, size_t bytes);
// The large pages SUBISADVISELARGEPAGES asks for.
inline constexpr size_t LARGE_PAGE_BYTES = (size_t)2 << 20;
// Asks for large pages over the whole 2 MiB pages inside [data, data + bytes), for a block that
// is filled whole right after: where each small page costs a trap or two the first time it is
// used (virtual machines), that is more than a large page costs even where the host fills it
// first. No large page reaches past the block's end. Advice only.
void SUBISADVISELARGEPAGES(const void* data, size_t bytes);
// Maps and touches the pages of a block that is written whole right after, nobody using it
// meanwhile, on large pages where it holds whole ones: in slices on the pool and the caller's
// thread when it is large.
void SUBISPREPAREPAGES(const void* data, size_t bytes);
// Reserves room for n items in the vector, the first `filled` of them prepared at once.
template <class T, class A>
void SUBISRESERVEMAPPED(std::vector<T, A>& v, size_t n, size_t filled = 0) {
    v.reserve(n);
    SUBISPREPAREPAGES(v.data(), std::min(filled, v.capacity()) * sizeof(T));
}
// Hands the free pages of every allocator arena back after a scan has dropped its parse tables.
void SUBISRELEASEFREEMEMORY();
