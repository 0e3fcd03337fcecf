/*
 * Compares two texts line by line and produces rows that pair left and right lines, grouped into
 * hunks and counted by kind. SUBDIFFCOMPUTEDOCUMENTS drives it: hashed lines become edit
 * operations, operations become rows, and a modified row has its two texts compared again by
 * tokens to find the changed bytes. Both levels strip the common start and end before searching,
 * and settle for a coarser answer when the search would grow too large. Line items are views into
 * the input strings, which must outlive the computation, whereas rows own copies.
 */
#include "editor/diff_engine.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <unordered_map>

namespace {

constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

// The hash rejects most differing lines cheaply; the text comparison keeps a hash collision from
// passing as equality.
bool lines_equal(const TDIFFLINEITEM& a, const TDIFFLINEITEM& b) { return a.HASH == b.HASH && a.TEXT == b.TEXT; }

// UTF-8 continuation bytes have the form 10xxxxxx: 0xA9 masks to 0x80 and matches, the lead byte
// 0xC3 masks to 0xC0 and does not.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// An index of -1 means the operation has no line on that side.
void append_op(std::vector<TDIFFEDITOP>& ops, int64_t kind, int64_t left, int64_t right) {
    ops.push_back(TDIFFEDITOP{kind, left, right});
}

// Forward greedy shortest-edit-script search over the middle L[0..mL) against R[0..mR). The trace keeps
// one row per step with the d+1 values of the diagonals -d, -d+2, ..., d, so its memory follows the edit
// distance, not the size of the middle. False when the distance passes the limit or memory runs out.
bool myers_middle(const int32_t* L, int64_t mL, const int32_t* R, int64_t mR, int64_t p,
                  std::vector<TDIFFEDITOP>& ops) {
    // Deleting and inserting everything costs mL + mR, so a larger bound would be pointless.
    const int64_t dmax = std::min<int64_t>(mL + mR, DIFF_MAX_EDIT_DISTANCE);
    const size_t before = ops.size();
    try {
        // v[off + k] holds the furthest left position reached on diagonal k = x - y. The spare
        // slots at the ends keep neighbour reads inside the vector, and step 0 starts from the
        // zero in v[off + 1].
        std::vector<int64_t> v((size_t)(2 * dmax + 3), 0);
        const int64_t off = dmax + 1;
        std::vector<std::unique_ptr<int32_t[]>> trace;
        trace.reserve((size_t)dmax + 1);
        int64_t final_d = -1;
        for (int64_t d = 0; d <= dmax && final_d < 0; ++d) {
            for (int64_t k = -d; k <= d; k += 2) {
                // Moving from diagonal k + 1 keeps x and inserts a right line; moving from k - 1
                // advances x and deletes a left line. The furthest neighbour wins, and the edges
                // -d and d have just one usable neighbour.
                int64_t x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1]
                                                                                      : v[off + k - 1] + 1;
                int64_t y = x - k;
                while (x < mL && y < mR && L[x] == R[y]) ++x, ++y;
                v[off + k] = x;
                if (x >= mL && y >= mR) {
                    final_d = d;
                    break;
                }
            }
            // The step's values are saved because later steps overwrite v. Diagonals advance by
            // two, so (k + d) / 2 packs them densely: for d = 3, diagonals -3, -1, 1, 3 go to
            // slots 0 to 3.
            std::unique_ptr<int32_t[]> row(new int32_t[(size_t)d + 1]);
            for (int64_t k = -d; k <= d; k += 2) row[(size_t)((k + d) / 2)] = (int32_t)v[off + k];
            trace.push_back(std::move(row));
        }
        if (final_d < 0) return false;

        std::vector<TDIFFEDITOP> back;
        int64_t x = mL, y = mR;
        // Walks from the end to the start, repeating the forward choice from the saved row of step
        // d - 1. For numbers 1 2 against 2 3 the distance is 2: it emits insert right 1, equal (1,
        // 0), delete left 0, which reversed reads delete, equal, insert.
        for (int64_t d = final_d; d >= 1; --d) {
            const int32_t* w = trace[(size_t)d - 1].get();
            auto at = [&](int64_t kk) { return (int64_t)w[(kk + d - 1) / 2]; };
            int64_t k = x - y;
            int64_t prev_k = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
            // The equal run after the edit is emitted first, since the walk is backwards; then
            // comes the single edit of this step.
            int64_t prev_x = at(prev_k), prev_y = prev_x - prev_k;
            while (x > prev_x && y > prev_y) append_op(back, DIFFOP_EQUAL, p + --x, p + --y);
            if (x > prev_x)
                append_op(back, DIFFOP_DELETE, p + --x, -1);
            else if (y > prev_y)
                append_op(back, DIFFOP_INSERT, -1, p + --y);
        }
        while (x > 0 && y > 0) append_op(back, DIFFOP_EQUAL, p + --x, p + --y);
        ops.insert(ops.end(), back.rbegin(), back.rend());
        return true;
    } catch (const std::bad_alloc&) {
        // Drops whatever was appended here, so the caller's fallback continues from the common
        // prefix.
        ops.resize(before);
        return false;
    }
}

// Equal lines get equal numbers, so the search compares one integer per step.
struct LineKeyHash {
    size_t operator()(const TDIFFLINEITEM* l) const { return (size_t)l->HASH; }
};
struct LineKeyEqual {
    bool operator()(const TDIFFLINEITEM* a, const TDIFFLINEITEM* b) const { return lines_equal(*a, *b); }
};

bool number_lines(const TDIFFLINEITEM* L, int64_t mL, const TDIFFLINEITEM* R, int64_t mR, std::vector<int32_t>& lid,
                  std::vector<int32_t>& rid) {
    // Numbers and trace entries are stored as int32_t, so larger inputs are refused and take the
    // positional fallback.
    if (mL + mR > INT32_MAX) return false;
    try {
        std::unordered_map<const TDIFFLINEITEM*, int32_t, LineKeyHash, LineKeyEqual> ids;
        ids.reserve((size_t)(mL + mR));
        // A new line takes the current map size as its number and a known one keeps its old
        // number: a, b, a become 0, 1, 0. One map serves both sides, which makes the numbers
        // comparable. Its keys are pointers, so the line vectors must not move meanwhile.
        auto number = [&](const TDIFFLINEITEM* line) { return ids.emplace(line, (int32_t)ids.size()).first->second; };
        lid.resize((size_t)mL);
        rid.resize((size_t)mR);
        for (int64_t i = 0; i < mL; ++i) lid[(size_t)i] = number(L + i);
        for (int64_t j = 0; j < mR; ++j) rid[(size_t)j] = number(R + j);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Fallback without a search: the middle is treated as wholly changed and paired by position. Two
// left lines against three right ones later become two modified rows and one added row.
void pair_by_position(int64_t mL, int64_t mR, int64_t p, std::vector<TDIFFEDITOP>& ops) {
    int64_t common = std::min(mL, mR);
    for (int64_t t = 0; t < common; ++t) {
        append_op(ops, DIFFOP_DELETE, p + t, -1);
        append_op(ops, DIFFOP_INSERT, -1, p + t);
    }
    for (int64_t t = common; t < mL; ++t) append_op(ops, DIFFOP_DELETE, p + t, -1);
    for (int64_t t = common; t < mR; ++t) append_op(ops, DIFFOP_INSERT, -1, p + t);
}

// ---- Inline spans ----

bool tokens_equal(std::string_view a, const TDIFFTOKEN& ta, std::string_view b, const TDIFFTOKEN& tb) {
    return ta.HASH == tb.HASH && ta.LENGTH == tb.LENGTH &&
           a.compare((size_t)ta.START, (size_t)ta.LENGTH, b, (size_t)tb.START, (size_t)tb.LENGTH) == 0;
}

void append_span(std::vector<TDIFFSPAN>& spans, int64_t start, int64_t length, int64_t side) {
    if (length <= 0) return;
    // A piece that touches the previous one on the same side extends it, so neighbouring changed
    // tokens form a single span.
    if (!spans.empty() && spans.back().SIDE == side && spans.back().START + spans.back().LENGTH == start) {
        spans.back().LENGTH += length;
        return;
    }
    spans.push_back(TDIFFSPAN{start, length, side});
}

// One replaced word against one word: only the bytes between their common ends, never cutting a character.
void refine_word_pair(TDIFFROW& row, const TDIFFTOKEN& lt, const TDIFFTOKEN& rt) {
    const std::string& ltext = row.LEFTTEXT;
    const unsigned char* A = reinterpret_cast<const unsigned char*>(ltext.data()) + lt.START;
    const unsigned char* B = reinterpret_cast<const unsigned char*>(row.RIGHTTEXT.data()) + rt.START;
    int64_t a = lt.LENGTH, b = rt.LENGTH;
    // Equal leading bytes are counted, then the cut steps back to a character start. For é (C3 A9)
    // against è (C3 A8) q reaches 1, lands on a continuation byte and returns to 0, so the whole
    // character is marked.
    int64_t q = 0;
    while (q < a && q < b && A[q] == B[q]) ++q;
    while (q > 0 && lt.START + q < (int64_t)ltext.size() && is_continuation((unsigned char)ltext[lt.START + q])) --q;
    int64_t z = 0;
    // The common tail may not overlap the common head. For "left" and "lift" q is 1 and z is 2,
    // leaving one byte each. For "aa" and "aaa" the head uses up the left word, so z stays 0 and
    // just the last right byte is marked.
    if (q < a && q < b) {
        while (q + z < a && q + z < b && A[a - 1 - z] == B[b - 1 - z]) ++z;
        while (z > 0 && is_continuation(A[a - z])) --z;
    }
    append_span(row.LEFTSPANS, lt.START + q, a - q - z, 1);
    append_span(row.RIGHTSPANS, rt.START + q, b - q - z, 2);
}

void mark_tokens(std::vector<TDIFFSPAN>& spans, const std::vector<TDIFFTOKEN>& tokens, int64_t from, int64_t to,
                 int64_t side) {
    for (int64_t t = from; t < to; ++t) append_span(spans, tokens[t].START, tokens[t].LENGTH, side);
}

// Token alignment of the two middles by longest common subsequence.
void align_middle_tokens(TDIFFROW& row, const std::vector<TDIFFTOKEN>& lt, const std::vector<TDIFFTOKEN>& rt,
                         int64_t p, int64_t ml, int64_t mr) {
    // T(i, j) is the longest common subsequence of the tokens from i and from j onwards, with
    // zeros in the extra last row and column. Filling it from the end lets the walk below run
    // forwards and emit spans in text order.
    std::string_view ls = row.LEFTTEXT, rs = row.RIGHTTEXT;
    const int64_t w = mr + 1;
    std::vector<int32_t> table((size_t)((ml + 1) * w), 0);
    auto T = [&](int64_t i, int64_t j) -> int32_t& { return table[(size_t)(i * w + j)]; };
    auto eq = [&](int64_t i, int64_t j) { return tokens_equal(ls, lt[p + i], rs, rt[p + j]); };
    for (int64_t i = ml - 1; i >= 0; --i)
        for (int64_t j = mr - 1; j >= 0; --j) T(i, j) = eq(i, j) ? T(i + 1, j + 1) + 1 : std::max(T(i + 1, j), T(i, j + 1));

    int64_t i = 0, j = 0;
    while (i < ml || j < mr) {
        if (i < ml && j < mr && eq(i, j)) {
            ++i, ++j;
            continue;
        }
        int64_t i0 = i, j0 = j;
        // Collects a run of unmatched tokens up to the next match, skipping on the side that keeps
        // the longer remaining subsequence; a tie skips on the left.
        while (i < ml || j < mr) {
            if (i < ml && j < mr && eq(i, j)) break;
            if (i < ml && (j == mr || T(i + 1, j) >= T(i, j + 1)))
                ++i;
            else
                ++j;
        }
        // One token replaced by one token is narrowed down to its differing bytes; a run of
        // another shape is marked whole.
        if (i - i0 == 1 && j - j0 == 1) {
            refine_word_pair(row, lt[p + i0], rt[p + j0]);
        } else {
            mark_tokens(row.LEFTSPANS, lt, p + i0, p + i, 1);
            mark_tokens(row.RIGHTSPANS, rt, p + j0, p + j, 2);
        }
    }
}

void append_row(TDIFFRESULT& result, int64_t kind, int64_t left_line, int64_t right_line, std::string_view left,
                std::string_view right, int64_t hunk) {
    TDIFFROW& row = result.ROWS.emplace_back();
    row.KIND = kind;
    row.LEFTLINE = left_line;
    row.RIGHTLINE = right_line;
    row.LEFTTEXT.assign(left);
    row.RIGHTTEXT.assign(right);
    row.HUNK = hunk;
    // Must come after the texts are stored, because the spans are computed from the row's own
    // copies.
    if (kind == DIFFROW_MODIFIED) SUBDIFFCOMPUTEINLINESPANS(row);
}

// Rows and hunks from the raw operations: each run of edits is one hunk, modified pairs first.
void build_rows(const std::vector<TDIFFLINEITEM>& L, const std::vector<TDIFFLINEITEM>& R,
                const std::vector<TDIFFEDITOP>& ops, TDIFFRESULT& result) {
    result.ROWS.reserve(ops.size());
    std::vector<int64_t> dels, ins;
    size_t n = ops.size();
    for (size_t o = 0; o < n;) {
        if (ops[o].KIND == DIFFOP_EQUAL) {
            const TDIFFEDITOP& op = ops[o++];
            append_row(result, DIFFROW_EQUAL, op.LEFTINDEX, op.RIGHTINDEX, L[op.LEFTINDEX].TEXT,
                       R[op.RIGHTINDEX].TEXT, -1);
            continue;
        }
        dels.clear();
        ins.clear();
        // The order of deletions and insertions within a run does not matter here: they are
        // collected apart and paired by position.
        for (; o < n && ops[o].KIND != DIFFOP_EQUAL; ++o) {
            if (ops[o].KIND == DIFFOP_DELETE)
                dels.push_back(ops[o].LEFTINDEX);
            else
                ins.push_back(ops[o].RIGHTINDEX);
        }
        int64_t a = (int64_t)dels.size(), b = (int64_t)ins.size();
        int64_t hunk = (int64_t)result.HUNKS.size();
        int64_t first = (int64_t)result.ROWS.size();
        // The last row is inclusive. Two deletions and three insertions starting at row 10 give
        // the hunk 10 to 12 with kind 3 (both sides), made of two modified rows and one added row.
        // Kind 1 has deletions alone, kind 2 insertions alone.
        result.HUNKS.push_back(TDIFFHUNK{first, first + std::max(a, b) - 1, a > 0 && b > 0 ? 3 : (b == 0 ? 1 : 2)});
        for (int64_t t = 0; t < std::max(a, b); ++t) {
            if (t < std::min(a, b)) {
                append_row(result, DIFFROW_MODIFIED, dels[t], ins[t], L[dels[t]].TEXT, R[ins[t]].TEXT, hunk);
                ++result.CHANGEDCOUNT;
            } else if (t < a) {
                append_row(result, DIFFROW_DELETED, dels[t], -1, L[dels[t]].TEXT, {}, hunk);
                ++result.DELETEDCOUNT;
            } else {
                append_row(result, DIFFROW_ADDED, -1, ins[t], {}, R[ins[t]].TEXT, hunk);
                ++result.ADDEDCOUNT;
            }
        }
    }
}

}  // namespace

uint64_t FNDIFFHASHBYTES(const char* bytes, size_t count) {
    uint64_t h = DIFF_FNV_OFFSET;
    for (size_t i = 0; i < count; ++i) {
        // The cast stops bytes from 128 up being sign-extended into the upper hash bits. XOR
        // before the multiplication is the FNV-1a order.
        h ^= (unsigned char)bytes[i];
        h *= kFnvPrime;
    }
    return h;
}

// Accepts LF, CR and CRLF as line ends and leaves them out of the text, so files differing just in
// line ends compare equal. The rest after the last break is a line too: empty text gives one empty
// line, and "a\n" gives "a" and "".
int64_t FNDIFFSPLITLINES(std::string_view text, std::vector<TDIFFLINEITEM>& lines) {
    lines.clear();
    lines.reserve(256);
    size_t start = 0, n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c != '\n' && c != '\r') continue;
        lines.push_back(TDIFFLINEITEM{text.substr(start, i - start), FNDIFFHASHBYTES(text.data() + start, i - start)});
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    lines.push_back(TDIFFLINEITEM{text.substr(start), FNDIFFHASHBYTES(text.data() + start, n - start)});
    return (int64_t)lines.size();
}

// Emits operations in order of both texts: common prefix, middle, common suffix. For a b c d
// against a x c d, p is 1 and s is 2, so one line per side reaches the search.
void SUBDIFFCOMPUTERAWOPS(const std::vector<TDIFFLINEITEM>& L, const std::vector<TDIFFLINEITEM>& R,
                          std::vector<TDIFFEDITOP>& ops) {
    ops.clear();
    const int64_t nl = (int64_t)L.size(), nr = (int64_t)R.size(), shorter = std::min(nl, nr);
    int64_t p = 0;
    while (p < shorter && lines_equal(L[p], R[p])) ++p;
    int64_t s = 0;
    // If the prefix used up the shorter side, no suffix is left to count. Bounding p + s by the
    // shorter length keeps a line from serving both ends: a a against a a a gives p = 2, s = 0 and
    // one insertion.
    if (p < shorter)
        while (p + s < shorter && lines_equal(L[nl - 1 - s], R[nr - 1 - s])) ++s;
    const int64_t ml = nl - p - s, mr = nr - p - s;
    ops.reserve((size_t)(std::max(nl, nr) + 16));

    for (int64_t i = 0; i < p; ++i) append_op(ops, DIFFOP_EQUAL, i, i);
    if (ml == 0) {
        for (int64_t j = 0; j < mr; ++j) append_op(ops, DIFFOP_INSERT, -1, p + j);
    } else if (mr == 0) {
        for (int64_t i = 0; i < ml; ++i) append_op(ops, DIFFOP_DELETE, p + i, -1);
    } else {
        std::vector<int32_t> lid, rid;
        // Refusal by either step leaves just the prefix in ops, so the positional pairing can
        // append directly.
        if (!number_lines(L.data() + p, ml, R.data() + p, mr, lid, rid) ||
            !myers_middle(lid.data(), ml, rid.data(), mr, p, ops))
            pair_by_position(ml, mr, p, ops);
    }
    for (int64_t t = 0; t < s; ++t) append_op(ops, DIFFOP_EQUAL, nl - s + t, nr - s + t);
}

// Bytes from 128 up count as word characters, which keeps multi-byte UTF-8 characters within one
// token.
int FNDIFFCHARCLASS(unsigned char c) {
    if (c == ' ' || c == '\t') return 1;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
        c >= 128)
        return 2;
    return 3;
}

// Blanks and word characters form runs, while another byte stands alone; the tokens cover the text
// without gaps. "a += 1" gives six: a, blank, +, =, blank, 1.
int64_t FNDIFFTOKENIZEINLINE(std::string_view text, std::vector<TDIFFTOKEN>& tokens) {
    tokens.clear();
    tokens.reserve(32);
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        int cls = FNDIFFCHARCLASS((unsigned char)text[i]);
        size_t j = i + 1;
        if (cls != 3)
            while (j < n && FNDIFFCHARCLASS((unsigned char)text[j]) == cls) ++j;
        tokens.push_back(TDIFFTOKEN{(int64_t)i, (int64_t)(j - i), FNDIFFHASHBYTES(text.data() + i, j - i)});
        i = j;
    }
    return (int64_t)tokens.size();
}

// Spans are byte ranges, side 1 for the left text and 2 for the right. For "x = 1" against "x = 2"
// the first four tokens match, and the last one yields the span at byte 4, length 1, on both
// sides.
void SUBDIFFCOMPUTEINLINESPANS(TDIFFROW& row) {
    row.LEFTSPANS.clear();
    row.RIGHTSPANS.clear();
    if (row.LEFTTEXT.empty()) {
        append_span(row.RIGHTSPANS, 0, (int64_t)row.RIGHTTEXT.size(), 2);
        return;
    }
    if (row.RIGHTTEXT.empty()) {
        append_span(row.LEFTSPANS, 0, (int64_t)row.LEFTTEXT.size(), 1);
        return;
    }
    std::vector<TDIFFTOKEN> lt, rt;
    const int64_t nl = FNDIFFTOKENIZEINLINE(row.LEFTTEXT, lt), nr = FNDIFFTOKENIZEINLINE(row.RIGHTTEXT, rt);
    std::string_view ls = row.LEFTTEXT, rs = row.RIGHTTEXT;
    const int64_t shorter = std::min(nl, nr);
    int64_t p = 0;
    while (p < shorter && tokens_equal(ls, lt[p], rs, rt[p])) ++p;
    int64_t s = 0;
    if (p < shorter)
        while (p + s < shorter && tokens_equal(ls, lt[nl - 1 - s], rs, rt[nr - 1 - s])) ++s;
    const int64_t ml = nl - p - s, mr = nr - p - s;
    // The table grows with ml times mr, so the token limit bounds its memory and time. Beyond the
    // limit, or with one middle empty, everything between the common ends is marked below.
    if (ml > 0 && mr >= 1 && mr <= DIFF_MAX_INLINE_TOKENS && ml <= DIFF_MAX_INLINE_TOKENS) {
        align_middle_tokens(row, lt, rt, p, ml, mr);
        return;
    }
    mark_tokens(row.LEFTSPANS, lt, p, p + ml, 1);
    mark_tokens(row.RIGHTSPANS, rt, p, p + mr, 2);
}

void SUBDIFFRESULTINIT(TDIFFRESULT& result) { result = TDIFFRESULT(); }

void SUBDIFFRESULTFREE(TDIFFRESULT& result) {
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<TDIFFROW>().swap(result.ROWS);
    std::vector<TDIFFHUNK>().swap(result.HUNKS);
    result.ADDEDCOUNT = result.DELETEDCOUNT = result.CHANGEDCOUNT = 0;
}

void SUBDIFFCOMPUTEDOCUMENTS(const std::string& left, const std::string& right, TDIFFRESULT& result) {
    // The old result is freed before the inputs are read, so left and right must not be strings
    // owned by that result.
    SUBDIFFRESULTFREE(result);
    std::vector<TDIFFLINEITEM> L, R;
    FNDIFFSPLITLINES(left, L);
    FNDIFFSPLITLINES(right, R);
    std::vector<TDIFFEDITOP> ops;
    SUBDIFFCOMPUTERAWOPS(L, R, ops);
    build_rows(L, R, ops, result);
}
