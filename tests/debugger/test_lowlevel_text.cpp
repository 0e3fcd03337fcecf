// Memory address forms, the dump's text in its five encodings, Follow Address candidates and the
// memory reply's bytes: pure logic over the debugger's record, no GDB and no widgets.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "debugger/dbg_core.h"
#include "debugger/dbg_lowlevel.h"
#include "debugger/gui_debug.h"

namespace {

// A locals store holding I$1, so that "I" has a local form.
struct TLocalI {
    // The global debugger record only borrows the store. This object owns it, so it must outlive
    // each lookup of a local name.
    TLocalI() {
        store = gtk_tree_store_new(6, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN,
                                   G_TYPE_STRING);
        GtkTreeIter it;
        gtk_tree_store_append(store, &it, nullptr);
        gtk_tree_store_set(store, &it, VARCOL_NAME, "I$1", VARCOL_VALUE, "1", VARCOL_TYPE, "int", VARCOL_MINAME,
                           "v_root_I$1", VARCOL_CHILDRENREQUESTED, FALSE, VARCOL_FOREGROUND, nullptr, -1);
        G_TDBG.INSPECTSTORE = store;
    }
    // The global pointer is cleared before the unref, so no later test can reach a freed store
    // through G_TDBG.
    ~TLocalI() {
        G_TDBG.INSPECTSTORE = nullptr;
        g_object_unref(store);
    }
    GtkTreeStore* store;
};

// Bytes from "41 ?? c3": "??" is a byte GDB did not return.
void SetDump(const std::string& spec, uint64_t base, int size) {
    // Both arrays are cleared in full, so bytes of an earlier, longer dump cannot show up past the
    // end of this spec.
    G_TDBG.MEMBYTES.fill(0);
    G_TDBG.MEMBYTEVALID.fill(0);
    std::istringstream in(spec);
    std::string pair;
    for (size_t i = 0; in >> pair; ++i) {
        if (pair == "??") continue;
        G_TDBG.MEMBYTES[i] = (uint8_t)std::stoul(pair, nullptr, 16);
        G_TDBG.MEMBYTEVALID[i] = 1;
    }
    G_TDBG.MEMBASE = base;
    // The size is independent of the spec. An empty spec with size 256 is a shown dump in which no
    // byte was read.
    G_TDBG.MEMSIZE = size;
    G_TDBG.MEMSHOWN = true;
}

// A final newline adds no empty entry, because getline stops at the end of the stream. A test for
// a trailing newline has to look at the text itself.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The text part of dump line L (from offset 72, counted in characters).
std::string TextPart(const std::string& text, size_t line) {
    auto lines = Lines(text);
    if (line >= lines.size()) return "<no line>";
    const std::string& l = lines[line];
    const char* p = g_utf8_offset_to_pointer(l.c_str(), 72);
    return p;
}

}  // namespace

// With raw off, the stages pair up as address-of, .DATA and plain value, each without and then
// with a "$" suffix, and stage 6 is the text as typed. With raw on, the typed text already comes
// at stage 4. A direct address or register gives the same text at every stage, with &H rewritten
// to 0x.
TEST(MemoryAddressForms, EachStageSendsItsForm) {
    TLocalI locals;
    struct Case {
        const char* expr;
        bool raw;
        std::vector<std::string> stages;  // stages 0 to 6
    } cases[] = {
        {"0x405000", false, {"0x405000", "0x405000", "0x405000", "0x405000", "0x405000", "0x405000", "0x405000"}},
        {" $rsp\t", false, {"$rsp", "$rsp", "$rsp", "$rsp", "$rsp", "$rsp", "$rsp"}},
        {"4096", true, {"4096", "4096", "4096", "4096", "4096", "4096", "4096"}},
        {"&H1F00", false, {"0x1F00", "0x1F00", "0x1F00", "0x1F00", "0x1F00", "0x1F00", "0x1F00"}},
        {"& 0x10", true, {"0x10", "0x10", "0x10", "0x10", "0x10", "0x10", "0x10"}},
        {"&hff", false, {"0xff", "0xff", "0xff", "0xff", "0xff", "0xff", "0xff"}},
        {"i", false, {"&(I$1)", "&(I$)", "(I$1).DATA", "(I$).DATA", "I$1", "I$", "i"}},
        {"&i", false, {"&(I$1)", "&(I$)", "&(I$1)", "&(I$)", "&(I$1)", "&(I$)", "&i"}},
        {"&g", true, {"&(G)", "&(G$)", "&(G)", "&(G$)", "&(G)", "&(G$)", "&g"}},
        {"arr(i)", false, {"&(ARR[I$1])", "&(ARR$[I$1])", "(ARR[I$1]).DATA", "(ARR$[I$1]).DATA", "ARR[I$1]",
                           "ARR$[I$1]", "arr(i)"}},
        {"p", true, {"P", "P$", "(P).DATA", "(P$).data", "p", "p", "p"}},
        {"arr.data", true, {"ARR.DATA", "ARR$.DATA", "ARR.data", "ARR$.data", "arr.data", "arr.data", "arr.data"}},
        {"", false, {"", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases)
        for (int stage = 0; stage < 7; ++stage)
            EXPECT_EQ(FNDBGMEMADDRCANDIDATE(c.expr, c.raw, stage), c.stages[(size_t)stage])
                << c.expr << " raw " << c.raw << " stage " << stage;
}

TEST(MemoryAddressForms, PageOffsetsAndDirectAddresses) {
    // The cast to char* makes GDB count the offset in bytes instead of elements of the symbol's
    // type. Offset 0 leaves the form as it was, without a cast.
    EXPECT_EQ(FNDBGMEMOFFSETADDRESS("&(G$)", -32), "(char*)(&(G$)) - 32");
    EXPECT_EQ(FNDBGMEMOFFSETADDRESS("&(G$)", 16), "(char*)(&(G$)) + 16");
    EXPECT_EQ(FNDBGMEMOFFSETADDRESS("&(G$)", 0), "&(G$)");
    for (const char* yes : {"0X1", "&h1", "$sp", "123", " 0x1 "}) EXPECT_TRUE(FNDBGISDIRECTADDRORREG(yes)) << yes;
    // "12a" fails because a number without a prefix must be decimal throughout, and "&x" because
    // only "&h" introduces a number.
    for (const char* no : {"", "  ", "x1", "12a", "&x", "-1"}) EXPECT_FALSE(FNDBGISDIRECTADDRORREG(no)) << no;
}

TEST(MemoryRead, ErrorsWalkTheStagesThenShowTheErrorAndDirectAddressesAreTriedOnce) {
    // Reads are sent only for a target that is live and paused, so both fields are set before the
    // first stage. Size index 2 stands for 256 bytes.
    G_TDBG.TARGETSTATE = 2;
    G_TDBG.ISRUNNING = false;
    G_TDBG.MEMSIZEINDEX = 2;
    G_TDBG.MEMADDRRAW = false;
    G_TDBG.MEMADDREXPR = "g";
    SUBDBGSENDMEMREADSTAGE(0);
    std::vector<std::string> sent{G_TDBG.MEMADDRSENT};
    // Each refusal sends the next form, so the first send and six errors give all seven forms of
    // "g".
    for (int i = 0; i < 6; ++i) {
        SUBDBGONMEMORYREAD("9906^error,msg=\"No symbol\"");
        sent.push_back(G_TDBG.MEMADDRSENT);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"&(G)", "&(G$)", "(G).DATA", "(G$).DATA", "G", "G$", "g"}));
    // A shown dump is set up by hand, so that the seventh error, with no form left to try, can be
    // seen to take it down.
    G_TDBG.MEMSHOWN = true;
    G_TDBG.MEMSIZE = 256;
    SUBDBGONMEMORYREAD("9906^error,msg=\"No symbol\"");
    EXPECT_FALSE(G_TDBG.MEMSHOWN);
    EXPECT_EQ(G_TDBG.MEMSIZE, 0);
    EXPECT_EQ(G_TDBG.MEMSTAGE, 6);

    // The raw forms end at stage 4; an error while the program runs sends nothing.
    G_TDBG.MEMADDRRAW = true;
    SUBDBGSENDMEMREADSTAGE(3);
    // The same error is fed twice, first while running and then while paused. Only the second one
    // moves the stage from 3 to 4.
    G_TDBG.ISRUNNING = true;
    SUBDBGONMEMORYREAD("9906^error,msg=\"x\"");
    EXPECT_EQ(G_TDBG.MEMSTAGE, 3);
    G_TDBG.ISRUNNING = false;
    SUBDBGONMEMORYREAD("9906^error,msg=\"x\"");
    EXPECT_EQ(G_TDBG.MEMSTAGE, 4);
    SUBDBGONMEMORYREAD("9906^error,msg=\"x\"");
    EXPECT_EQ(G_TDBG.MEMSTAGE, 4);

    G_TDBG.MEMADDRRAW = false;
    // Both spellings reduce to 0x10. A retry would send the same text again, so the stage stays at
    // 0 after the error.
    for (const char* direct : {"0x10", "& &h10"}) {
        G_TDBG.MEMADDREXPR = direct;
        SUBDBGSENDMEMREADSTAGE(0);
        SUBDBGONMEMORYREAD("9906^error,msg=\"Cannot access memory at address 0x10\"");
        EXPECT_EQ(G_TDBG.MEMSTAGE, 0) << direct;
        EXPECT_EQ(G_TDBG.MEMADDRSENT, "0x10") << direct;
    }
    G_TDBG.TARGETSTATE = 0;
}

TEST(MemoryRead, GroupsFillTheBytesTheyCoverFromTheFirstBegin) {
    G_TDBG.MEMSIZEINDEX = 5;
    // 4096 hex digits are 2048 bytes, half of the 4096 that size index 5 asks for. Byte 2047 is
    // therefore the last valid one and 2048 the first that is not.
    std::string first_half(4096, 'a');
    SUBDBGONMEMORYREAD("9906^done,memory=[{begin=\"0x0000000000601000\",offset=\"0x0\",end=\"0x601800\",contents=\"" +
                       first_half + "\"}]");
    EXPECT_TRUE(G_TDBG.MEMSHOWN);
    EXPECT_EQ(G_TDBG.MEMSIZE, 4096);
    EXPECT_EQ(G_TDBG.MEMBASE, 0x601000u);
    EXPECT_EQ(G_TDBG.MEMBYTES[2047], 0xAA);
    EXPECT_EQ(G_TDBG.MEMBYTEVALID[2047], 1);
    EXPECT_EQ(G_TDBG.MEMBYTEVALID[2048], 0);

    // A group without begin and one below the base are skipped; a pair that is not hex stays not valid.
    G_TDBG.MEMSIZEINDEX = 2;
    // The base is 0x2000, from the first group that has a begin. The group at 0x2010 lands at
    // index 16, while the one at 0x2100 would be index 256, just past the 256 bytes held. In
    // "01zz03" only the middle byte is lost.
    SUBDBGONMEMORYREAD(
        "9906^done,memory=[{offset=\"0x0\",contents=\"ff\"},{begin=\"0x2000\",contents=\"01zz03\"},"
        "{begin=\"0x1000\",contents=\"ee\"},{begin=\"0x2010\",contents=\"10\"},{begin=\"0x2100\",contents=\"99\"}]");
    EXPECT_EQ(G_TDBG.MEMBASE, 0x2000u);
    EXPECT_EQ(G_TDBG.MEMSIZE, 256);
    std::vector<int> valid, bytes;
    for (int i : {0, 1, 2, 3, 16, 17}) valid.push_back(G_TDBG.MEMBYTEVALID[(size_t)i]), bytes.push_back(G_TDBG.MEMBYTES[(size_t)i]);
    EXPECT_EQ(valid, (std::vector<int>{1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(bytes, (std::vector<int>{1, 0, 3, 0, 0x10, 0}));

    // A reply without any begin empties the bytes and keeps the shown dump.
    SUBDBGONMEMORYREAD("9906^done,memory=[]");
    EXPECT_EQ(G_TDBG.MEMBYTEVALID[0], 0);
    EXPECT_TRUE(G_TDBG.MEMSHOWN);
}

TEST(MemoryDumpText, LineLayoutAndUnreadBytes) {
    G_TDBG.MEMENCINDEX = 0;
    SetDump("48 69 00 7f ?? 41 42 43 44 45 46 47 48 49 4a 4b 30", 0x601040, 17);
    auto lines = Lines(FNDBGBUILDMEMORYDUMPTEXT(0));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0x0000000000601040 | 48 69 00 7F ?? 41 42 43  44 45 46 47 48 49 4A 4B | Hi...ABCDEFGHIJK");
    EXPECT_EQ(lines[1], "0x0000000000601050 | 30 ?? ?? ?? ?? ?? ?? ??  ?? ?? ?? ?? ?? ?? ?? ?? | 0");
    // The line table holds the number of dump bytes on each line, so a short last line can be told
    // from a full one.
    EXPECT_EQ(G_TDBG.MEMLINEINFO[0], 16);
    EXPECT_EQ(G_TDBG.MEMLINEINFO[1], 1);

    SetDump("", 0x1000, 256);
    std::string text = FNDBGBUILDMEMORYDUMPTEXT(0);
    EXPECT_EQ(Lines(text).size(), 16u);
    // Checked apart from the line count, since splitting gives 16 lines with or without a final
    // newline.
    EXPECT_NE(text.back(), '\n');
    SetDump("", 0x1000, 4096);
    EXPECT_EQ(Lines(FNDBGBUILDMEMORYDUMPTEXT(0)).size(), 256u);
}

TEST(MemoryDumpText, TextColumnsInTheFiveEncodings) {
    // The character set is set by hand, so the result does not depend on the locale of the machine
    // running the test.
    G_TDBG.SYSISUTF8 = false;
    G_TDBG.SYSISSINGLEBYTE = true;
    struct Case {
        int encoding;
        const char* charset;
        const char* bytes;
        int size;
        std::vector<std::string> text;  // text part of each line
    } cases[] = {
        {0, "", "41 e9 20 7e 7f 00 ??", 7, {"A. ~..."}},
        {1, "ISO-8859-1", "41 e9 80 a0 ff 1f", 6, {"Aé.\u00a0ÿ."}},
        {1, "WINDOWS-1252", "80 81 e9", 3, {"€.é"}},
        // A sequence is joined only within its line, with all its bytes valid and well formed.
        {2, "", "41 c3 a9 e2 82 ac f0 9f 98 80 c3 41 e0 80 80 ?? 00 00 00 00 00 00 00 00 00 00 00 00 00 00 e2 82 ac",
         33, {"Aé€😀.A....", "................", "."}},
        {2, "", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 c3 a9 41", 18, {"................", ".A"}},
        {3, "", "41 00 ac 20 ?? 00 00 d8 42", 9, {"A€...."}},
        {4, "", "41 00 00 00 00 f6 01 00 ff ff 11 00 41 ?? 00 00 43 00 00", 19, {"A😀.....", "..."}},
    };
    for (const auto& c : cases) {
        G_TDBG.SYSCHARSET = c.charset;
        SetDump(c.bytes, 0, c.size);
        std::string text = FNDBGBUILDMEMORYDUMPTEXT(c.encoding);
        for (size_t l = 0; l < c.text.size(); ++l)
            EXPECT_EQ(TextPart(text, l), c.text[l]) << "encoding " << c.encoding << " " << c.bytes << " line " << l;
    }
    // With a UTF-8 system, encoding 1 joins C3 A9 into one character instead of mapping each byte
    // alone.
    G_TDBG.SYSCHARSET = "UTF-8";
    G_TDBG.SYSISUTF8 = true;
    SetDump("c3 a9", 0, 2);
    EXPECT_EQ(TextPart(FNDBGBUILDMEMORYDUMPTEXT(1), 0), "é");
}

TEST(MemoryDumpText, MappingTablesTieBytesToTheirCharacter) {
    // "é" at bytes 1-2, then a UTF-8 pair cut by the line end at byte 15.
    SetDump("41 c3 a9 00 00 00 00 00 00 00 00 00 00 00 00 c3 a9", 0, 17);
    // The returned text is not needed. The call is made for the mapping tables it fills on the
    // way.
    FNDBGBUILDMEMORYDUMPTEXT(2);
    EXPECT_EQ(G_TDBG.MEMBYTECHARSTART[2], 1);
    EXPECT_EQ(G_TDBG.MEMBYTECHARLEN[2], 2);
    // Both bytes of "é" point to column 73, the second text cell. The next cell starts at byte 3,
    // so cell and byte numbers drift apart after a multi-byte character.
    EXPECT_EQ(G_TDBG.MEMBYTECOL[2], 73);
    EXPECT_EQ(G_TDBG.MEMCELLBYTE[0][1], 1);
    EXPECT_EQ(G_TDBG.MEMCELLLEN[0][1], 2);
    EXPECT_EQ(G_TDBG.MEMCELLBYTE[0][2], 3);
    EXPECT_EQ(G_TDBG.MEMBYTECHARLEN[15], 1);
    EXPECT_EQ(G_TDBG.MEMBYTECHARLEN[16], 1);
    EXPECT_EQ(G_TDBG.MEMBYTECOL[16], 72);
    SUBDBGCLEARMEMORYMAPPINGTABLES();
    // Cleared entries are -1 because 0 is a real byte index. The line table uses 0, meaning no
    // bytes on that line.
    EXPECT_EQ(G_TDBG.MEMBYTECOL[2], -1);
    EXPECT_EQ(G_TDBG.MEMCELLBYTE[0][1], -1);
    EXPECT_EQ(G_TDBG.MEMLINEINFO[0], 0);
}

TEST(MemoryDumpText, PrintableCodePoints) {
    // The values sit on the edges of the allowed ranges: control codes, the surrogates 55296 to
    // 57343, 65534 and 65535, and anything above 1114111 are refused.
    for (uint32_t cp : {32u, 126u, 160u, 55295u, 57344u, 65533u, 1114111u}) EXPECT_TRUE(FNDBGISMEMCPPRINTABLE(cp)) << cp;
    for (uint32_t cp : {0u, 31u, 127u, 159u, 55296u, 57343u, 65534u, 65535u, 1114112u})
        EXPECT_FALSE(FNDBGISMEMCPPRINTABLE(cp)) << cp;
    EXPECT_EQ(FNDBGENCODEMEMCPTOUTF8(0x20AC), "€");
    // U+2029 is a paragraph separator, which a GTK text buffer treats as a line end. Shown as
    // itself, it would shift the dump's line numbers.
    EXPECT_EQ(FNDBGENCODEMEMCPTOUTF8(0x2029), ".");
}

TEST(MemoryContextMenu, FollowCandidatesAndWatchExpressions) {
    struct Case {
        const char* selection;
        uint64_t value;
    } cases[] = {
        {"07 00 00 00", 7},
        {"78 56 34 12 00 00 00 00", 0x12345678},
        {"11 22 33 44 55 66 77 88", 0x8877665544332211ull},
        {"10 20\n30 40\t", 0x40302010},
        {"0102030", 0},
        {"01 02 03 04 05", 0},
        {"07 00 00 0g", 0},
        {"00 00 00 00", 0},
        {"| 07 00 00 00", 0},
        {"", 0},
    };
    // Four or eight bytes are read as a little-endian value with white space ignored. The result 0
    // also means that there is nothing to follow, so a null pointer gives no candidate.
    for (const auto& c : cases) EXPECT_EQ(FNDBGMEMFOLLOWCANDIDATE(c.selection), c.value) << c.selection;
    EXPECT_EQ(FNDBGMEMWATCHEXPR(0x601040, false), "*(unsigned char*)0x0000000000601040");
    EXPECT_EQ(FNDBGMEMWATCHEXPR(0x601040, true), "*(unsigned int*)0x0000000000601040");
}

TEST(MemoryLocale, SingleByteFlagFollowsTheCharacterSet) {
    SUBDBGINITSYSTEMLOCALEINFO();
    EXPECT_FALSE(G_TDBG.SYSCHARSET.empty());
    // The character set depends on the machine, so only the one-way rule is checked: a UTF-8
    // system is not a single-byte one.
    if (G_TDBG.SYSISUTF8) {
        EXPECT_FALSE(G_TDBG.SYSISSINGLEBYTE);
    }
}
