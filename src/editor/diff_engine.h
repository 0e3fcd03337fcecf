// Line diff of two texts into aligned side-by-side rows, hunks and inline spans.
// Pure and stateless: no GTK, safe on any thread, any bytes accepted.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int64_t DIFFOP_EQUAL = 0;
constexpr int64_t DIFFOP_DELETE = 1;
constexpr int64_t DIFFOP_INSERT = 2;

constexpr int64_t DIFFROW_EQUAL = 0;
constexpr int64_t DIFFROW_DELETED = 1;   // left line only
constexpr int64_t DIFFROW_ADDED = 2;     // right line only
constexpr int64_t DIFFROW_MODIFIED = 3;  // a changed left line paired with a changed right line

// Edit distance past which no alignment is searched and the middle is paired by position.
constexpr int64_t DIFF_MAX_EDIT_DISTANCE = 8000;
// Middle token counts up to which a changed line is aligned token by token.
constexpr int64_t DIFF_MAX_INLINE_TOKENS = 120;

constexpr uint64_t DIFF_FNV_OFFSET = 0xcbf29ce484222325ULL;

// One line of one side; the text is a view into the compared text, without its line end.
struct TDIFFLINEITEM {
    std::string_view TEXT;
    uint64_t HASH{DIFF_FNV_OFFSET};
};

struct TDIFFEDITOP {
    int64_t KIND{DIFFOP_EQUAL};
    int64_t LEFTINDEX{-1};
    int64_t RIGHTINDEX{-1};
};

// A changed byte range inside one row text; side 1 left, 2 right.
struct TDIFFSPAN {
    int64_t START{0};
    int64_t LENGTH{0};
    int64_t SIDE{0};
};

struct TDIFFROW {
    int64_t KIND{DIFFROW_EQUAL};
    int64_t LEFTLINE{-1};  // 0-based, -1 for a phantom line
    int64_t RIGHTLINE{-1};
    std::string LEFTTEXT;
    std::string RIGHTTEXT;
    int64_t HUNK{-1};
    std::vector<TDIFFSPAN> LEFTSPANS;  // only modified rows have spans
    std::vector<TDIFFSPAN> RIGHTSPANS;
};

// A maximal run of changed rows; kind 1 deletions only, 2 additions only, 3 both.
struct TDIFFHUNK {
    int64_t FIRSTROW{0};
    int64_t LASTROW{0};
    int64_t KIND{0};
};

struct TDIFFRESULT {
    std::vector<TDIFFROW> ROWS;
    std::vector<TDIFFHUNK> HUNKS;
    int64_t ADDEDCOUNT{0};
    int64_t DELETEDCOUNT{0};
    int64_t CHANGEDCOUNT{0};
};

struct TDIFFTOKEN {
    int64_t START{0};
    int64_t LENGTH{0};
    uint64_t HASH{DIFF_FNV_OFFSET};
};

void SUBDIFFRESULTINIT(TDIFFRESULT& result);
void SUBDIFFRESULTFREE(TDIFFRESULT& result);
// Replaces the result's content with the comparison of the two texts.
void SUBDIFFCOMPUTEDOCUMENTS(const std::string& left, const std::string& right, TDIFFRESULT& result);

// Steps, exposed for their own tests.
uint64_t FNDIFFHASHBYTES(const char* bytes, size_t count);
// Splits at LF, CR LF and lone CR; what follows the last line end is a line too. Views point into text.
int64_t FNDIFFSPLITLINES(std::string_view text, std::vector<TDIFFLINEITEM>& lines);
// The raw edit script of two line arrays, forward and in order.
void SUBDIFFCOMPUTERAWOPS(const std::vector<TDIFFLINEITEM>& left, const std::vector<TDIFFLINEITEM>& right,
                          std::vector<TDIFFEDITOP>& ops);
// 1 blank or tab, 2 word byte (letters, digits, "_", "$", 128-255), 3 any other byte.
int FNDIFFCHARCLASS(unsigned char byte);
int64_t FNDIFFTOKENIZEINLINE(std::string_view text, std::vector<TDIFFTOKEN>& tokens);
void SUBDIFFCOMPUTEINLINESPANS(TDIFFROW& row);
