// Shared symbol texts: equal texts share one entry, entries go with their last holder, and
// threads that copy, look up and drop the same texts keep the pool whole.
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "codeintel/fb_parser.h"
#include "codeintel/fb_text.h"
#include "support/test_support.h"

namespace {
int64_t PoolEntries() {
    int64_t entries = 0, bytes = 0;
    SUBFBTEXTPOOLSTATS(entries, bytes);
    return entries;
}
}  // namespace

TEST(SymbolTexts, EqualTextsShareOneEntryThatGoesWithTheLastHolder) {
    int64_t before = PoolEntries();
    {
        TFBTEXT a("/usr/include/freebasic/gtk/gtk3.bi"), b(std::string("/usr/include/freebasic/gtk/gtk3.bi"));
        TFBTEXT c = a;
        EXPECT_EQ(a.data(), b.data());  // one entry, not two copies
        EXPECT_TRUE(a == b);
        EXPECT_TRUE(a == "/usr/include/freebasic/gtk/gtk3.bi");
        EXPECT_FALSE(a == TFBTEXT("/usr/include/freebasic/gtk/gtk3.BI"));
        EXPECT_EQ(before + 1, PoolEntries());
        a.clear();
        b = "Integer";
        EXPECT_EQ(before + 2, PoolEntries());  // c still holds the path
    }
    EXPECT_EQ(before, PoolEntries());
    TFBTEXT empty(""), none;
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty == none);
    EXPECT_EQ("", none.str());
    EXPECT_EQ(FNFBHASHLOWERSTR(""), none.FOLDHASH());
}

// Case-folded bucket hashes are the table's own: a pooled text gives the hash of its string.
TEST(SymbolTexts, FoldHashIsTheTableHash) {
    for (const char* text : {"a", "MyType", "gtk_widget_show_all", "ONE_VERY_LONG_NAME_OVER_SIXTEEN"}) {
        TFBTEXT t(text);
        EXPECT_EQ(FNFBHASHLOWERSTR(text), t.FOLDHASH()) << text;
        EXPECT_EQ(FNFBHASHLOWERSTR(text), TFBTEXT(t).FOLDHASH()) << text;
    }
}

// Many texts that collide in few slots, dropped in an order that breaks probe runs in the middle:
// every text still alive must still be found as the same entry.
TEST(SymbolTexts, DroppingTextsKeepsTheOthersFound) {
    int64_t before = PoolEntries();
    std::vector<TFBTEXT> held;
    for (int i = 0; i < 5000; ++i) held.emplace_back("name_" + std::to_string(i));
    for (size_t i = 0; i < held.size(); i += 3) held[i].clear();
    for (int i = 0; i < 5000; ++i) {
        if (i % 3 == 0) continue;
        TFBTEXT again("name_" + std::to_string(i));
        ASSERT_EQ(held[(size_t)i].data(), again.data()) << i;
    }
    held.clear();
    EXPECT_EQ(before, PoolEntries());
}

// Threads that intern, copy and drop the same texts at once: no text is lost or freed twice,
// and the pool is back to where it started when they are done.
TEST(SymbolTexts, ThreadsSharingTextsLeaveThePoolWhole) {
    int64_t before = PoolEntries();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            std::vector<TFBTEXT> mine;
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 50; ++i) mine.emplace_back("shared_" + std::to_string((i + t) % 50));
                std::vector<TFBTEXT> copies = mine;
                mine.clear();
                for (size_t i = 0; i < copies.size(); ++i)
                    if (copies[i] != "shared_" + std::to_string((i + (size_t)t) % 50)) std::abort();
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(before, PoolEntries());
}

// Symbols copied out of a table keep their texts after the table is gone.
TEST(SymbolTexts, CopiedSymbolOutlivesItsTable) {
    TFBSYMBOL copy;
    {
        TFBSYMBOLTABLE t;
        SUBFBSYMBOLTABLEINIT(&t);
        const std::string src = "Type TPOINT\n  x As Integer\nEnd Type\n";
        SUBFBPARSEBUFFER(src.data(), (intptr_t)src.size(), "/proj/a.bas", &t);
        ASSERT_GE(t.SYMBOLCOUNT, 2);
        copy = t.SYMBOLS[1];
    }
    EXPECT_EQ("x", copy.NAME.str());
    EXPECT_EQ("TPOINT", copy.OWNER.str());
    EXPECT_EQ("/proj/a.bas", copy.FILEPATH.str());
}

// Batches interned on several threads at once, over texts that repeat within a batch, across
// batches and in the pool already: each handle is the entry interning its text alone gives, with
// one reference per handle (the pool is back where it was once all are dropped).
TEST(SymbolTexts, BatchesGiveTheEntriesOfOneByOneInterning) {
    int64_t before = PoolEntries();
    auto text_of = [](int t, int i) { return "batch_text_" + std::to_string((i * 7 + t * 3) % 900) + "_with_a_long_tail"; };
    TFBTEXT already(text_of(0, 0));  // in the pool before any batch
    constexpr int THREADS = 4, TEXTS = 3000;
    std::vector<std::vector<TFBTEXT>> got(THREADS, std::vector<TFBTEXT>(TEXTS + 2));
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([t, &got, &text_of] {
            std::vector<TFBTEXT>& mine = got[(size_t)t];
            TFBTEXTBATCH batch;
            batch.RESERVE(64);  // far too little: the batch grows its own table
            std::vector<std::string> texts;
            for (int i = 0; i < TEXTS; ++i) texts.push_back(text_of(t, i));
            for (int i = 0; i < TEXTS; ++i) {
                uint32_t id = batch.ADD(texts[(size_t)i], mine[(size_t)i], i % 2 == 0);
                if (i == 5) batch.ADDAGAIN(id, mine[TEXTS]);
                if (i == TEXTS / 2) batch.INTERN();  // a batch serves again once interned
            }
            mine[TEXTS + 1] = "not empty";
            batch.ADDAGAIN(batch.ADD("", mine[TEXTS + 1]), mine[TEXTS + 1]);
            batch.INTERN();
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < THREADS; ++t) {
        for (int i = 0; i < TEXTS; ++i) {
            const TFBTEXT& h = got[(size_t)t][(size_t)i];
            TFBTEXT alone(text_of(t, i));
            ASSERT_EQ(alone.data(), h.data()) << t << " " << i;
            ASSERT_EQ(FNFBHASHLOWERSTR(text_of(t, i)), h.FOLDHASH());
        }
        EXPECT_EQ(got[(size_t)t][5].data(), got[(size_t)t][TEXTS].data());
        EXPECT_TRUE(got[(size_t)t][TEXTS + 1].empty());
    }
    EXPECT_EQ(before + 900, PoolEntries());
    got.clear();
    EXPECT_EQ(before + 1, PoolEntries());
    already.clear();
    EXPECT_EQ(before, PoolEntries());
}

// Deferred batches filled and interned on several threads at once, their texts repeating within a
// run, across runs and batches and in the pool already: each filled handle is the entry interning its text alone gives, with one
// reference per handle, and FOLDOF is the text's fold. A handle never marked is left as it is.
TEST(SymbolTexts, DeferredBatchesFillTheEntriesOfOneByOneInterning) {
    int64_t before = PoolEntries();
    auto text_of = [](int b, int i) { return "deferred_" + std::to_string((i * 5 + b * 11) % 700) + (i % 3 ? "_long_tail" : ""); };
    TFBTEXT already(text_of(0, 0));
    constexpr int BATCHES = 6, TEXTS = 2500;
    std::vector<std::vector<TFBTEXT>> got(BATCHES, std::vector<TFBTEXT>(TEXTS + 3));
    std::vector<std::vector<uint32_t>> folds(BATCHES, std::vector<uint32_t>(TEXTS));
    std::vector<std::string> texts;  // outlive the batches: they are read when interned
    for (int b = 0; b < BATCHES; ++b)
        for (int i = 0; i < TEXTS; ++i) texts.push_back(text_of(b, i));
    {
        std::vector<TFBTEXTBATCH> batches;
        for (int b = 0; b < BATCHES; ++b) batches.emplace_back(true);
        std::vector<std::thread> threads;
        for (int b = 0; b < BATCHES; ++b)
            threads.emplace_back([b, &batches, &got, &folds, &texts] {
                TFBTEXTBATCH& batch = batches[(size_t)b];
                std::vector<TFBTEXT>& mine = got[(size_t)b];
                batch.RESERVE(TEXTS / 2, 64);
                for (int i = 0; i < TEXTS; ++i) {
                    if (i % 400 == 0) batch.NEWRUN();
                    uint32_t id = batch.ADD(texts[(size_t)(b * TEXTS + i)], mine[(size_t)i], i % 2 == 0);
                    if (i % 2 == 0) folds[(size_t)b][(size_t)i] = batch.FOLDOF(id);
                    if (i == 7) batch.ADDAGAIN(id, mine[TEXTS]);
                }
                mine[TEXTS + 1] = "not empty";
                batch.ADDAGAIN(batch.ADD("", mine[TEXTS + 1]), mine[TEXTS + 1]);
                mine[TEXTS + 2] = "never marked";
                // The batches are interned at once, each by its own thread, as the cache's parts are.
                EXPECT_TRUE(batch.INTERNDEFERRED());
                for (TFBTEXT& h : mine) batch.FILL(h);
            });
        for (auto& th : threads) th.join();
    }
    for (int b = 0; b < BATCHES; ++b) {
        for (int i = 0; i < TEXTS; ++i) {
            const TFBTEXT& h = got[(size_t)b][(size_t)i];
            TFBTEXT alone(text_of(b, i));
            ASSERT_EQ(alone.data(), h.data()) << b << " " << i;
            ASSERT_EQ(FNFBHASHLOWERSTR(text_of(b, i)), h.FOLDHASH());
            if (i % 2 == 0) {
                ASSERT_EQ(FNFBHASHLOWERSTR(text_of(b, i)), folds[(size_t)b][(size_t)i]);
            }
        }
        EXPECT_EQ(got[(size_t)b][7].data(), got[(size_t)b][TEXTS].data());
        EXPECT_TRUE(got[(size_t)b][TEXTS + 1].empty());
        EXPECT_EQ("never marked", got[(size_t)b][TEXTS + 2].str());
    }
    EXPECT_EQ(before + 1 + (int64_t)std::set<std::string>(texts.begin(), texts.end()).size(), PoolEntries());
    got.clear();
    EXPECT_EQ(before + 1, PoolEntries());
    already.clear();
    EXPECT_EQ(before, PoolEntries());
}

// Interned after room was made for them, texts enough to size the shards' tables in bulk (in the
// entry store) are the entries of one-by-one interning; the tables then grow a text at a time
// past their bulk size, and every text is still found, and gone with its last holder.
TEST(SymbolTexts, ShardTablesSizedInBulkStillGrowAndFind) {
    int64_t before = PoolEntries();
    constexpr int BATCHES = 8, TEXTS = 30000;  // some 240,000 texts: tables of 8,192 slots and more
    auto text_of = [](int k) { return "bulk_" + std::to_string(k) + (k % 4 ? "" : "_past_sixteen_bytes"); };
    std::vector<std::string> texts;
    for (int k = 0; k < BATCHES * TEXTS; ++k) texts.push_back(text_of(k));
    std::vector<std::vector<TFBTEXT>> got(BATCHES, std::vector<TFBTEXT>(TEXTS));
    SUBFBTEXTPOOLMAKEROOM(BATCHES * TEXTS);
    {
        std::vector<TFBTEXTBATCH> batches;
        for (int b = 0; b < BATCHES; ++b) batches.emplace_back(true);
        for (int b = 0; b < BATCHES; ++b) {
            batches[(size_t)b].RESERVE(TEXTS, 1024);
            for (int i = 0; i < TEXTS; ++i) {
                if (i % 1024 == 0) batches[(size_t)b].NEWRUN();
                batches[(size_t)b].ADD(texts[(size_t)(b * TEXTS + i)], got[(size_t)b][(size_t)i]);
            }
        }
        for (int b = 0; b < BATCHES; ++b) {
            ASSERT_TRUE(batches[(size_t)b].INTERNDEFERRED());
            for (TFBTEXT& h : got[(size_t)b]) batches[(size_t)b].FILL(h);
        }
    }
    EXPECT_EQ(before + BATCHES * TEXTS, PoolEntries());
    // As many again one by one: every shard outgrows its bulk table.
    std::vector<TFBTEXT> more;
    for (int k = 0; k < BATCHES * TEXTS; ++k) more.emplace_back(text_of(BATCHES * TEXTS + k));
    EXPECT_EQ(before + 2 * BATCHES * TEXTS, PoolEntries());
    for (int b = 0; b < BATCHES; ++b)
        for (int i = 0; i < TEXTS; i += 7) {
            TFBTEXT alone(texts[(size_t)(b * TEXTS + i)]);
            ASSERT_EQ(alone.data(), got[(size_t)b][(size_t)i].data()) << b << " " << i;
            ASSERT_EQ(texts[(size_t)(b * TEXTS + i)], got[(size_t)b][(size_t)i].str());
        }
    for (int k = 0; k < BATCHES * TEXTS; k += 7) ASSERT_EQ(TFBTEXT(text_of(BATCHES * TEXTS + k)).data(), more[(size_t)k].data());
    got.clear();
    EXPECT_EQ(before + BATCHES * TEXTS, PoolEntries());
    more.clear();
    EXPECT_EQ(before, PoolEntries());
}

// Marks of batches that were never interned (a damaged image found after decoding began) are
// filled empty, and nothing is left in the pool.
TEST(SymbolTexts, DeferredMarksNotInternedAreFilledEmpty) {
    int64_t before = PoolEntries();
    std::vector<TFBTEXT> got(50);
    std::vector<std::string> texts;
    for (int i = 0; i < 50; ++i) texts.push_back("never_interned_" + std::to_string(i % 20));
    {
        TFBTEXTBATCH batch(true);
        for (int i = 0; i < 50; ++i) batch.ADD(texts[(size_t)i], got[(size_t)i]);
        for (TFBTEXT& h : got) batch.FILL(h);
    }
    for (const TFBTEXT& h : got) EXPECT_TRUE(h.empty());
    EXPECT_EQ(before, PoolEntries());
}
