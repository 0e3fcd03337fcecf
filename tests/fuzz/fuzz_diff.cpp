// Any two byte strings compare without a crash into a result that keeps every invariant.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../support/diff_invariants.h"
#include "editor/diff_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(bytes, 0, size);
    // The first zero byte separates the two texts, so "ab", zero, "cd" compares "ab" with "cd";
    // without one the input is cut in the middle.
    size_t cut = nul ? (size_t)(static_cast<const char*>(nul) - bytes) : size / 2;
    // The byte at the cut goes to neither side. The min keeps the start in range when the input is
    // empty.
    std::string left(bytes, cut), right(bytes + std::min(size, cut + 1), bytes + size);
    TDIFFRESULT result;
    SUBDIFFCOMPUTEDOCUMENTS(left, right, result);
    std::vector<TDIFFLINEITEM> lines;
    int64_t nl = FNDIFFSPLITLINES(left, lines), nr = FNDIFFSPLITLINES(right, lines);
    if (!DiffInvariantBroken(result, nl, nr).empty()) abort();
    return 0;
}
