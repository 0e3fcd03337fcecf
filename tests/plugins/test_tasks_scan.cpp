// The task list's text logic: byte scanner, marker matcher, marker list and row texts.
#include <glib.h>
#include <gtest/gtest.h>

#include "plugins/tasks_addon/todo_scan.cpp"

namespace {

// Each task as "KIND|line|text", in scan order.
std::string scan(const std::string& text, const char* markers = "TODO, FIXME", bool case_sensitive = false) {
    // The marker list and the case flag are input to the scanner, so both are set before the call
    // that fills ITEMS.
    TTODOSCAN s;
    s.MARKERS = FNTODOPARSEMARKERS(markers);
    s.CASESENSITIVE = case_sensitive;
    SUBTODOSCANSOURCETEXT(s, text, "m.bas", "/p/m.bas", -1);
    std::string out;
    // The label is checked here for each item, so the expected strings in the table leave it out.
    for (const TTODOITEM& it : s.ITEMS) {
        EXPECT_EQ(it.FILELABEL, "m.bas");
        out += (out.empty() ? "" : "; ") + it.KIND + "|" + std::to_string(it.LINE) + "|" + it.TEXT;
    }
    return out;
}

// One row of the table: want is in the format scan() builds, so an empty want says that no task
// may be found.
struct ScanCase {
    const char* name;
    const char* text;
    const char* markers;
    bool case_sensitive;
    const char* want;
};

const ScanCase kScanCases[] = {
    {"marker, colon, text", "x = 1 ' TODO: fix the loop\n", "TODO, FIXME", false, "TODO|1|fix the loop"},
    {"lower case marker", "x = 1 ' todo: fix the loop\n", "TODO, FIXME", false, "TODO|1|fix the loop"},
    {"lower case, case-sensitive", "x = 1 ' todo: fix the loop\n", "TODO, FIXME", true, ""},
    {"TODOS is another word", "' TODOS later\n", "TODO, FIXME", false, ""},
    {"hyphen starts the text", "' TODO- tidy up\n", "TODO, FIXME", false, "TODO|1|- tidy up"},
    {"marker alone", "a\n'   TODO   \n", "TODO, FIXME", false, "TODO|2|"},
    {"marker not first", "' see TODO here\n", "TODO, FIXME", false, ""},
    {"second apostrophe and slashes", "'' TODO a\nb ' // FIXME b\n", "TODO, FIXME", false, "TODO|1|a; FIXME|2|b"},
    {"FIX before FIXME", "' FIXME: y\n", "FIX, FIXME", false, "FIXME|1|y"},
    {"FIXME before FIX", "' FIX: z\n", "FIXME, FIX", false, "FIX|1|z"},
    {"block comment lines", "/'\nTODO one\n  FIXME two\n'/\n", "TODO, FIXME", false, "TODO|2|one; FIXME|3|two"},
    {"nested block on one line", "x /' TODO a /' inner '/ b '/ y ' FIXME c\n", "TODO, FIXME", false,
     "TODO|1|a  inner  b; FIXME|1|c"},
    {"code after a closed block", "/' x '/ ' TODO after\n", "TODO, FIXME", false, "TODO|1|after"},
    {"unterminated block runs to the end", "/' TODO a\nTODO b", "TODO, FIXME", false, "TODO|1|a; TODO|2|b"},
    {"apostrophe in a string", "s = \"it's\" ' TODO q\n", "TODO, FIXME", false, "TODO|1|q"},
    {"doubled quote", "s = \"a\"\"' TODO no\" ' TODO d\n", "TODO, FIXME", false, "TODO|1|d"},
    {"escaped quote in an escaped string", "s = !\"a\\\"' TODO no\" ' TODO e\n", "TODO, FIXME", false, "TODO|1|e"},
    {"backslash is plain in a plain string", "s = \"a\\\" ' TODO p\n", "TODO, FIXME", false, "TODO|1|p"},
    {"backslash ends the text", "s = !\"abc\\", "TODO, FIXME", false, ""},
    {"string ends at the line end", "s = \"open\n' TODO next\n", "TODO, FIXME", false, "TODO|2|next"},
    {"REM is not a comment", "REM TODO no\n", "TODO, FIXME", false, ""},
    {"comment at the end of the text", "a\nb ' FIXME last", "TODO, FIXME", false, "FIXME|2|last"},
    {"CR LF counts like LF", "a\r\n' TODO x\r\nb ' FIXME y\r\n", "TODO, FIXME", false, "TODO|2|x; FIXME|3|y"},
    {"LF", "a\n' TODO x\nb ' FIXME y\n", "TODO, FIXME", false, "TODO|2|x; FIXME|3|y"},
    {"CR only is one line", "a\r' TODO x\rb\r", "TODO, FIXME", false, "TODO|1|xb"},
    {"kinds in upper case", "' hack: now\n", "hack", false, "HACK|1|now"},
};

TEST(TaskScanner, Table) {
    for (const ScanCase& c : kScanCases)
        EXPECT_EQ(scan(c.text, c.markers, c.case_sensitive), c.want) << c.name;
}

TEST(TaskScanner, MarkerList) {
    struct {
        const char* csv;
        std::vector<std::string> want;
    } cases[] = {
        {"", {"TODO", "FIXME"}},
        {" , : ,, :", {"TODO", "FIXME"}},
        {"TODO, FIXME, HACK", {"TODO", "FIXME", "HACK"}},
        {"note:, Todo ,TODO, :hack:\t", {"note", "Todo", "hack"}},
    };
    for (auto& c : cases) EXPECT_EQ(FNTODOPARSEMARKERS(c.csv), c.want) << c.csv;
}

// A path wins over the tab title. Without one, the title is trimmed and loses a single trailing
// star, so "a**" becomes "a*". A row without a file still shows its line and kind, but four empty
// parts give an empty row.
TEST(TaskScanner, LabelsRowTextAndUtf8) {
    EXPECT_EQ(FNTODOTABLABEL("/w/src/main.bas", "ignored"), "main.bas");
    EXPECT_EQ(FNTODOTABLABEL("", " Untitled* "), "Untitled");
    EXPECT_EQ(FNTODOTABLABEL("", "a**"), "a*");
    EXPECT_TRUE(FNTODOISABSOLUTEPATH("/a"));
    EXPECT_TRUE(FNTODOISABSOLUTEPATH("\\a"));
    EXPECT_TRUE(FNTODOISABSOLUTEPATH("c:x"));
    EXPECT_FALSE(FNTODOISABSOLUTEPATH("src/a.bas"));
    EXPECT_EQ(FNTODOROWTEXT("main.bas", "12", "TODO", "fix the loop"), "main.bas(12): [TODO] fix the loop");
    EXPECT_EQ(FNTODOROWTEXT("", "3", "FIXME", ""), "(3): [FIXME] ");
    EXPECT_EQ(FNTODOROWTEXT("", "", "", ""), "");

    // Windows-1251 "Привет" is no UTF-8: the bad bytes are replaced, the good ones stay.
    std::string fixed = FNTODOVALIDUTF8("ok \xcf\xf0\xe8\xe2\xe5\xf2 end");
    // The length is passed explicitly, so the check covers the whole string and not just the part
    // before a zero byte.
    EXPECT_TRUE(g_utf8_validate(fixed.data(), (gssize)fixed.size(), nullptr));
    EXPECT_EQ(fixed.substr(0, 3), "ok ");
    // These three bytes are U+FFFD, the Unicode replacement character, in UTF-8.
    EXPECT_NE(fixed.find("\xef\xbf\xbd"), std::string::npos);
    EXPECT_EQ(fixed.substr(fixed.size() - 4), " end");
    // Text that is already valid comes back byte for byte.
    EXPECT_EQ(FNTODOVALIDUTF8("caf\xc3\xa9"), "caf\xc3\xa9");
}

}  // namespace
