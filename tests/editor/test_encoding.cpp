/*
 * Exercises the conversion between bytes on disk in various encodings and the UTF-8 text held in
 * memory. Loading tests write raw bytes and check the text, the encoding name and the byte order
 * mark flag that come back. Saving tests do the reverse and also check what happens to the target
 * file: its permissions, its links and its old content when a save fails. Most of the tests that
 * need real files work in a temporary folder of their own. The last test covers the repair of
 * strings that are not valid UTF-8.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "editor/encoding_utils.h"
#include "support/test_support.h"

namespace {

// The folder is made on construction and removed by the destructor, so it is cleaned up even when
// a failed ASSERT leaves the test early. Keep it as a local and do not copy it, since each copy
// would remove the same folder.
struct TempFolder {
    std::string dir = MakeTempDir("zunvar-enc");
    ~TempFolder() { RemoveTree(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
};

// Builds the string byte by byte so that zero bytes are kept; a plain literal would end at the
// first one. Taking int lets values such as 0xFF be listed without a cast.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += (char)b;
    return s;
}

}  // namespace

TEST(TextFileLoading, DetectsMarksWideTextAndFallback) {
    // A mark decides first and is removed from the text. Without one, zero bytes can reveal wide
    // text, and 41 00 00 00 must be read as UTF-32LE although it would also pass as UTF-16LE.
    // Valid UTF-8 comes next, and the requested encoding matters only when that fails: byte E9
    // becomes é under ISO-8859-1. A request for UTF-8 cannot help there, so Windows-1251 is used
    // and gives й. Wide text of a broken length comes back as raw bytes, still reported as a
    // success.
    struct Case {
        const char* label;
        std::string data;
        const char* requested;
        std::string text;
        const char* encoding;
        bool bom;
    } cases[] = {
        {"UTF-8 mark alone", bytes({0xEF, 0xBB, 0xBF}), "", "", "UTF-8", true},
        {"UTF-16LE by zero byte", bytes({0x41, 0x00}), "", "A", "UTF-16LE", false},
        {"UTF-32LE by zero bytes", bytes({0x41, 0, 0, 0}), "", "A", "UTF-32LE", false},
        {"UTF-16BE mark", bytes({0xFE, 0xFF, 0x00, 0x41}), "", "A", "UTF-16BE", true},
        {"UTF-16LE mark", bytes({0xFF, 0xFE, 0x41, 0x00}), "", "A", "UTF-16LE", true},
        {"UTF-32BE mark", bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, 0x41}), "", "A", "UTF-32BE", true},
        {"UTF-16LE mark then odd byte: raw bytes", bytes({0xFF, 0xFE, 0x41}), "", bytes({0xFF, 0xFE, 0x41}), "UTF-8",
         false},
        {"invalid UTF-8, empty request", bytes({0xE9}), "", "\xD0\xB9", "Windows-1251", false},
        {"invalid UTF-8, UTF-8 request", bytes({0xE9}), "UTF-8", "\xD0\xB9", "Windows-1251", false},
        {"invalid UTF-8, other request", bytes({0xE9}), "ISO-8859-1", "\xC3\xA9", "ISO-8859-1", false},
        {"valid UTF-8 beats the request", "\xC3\xA9", "ISO-8859-1", "\xC3\xA9", "UTF-8", false},
        {"odd length with zero bytes", bytes({0x41, 0x00, 0x42}), "", bytes({0x41, 0x00, 0x42}), "UTF-8", false},
        {"empty file keeps the request", "", "ISO-8859-1", "", "ISO-8859-1", false},
    };
    TempFolder t;
    for (const auto& c : cases) {
        std::string p = t.path("f.txt");
        ASSERT_TRUE(WriteFile(p, c.data));
        std::string text, enc;
        // Starts as the opposite of the expected value, so a loader that never sets the flag fails
        // the check.
        bool bom = !c.bom;
        EXPECT_TRUE(FNLOADTEXTFILEUTF8(p, c.requested, text, enc, bom)) << c.label;
        EXPECT_EQ(text, c.text) << c.label;
        EXPECT_EQ(enc, c.encoding) << c.label;
        EXPECT_EQ(bom, c.bom) << c.label;
    }
}

TEST(TextFileLoading, ZeroBytesBeyondTheProbeDoNotMakeWideText) {
    // The length is even, so an odd length cannot be the reason this is not taken for UTF-16. The
    // zero at offset 4500 lies past the part that is examined.
    std::string data(5000, 'a');
    data[4500] = '\0';
    std::string enc;
    bool bom = true;
    std::string text = FNCONVERTBYTESTOUTF8(data.data(), (int64_t)data.size(), "", enc, bom);
    EXPECT_EQ(enc, "UTF-8");  // a zero byte is an ordinary character
    EXPECT_EQ(text.size(), data.size());
    EXPECT_FALSE(bom);
}

TEST(TextFileLoading, MissingFileFailsWithTheRequestAsEncoding) {
    // The text and the flag start with wrong values to show that a failed load resets them and
    // does not leave old results behind.
    std::string text = "x", enc;
    bool bom = true;
    EXPECT_FALSE(FNLOADTEXTFILEUTF8("/nonexistent/zv/f.bas", "", text, enc, bom));
    EXPECT_EQ(text, "");
    EXPECT_EQ(enc, "UTF-8");
    EXPECT_FALSE(bom);
    EXPECT_FALSE(FNLOADTEXTFILEUTF8("/nonexistent/zv/f.bas", "ISO-8859-1", text, enc, bom));
    EXPECT_EQ(enc, "ISO-8859-1");
}

TEST(TextFileSaving, WritesNamedEncodingWithOrWithoutMark) {
    // Encoding names are accepted in any letter case and with spaces around them, as " utf-16be "
    // shows. The mark is written only for Unicode encodings, and line endings pass through
    // unchanged. The expected bytes are a std::string because wide text contains zeros.
    struct Case {
        const char* text;
        const char* encoding;
        bool bom;
        std::string want;
    } cases[] = {
        {"A", "UTF-16LE", true, bytes({0xFF, 0xFE, 0x41, 0x00})},
        {"A", " utf-16be ", false, bytes({0x00, 0x41})},
        {"A", "UTF-32BE", true, bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, 0x41})},
        {"", "UTF-8", true, bytes({0xEF, 0xBB, 0xBF})},
        {"", "", false, ""},
        {"\xC3\xA9", "Windows-1252", false, bytes({0xE9})},
        {"\xC3\xA9", "Windows-1252", true, bytes({0xE9})},  // no mark outside Unicode
        {"a\r\nb", "UTF-8", false, "a\r\nb"},
    };
    TempFolder t;
    for (const auto& c : cases) {
        // Every row writes to the same path, so from the second row on a save must also fully
        // replace the earlier content.
        std::string p = t.path("out.txt");
        EXPECT_TRUE(FNSAVETEXTFILEFROMUTF8(p, c.text, c.encoding, c.bom)) << c.encoding;
        EXPECT_EQ(ReadFile(p), c.want) << c.encoding;
    }
}

TEST(TextFileSaving, RoundTripKeepsZeroBytesAndWideText) {
    TempFolder t;
    std::string p = t.path("round.txt");
    // The explicit length of 5 is needed because the text has a zero as its second byte; without
    // it the string would be just "x". The five bytes are four characters, since é takes two.
    std::string text = std::string("x\0y\xC3\xA9", 5);
    ASSERT_TRUE(FNSAVETEXTFILEFROMUTF8(p, text, "UTF-16LE", true));
    std::string back, enc;
    bool bom = false;
    ASSERT_TRUE(FNLOADTEXTFILEUTF8(p, "", back, enc, bom));
    EXPECT_EQ(back, text);
    EXPECT_EQ(enc, "UTF-16LE");
    EXPECT_TRUE(bom);
}

// A failed save never touches the existing file, and says why.
TEST(TextFileSaving, UnrepresentableOrUnknownLeavesFileUnchanged) {
    // Each row fails for a different reason. The euro sign is valid text with no place in
    // ISO-8859-1, while byte FF can never occur in UTF-8, so the input itself is refused whatever
    // the target encoding.
    struct Case {
        const char* text;
        const char* encoding;
        ESAVEFAILURE why;
    } cases[] = {
        {"\xE2\x82\xAC", "ISO-8859-1", ESAVEFAILURE::UNREPRESENTABLE},  // the euro sign
        {"A", "no-such-charset", ESAVEFAILURE::UNKNOWN_ENCODING},
        {"\xFF", "Windows-1252", ESAVEFAILURE::INVALID_TEXT},
    };
    TempFolder t;
    std::string p = t.path("keep.txt");
    for (const auto& c : cases) {
        // The file is written again for each row, so damage done by one failure cannot affect the
        // next check.
        ASSERT_TRUE(WriteFile(p, "original"));
        ESAVEFAILURE why = ESAVEFAILURE::NONE;
        EXPECT_FALSE(FNSAVETEXTFILEFROMUTF8(p, c.text, c.encoding, false, &why)) << c.encoding;
        EXPECT_EQ(why, c.why) << c.encoding;
        EXPECT_EQ(ReadFile(p), "original") << c.encoding;
    }
}

TEST(TextFileSaving, ReplacementKeepsPermissionsAndLeavesNoTemporaryFile) {
    TempFolder t;
    std::string p = t.path("mode.bas");
    ASSERT_TRUE(WriteFile(p, "old"));
    // Mode 0750 has execute bits that an ordinary newly created file does not get, so finding it
    // afterwards means the mode was carried over.
    ASSERT_EQ(chmod(p.c_str(), 0750), 0);
    ASSERT_TRUE(FNSAVETEXTFILEFROMUTF8(p, "new", "UTF-8", false));
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(ReadFile(p), "new");
    GDir* d = g_dir_open(t.dir.c_str(), 0, nullptr);
    ASSERT_NE(d, nullptr);
    // g_dir_read_name leaves out "." and "..", so a count of one means that only the saved file is
    // there.
    int entries = 0;
    while (g_dir_read_name(d)) ++entries;
    g_dir_close(d);
    EXPECT_EQ(entries, 1);
}

TEST(TextFileSaving, LinksAreWrittenInPlace) {
    TempFolder t;
    std::string real = t.path("real.bas"), link = t.path("link.bas"), hard = t.path("hard.bas");
    ASSERT_TRUE(WriteFile(real, "old"));
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(FNSAVETEXTFILEFROMUTF8(link, "via link", "UTF-8", false));
    struct stat st;
    // lstat looks at the link itself, where stat would follow it. Replacing the path with a new
    // file would have turned the link into a regular file.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(real), "via link");

    // The leading :: is needed because the local variable link hides the function. Both names
    // share one file, so the save must write into it; putting a new file under one name would
    // leave the other with the old text.
    ASSERT_EQ(::link(real.c_str(), hard.c_str()), 0);
    ASSERT_TRUE(FNSAVETEXTFILEFROMUTF8(hard, "via hard link", "UTF-8", false));
    EXPECT_EQ(ReadFile(real), "via hard link");
}

// A write that fails half-way (here: the file-size limit) leaves the original bytes.
TEST(TextFileSaving, FailedWriteKeepsOriginalBytes) {
    TempFolder t;
    std::string p = t.path("big.bas");
    ASSERT_TRUE(WriteFile(p, "original"));
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when the limit is passed. Ignoring it makes the write
    // return an error instead, which is the path under test.
    auto prev = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so the old value can be restored without special rights. The
    // 100000 bytes saved below are far over 4096.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ESAVEFAILURE why = ESAVEFAILURE::NONE;
    bool ok = FNSAVETEXTFILEFROMUTF8(p, std::string(100000, 'x'), "UTF-8", false, &why);
    // The limit and the signal handler are restored before any result is checked, since they apply
    // to the whole process and would affect later tests. Do not put an ASSERT between the save and
    // this point, because it could return early.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, prev);
    EXPECT_FALSE(ok);
    EXPECT_EQ(why, ESAVEFAILURE::WRITE);
    EXPECT_EQ(ReadFile(p), "original");
}

TEST(TextFileSaving, MissingFolderFails) {
    EXPECT_FALSE(FNSAVETEXTFILEFROMUTF8("/nonexistent/zv/dir/f.bas", "x", "UTF-8", false));
}

// Each offending byte becomes one "?", so the length does not change: FE FE gives two marks, and a
// lone lead byte C3 gives one. A zero byte is replaced too, although it is valid UTF-8, while the
// complete sequence C3 A9 is kept.
TEST(Utf8Repair, ReplacesOffendingBytes) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {bytes({0x41, 0xFF, 0x42}), "A?B"},
        {bytes({0x41, 0x00, 0x42}), "A?B"},
        {bytes({0xC3}), "?"},
        {"\xC3\xA9" + bytes({0xFE, 0xFE}), "\xC3\xA9??"},
    };
    for (const auto& c : cases) EXPECT_EQ(FNSANITIZEUTF8STRING(c.in), c.out);
}
