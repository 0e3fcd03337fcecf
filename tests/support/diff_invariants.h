// The invariants every computed diff result keeps, whatever the input; shared by the engine's tests and
// its fuzz target. Empty when the result holds them, else what broke.
#pragma once
#include <string>

#include "editor/diff_engine.h"

// nl and nr are the line counts of the two inputs; the first broken rule is the one returned.
inline std::string DiffInvariantBroken(const TDIFFRESULT& r, int64_t nl, int64_t nr) {
    int64_t next_l = 0, next_r = 0, counts[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < r.ROWS.size(); ++i) {
        const TDIFFROW& row = r.ROWS[i];
        std::string at = " at row " + std::to_string(i);
        // KIND indexes counts below, so its range is checked before anything else.
        if (row.KIND < 0 || row.KIND > 3) return "kind" + at;
        bool has_l = row.KIND != DIFFROW_ADDED, has_r = row.KIND != DIFFROW_DELETED;
        if (has_l != (row.LEFTLINE >= 0) || has_r != (row.RIGHTLINE >= 0)) return "sides against kind" + at;
        // The counter moves only on rows that have a left line, so the numbers must run 0, 1, 2
        // with no gap or repeat; the total is compared with nl after the loop.
        if (has_l && row.LEFTLINE != next_l++) return "left order" + at;
        if (has_r && row.RIGHTLINE != next_r++) return "right order" + at;
        if ((row.KIND == DIFFROW_EQUAL) != (row.HUNK < 0)) return "hunk index" + at;
        if (row.KIND != DIFFROW_MODIFIED && (!row.LEFTSPANS.empty() || !row.RIGHTSPANS.empty()))
            return "spans on an unmodified row" + at;
        for (int side = 1; side <= 2; ++side) {
            const auto& spans = side == 1 ? row.LEFTSPANS : row.RIGHTSPANS;
            const std::string& text = side == 1 ? row.LEFTTEXT : row.RIGHTTEXT;
            // Spans are sorted and may touch but not overlap: one with START 3 and LENGTH 2 sets
            // end to 5, so the next may start at 5 but not at 4.
            int64_t end = 0;
            for (const TDIFFSPAN& s : spans) {
                if (s.SIDE != side || s.LENGTH < 1 || s.START < end || s.START + s.LENGTH > (int64_t)text.size())
                    return "span" + at;
                end = s.START + s.LENGTH;
            }
        }
        ++counts[row.KIND];
    }
    if (next_l != nl || next_r != nr) return "lines missing from the rows";
    if (counts[1] != r.DELETEDCOUNT || counts[2] != r.ADDEDCOUNT || counts[3] != r.CHANGEDCOUNT) return "counters";
    for (size_t h = 0; h < r.HUNKS.size(); ++h) {
        const TDIFFHUNK& hk = r.HUNKS[h];
        if (hk.FIRSTROW > hk.LASTROW || hk.FIRSTROW < 0 || hk.LASTROW >= (int64_t)r.ROWS.size())
            return "hunk range " + std::to_string(h);
        // At least one row lies between two hunks: after LASTROW 4 the next FIRSTROW is 6 or more.
        if (h > 0 && hk.FIRSTROW <= r.HUNKS[h - 1].LASTROW + 1) return "hunks touch at " + std::to_string(h);
        if ((hk.FIRSTROW > 0 && r.ROWS[hk.FIRSTROW - 1].HUNK >= 0) ||
            (hk.LASTROW + 1 < (int64_t)r.ROWS.size() && r.ROWS[hk.LASTROW + 1].HUNK >= 0))
            return "hunk not maximal " + std::to_string(h);
        for (int64_t row = hk.FIRSTROW; row <= hk.LASTROW; ++row)
            if (r.ROWS[row].HUNK != (int64_t)h) return "row outside its hunk";
    }
    return "";
}
