#pragma once
// Headers parsed ahead of an include walk on the index pool; private to code intelligence.
// The walk keeps its own order and takes each file's parse when it reaches the file, so the
// tables it builds are the ones a walk parsing everything itself builds.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <map>
#include <unordered_map>
#include <vector>

#include "codeintel/fb_index_pool.h"
#include "codeintel/fb_intellisense.h"

// Include levels the walks follow below the file they start from.
inline constexpr intptr_t IS_MAX_INCLUDE_DEPTH = 12;

// A parse asked for ahead; the fields are the parsing thread's while RUNNING, the walk's after.
enum class EISAHEAD { QUEUED, RUNNING, DONE, TAKEN };
struct TISAHEADFILE {
    EISAHEAD STATE{EISAHEAD::QUEUED};
    intptr_t DEPTH{0};
    // Where the walk meets the file: the include positions from the walk's start, compared as a
    // sequence, give the order of its visits. Parses ahead go in that order.
    std::vector<int32_t> PLACE;
    bool LOADED{false};
    double MTIME{0.0};
    TFBSYMBOLTABLE TABLE;
};

struct TISPREFETCH {
    intptr_t SLOT{0};
    std::string PROJECTDIR;
    TISSETTINGS SETTINGS;
    std::string DIR1, DIR2;
    const std::atomic<int64_t>* GENERATION{nullptr};
    int64_t EXPECTED{0};
    std::atomic<bool> ENDED{false};
    TISTASKGROUP GROUP;
    std::mutex LOCK;
    std::condition_variable READY;
    std::unordered_map<std::string, std::unique_ptr<TISAHEADFILE>> FILES;  // by walk path, under LOCK
    std::map<std::vector<int32_t>, std::string> QUEUED;  // files not started, by place, under LOCK
    int64_t WAITING{0};  // parses done and not yet taken, under LOCK
    int64_t PARKED{0};   // parse tasks that found WAITING at its limit and ended, under LOCK
};

// The form of a path the walk visits and the parses ahead are keyed by.
std::string FNISWALKPATH(const std::string& path);
// A prefetch for one walk, or null when the pool is not running (the walk parses by itself).
std::unique_ptr<TISPREFETCH> FNISPREFETCHBEGIN(intptr_t slot, const std::string& project_dir,
                                               const TISSETTINGS& settings, const std::atomic<int64_t>* generation,
                                               int64_t expected);
// Drops parses not taken and waits for those running; the walk calls it when it ends.
void SUBISPREFETCHEND(TISPREFETCH* ahead);
// Asks for the file at walk depth `depth` and place `place` to be parsed ahead (once per path);
// the parse then asks for the files it includes.
void SUBISPREFETCHSUBMIT(TISPREFETCH* ahead, const std::string& path, intptr_t depth,
                         const std::vector<int32_t>& place);
// The parse of the file done ahead, waiting for it while it runs: true with loaded (false: the
// file could not be read), the modification time read before the text and the parsed table.
// False when the walk is to read and parse the file itself.
bool FNISPREFETCHTAKE(TISPREFETCH* ahead, const std::string& path, bool& loaded, double& mtime,
                      TFBSYMBOLTABLE& table);
