// Re-parsing only the procedure an edit falls in, or only the file-level lines it changed, must give
// exactly the table a whole parse of the new text gives, or refuse.
#include <algorithm>
#include <random>
#include <string>

#include "test_queries_fixture.h"

namespace {

const char* const kPath = "/w/edit.bas";

std::string Program() {
    std::string s = "' test program\n#include once \"crt.bi\"\n#define LIMIT 10\n";
    for (int i = 0; i < 12; ++i) {
        std::string k = std::to_string(i);
        s += "Type Rec" + k + "\n    id As Integer\n    label As String * 8\nEnd Type\n";
        s += "Dim Shared counter" + k + " As Integer\n";
        s += "Function Total" + k + "(ByVal n As Integer, ByRef r As Rec" + k + ") As Double\n";
        s += "    Dim sum As Double = 0 ' running\n    Dim text As String = \"item " + k + "\"\n";
        s += "    For i As Integer = 1 To n\n        sum += r.id * i\n    Next\n";
        s += "    With r\n        Dim inner As Integer = .id\n    End With\n";
        s += "    /' block\n    comment '/\n    Return sum\nEnd Function\n";
        s += "Sub Show" + k + "()\n    Dim t As Double\n    Print !\"a\\tb\"; t\nEnd Sub\n";
        if (i % 4 == 0) s += "Namespace Space" + k + "\nSub Inside()\n    Dim v As Integer\nEnd Sub\nEnd Namespace\n";
        if (i % 5 == 0) s += "Sub Twice(a As Integer)\n    Dim x As Integer\nEnd Sub\nSub Twice(a As String)\n    Dim y As Integer\nEnd Sub\n";
    }
    return s + "Dim Shared last As Integer\n";
}

// File-level code between declarations: blocks, directives, a continued statement, a macro body.
std::string ModuleProgram() {
    return "' module test\n#include once \"crt.bi\"\nDim Shared top As Integer\nPrint \"start\"\n\n"
           "#ifdef __FB_WIN32__\nPrint \"windows\"\n#else\nPrint \"other\"\n#endif\n"
           "Type Pair\n    a As Integer\n\n    b As Integer\nEnd Type\n"
           "Enum\n    Alpha\n    Beta\nEnd Enum\n"
           "#macro TWICE(x)\n    x\n    x\n#endmacro\n"
           "Do\n    Dim inLoop As Integer\n    Print \"loop\"\nLoop\n"
           "With top\n    Print \"with\"\nEnd With\n"
           "Print \"a\", _\n    \"b\"\n\n"
           "Sub Work()\n    Print \"body\"\nEnd Sub\n"
           "Print \"middle\"\nDim Shared after As Integer\n' last comment\nPrint \"end\"\n";
}

void Parse(const std::string& text, TFBSYMBOLTABLE& t) {
    SUBFBSYMBOLTABLEINIT(&t);
    SUBFBPARSEBUFFER(text.data(), (intptr_t)text.size(), kPath, &t);
}

// The summary the worker keeps after a whole parse of text.
void Summarize(const std::string& text, TISTEXTSUMMARY& summary) {
    TFBSYMBOLTABLE t;
    SUBFBSYMBOLTABLEINIT(&t);
    std::vector<uint8_t> marks;
    SUBFBPARSEBUFFERMARKED(text.data(), (intptr_t)text.size(), kPath, &t, marks);
    SUBFBSYMBOLTABLEFREE(&t);
    SUBISSUMMARIZETEXT(text, summary);
    SUBISSETLINEMARKS(summary, text, std::move(marks));
}

std::vector<bool> PlainLines(const TISTEXTSUMMARY& s) {
    std::vector<bool> out;
    for (uint8_t m : s.PLAIN) out.push_back(m == LINE_PLAIN);
    return out;
}

TISOWNPARSE Own(const TFBSYMBOLTABLE& t) {
    TISOWNPARSE o;
    o.SYMBOLS = t.SYMBOLS.data();
    o.SYMBOLCOUNT = t.SYMBOLCOUNT;
    o.INCLUDES = t.INCLUDES.data();
    o.INCLUDECOUNT = t.INCLUDECOUNT;
    o.WITHS = t.WITHRANGES.data();
    o.WITHCOUNT = t.WITHCOUNT;
    return o;
}

std::string Describe(const TFBSYMBOL& s) {
    return std::to_string(s.KIND) + " " + s.NAME.str() + " owner=" + s.OWNER.str() + " type=" + s.TYPETEXT.str() +
           " sig=" + s.SIGNATURE.str() + " base=" + s.BASETYPE.str() + " " + std::to_string(s.STARTLINE) + "-" +
           std::to_string(s.ENDLINE) + " p" + std::to_string(s.ISPRIVATE) + std::to_string(s.ISPOINTER) + " " +
           s.FILEPATH.str();
}

// Every record of the two tables, in order; "" when they are equal.
std::string Difference(const TFBSYMBOLTABLE& a, const TFBSYMBOLTABLE& b) {
    if (a.SYMBOLCOUNT != b.SYMBOLCOUNT)
        return "symbol count " + std::to_string(a.SYMBOLCOUNT) + " vs " + std::to_string(b.SYMBOLCOUNT);
    for (intptr_t i = 0; i < a.SYMBOLCOUNT; ++i)
        if (Describe(a.SYMBOLS[i]) != Describe(b.SYMBOLS[i]))
            return "symbol " + std::to_string(i) + ": " + Describe(a.SYMBOLS[i]) + " vs " + Describe(b.SYMBOLS[i]);
    if (a.INCLUDES != b.INCLUDES) return "includes";
    if (a.WITHCOUNT != b.WITHCOUNT) return "with count";
    for (intptr_t i = 0; i < a.WITHCOUNT; ++i) {
        const TFBWITHRANGE &x = a.WITHRANGES[i], &y = b.WITHRANGES[i];
        if (x.TARGET != y.TARGET || x.FILEPATH != y.FILEPATH || x.STARTLINE != y.STARTLINE || x.ENDLINE != y.ENDLINE)
            return "with " + std::to_string(i);
    }
    return "";
}

std::string IndexText(const TISLINEINDEX& x) {
    std::string s;
    for (const TISSYMBOLLINES& l : x.SYMBOLS)
        s += std::to_string(l.START) + "-" + std::to_string(l.END) + " " + std::to_string(l.KIND) + " " +
             std::to_string(l.OWNER) + "\n";
    for (const auto& [a, b] : x.WITHS) s += "with " + std::to_string(a) + "-" + std::to_string(b) + "\n";
    s += "ends";
    for (int32_t line : x.ENDS) s += " " + std::to_string(line);
    return s;
}

// Checks one edit against a whole parse; returns what the splice answered.
ESPLICE Check(const std::string& before, const std::string& after, const std::string& what) {
    TFBSYMBOLTABLE old_table, whole, out;
    Parse(before, old_table);
    Parse(after, whole);
    SUBFBSYMBOLTABLEINIT(&out);
    TISTEXTSUMMARY summary;
    Summarize(before, summary);
    TISTEXTCHANGE change;
    // The splice reads the table's lines from its index and gives the index of what it made.
    TISOWNPARSE own = Own(old_table);
    TISLINEINDEX index, out_index, want_index;
    SUBISBUILDLINEINDEX(own, index);
    own.INDEX = &index;
    ESPLICE r = FNISSPLICEEDIT(summary, after, own, kPath, out, &change, &out_index);
    // The summary brought up to date from the change is the summary of the new text; after a
    // splice its plain lines are those a whole parse finds (a whole parse gives its own).
    TISTEXTSUMMARY patched = summary, fresh;
    EXPECT_TRUE(change.KNOWN) << what;
    SUBISPATCHSUMMARY(patched, after, change);
    Summarize(after, fresh);
    EXPECT_TRUE(patched.SIZE == fresh.SIZE && patched.LINES == fresh.LINES && patched.MARKED == fresh.MARKED) << what;
    if (r != ESPLICE::FULL) {
        EXPECT_EQ(PlainLines(patched), PlainLines(fresh)) << what;
    }
    if (r == ESPLICE::SAME) {
        EXPECT_EQ(Difference(old_table, whole), "") << what;
    } else if (r == ESPLICE::SPLICED) {
        EXPECT_EQ(Difference(out, whole), "") << what;
        SUBISBUILDLINEINDEX(Own(out), want_index);
        EXPECT_EQ(IndexText(out_index), IndexText(want_index)) << what;
    }
    return r;
}

std::string Replace(const std::string& text, const std::string& find, const std::string& with, int nth = 0) {
    size_t at = text.find(find);
    for (int i = 0; i < nth && at != std::string::npos; ++i) at = text.find(find, at + 1);
    EXPECT_NE(at, std::string::npos) << find;
    return at == std::string::npos ? text : text.substr(0, at) + with + text.substr(at + find.size());
}

// One edit of a program: the nth occurrence of find replaced with with, and the splice it expects.
struct SpliceCase {
    const char* find;
    const char* with;
    int nth;
    ESPLICE expect;
};

// Each edit and its undo give the expected splice, exact against a whole parse.
template <size_t N>
void CheckEditsAndUndos(const std::string& src, const SpliceCase (&cases)[N]) {
    for (const auto& c : cases) {
        std::string after = Replace(src, c.find, c.with, c.nth);
        EXPECT_EQ(Check(src, after, c.with), c.expect) << c.with;
        EXPECT_EQ(Check(after, src, std::string("undo of ") + c.with), c.expect) << "undo of " << c.with;
    }
}

}  // namespace

// Each edit and its undo: re-parsed alone where it stays inside a body, refused where it may reach
// further; exact either way.
TEST(SpliceParse, EditsMatchAWholeParse) {
    const std::string src = Program();
    const ESPLICE same = ESPLICE::SAME, spliced = ESPLICE::SPLICED, full = ESPLICE::FULL;
    const SpliceCase cases[] = {
        {"Sub Show3()", "Sub Show3()", 0, same},                                   // no change (focus back)
        {"sum += r.id * i", "sum += r.id * i + 1", 3, same},                      // an expression
        {"' running", "' running total", 0, same},                                 // a line comment
        {"    comment '/", "    more comment '/", 2, same},                        // inside a block comment
        {"Print !\"a\\tb\"", "Print !\"a\\tbc\"", 1, same},                  // a string
        {"    Dim t As Double\n", "    Dim t As Double\n    Dim u As Long\n", 4, spliced},  // a local, a line
        {"    Dim t As Double\n", "", 5, spliced},                                // a line less
        {"Dim sum As Double", "Dim total As Double", 0, spliced},                  // a local renamed
        {"    Next\n", "    Next\n\n\n", 6, spliced},                              // lines below shift
        {"Dim inner As Integer = .id", "Dim inner2 As Integer = .id", 1, spliced},  // in a With block
        {"    Dim t As Double\n", "    Dim t As Double\n    Sub Nested()\n", 8, spliced},  // skipped in a body
        {"    Dim t As Double\n", "    Dim t As Double\n#include \"more.bi\"\n", 9, spliced},
        {"    Dim v As Integer", "    Dim w As Integer", 0, full},                 // a procedure in a namespace
        {"    Dim x As Integer", "    Dim z As Integer", 0, full},                 // one of two same-named ones
        {"End Function", "End Functionx", 2, full},                                // the End line itself
        {"    Return sum\n", "    Return sum\nEnd Function\n", 1, full},          // a second End inside
        {"    Return sum\n", "    Return sum _\n", 4, full},                      // a continuation into the End
        {"    Return sum\n", "    Return \"sum\n", 5, full},                      // an open string into the End
        {"    Return sum\n", "    Return sum /' open\n", 6, full},                // a block comment opened
        {"    comment '/", "    comment '", 7, full},                              // a block comment left open
        {"Sub Show3()", "Private Sub Show3()", 0, full},                           // the header
        {"    Dim t As Double\n", "    Dim t As Double\nEnd Sub\nSub Split()\n", 10, full},
    };
    CheckEditsAndUndos(src, cases);
}

// File-level edits: lines that stay plain statements are taken in with the rest moved; anything
// that declares, opens, closes or joins, or lies in a block, is refused. Each with its undo.
TEST(SpliceParse, FileLevelEditsMatchAWholeParse) {
    const std::string src = ModuleProgram();
    const ESPLICE same = ESPLICE::SAME, spliced = ESPLICE::SPLICED, full = ESPLICE::FULL;
    const SpliceCase cases[] = {
        {"' module test", "x' module test", 0, same},                                   // the first line
        {"' module test\n", "", 0, spliced},                                            // the first line goes
        {"' last comment", "' the last comment", 0, same},                              // a comment
        {"Print \"start\"\n", "Print \"start\"\n' note\n", 0, spliced},               // a line above the rest
        {"Print \"start\"\n", "", 0, spliced},                                          // a line less
        {"Print \"windows\"\n", "Print \"windows\"\nx = 1 : y = 2\n", 0, spliced},    // inside #if
        {"    Print \"loop\"\n", "    Print \"loop\"\n    Print 2\n", 0, spliced},  // in a Do: its Dim's end moves
        {"Sub Work()\n", "' about Work\n\nSub Work()\n", 0, spliced},                   // lines above a procedure
        {"Print \"middle\"\n", "Print \"middle\"\n' a\nPrint 2\n\nz = 3\n", 0, spliced},  // a paste
        {"Print \"end\"\n", "Print \"end\"\nPrint \"more\"\n", 0, spliced},          // the last line: ends move
        {"Print \"end\"", "Print \"end!\"", 0, same},
        {"Print \"end\"\n", "Print \"end\"\nx", 0, full},                             // past the last line end
        {"Print \"start\"", "Dim Shared x As Integer", 0, full},                        // a file-level variable
        {"Print \"start\"", "Dim Shared top As Integer", 0, full},                      // the same one again
        {"Dim Shared after As Integer", "Dim Shared afters As Integer", 0, full},
        {"Print \"start\"", "#include \"other.bi\"", 0, full},
        {"Print \"start\"\n", "Print \"start\"\n#define ONE 1\n", 0, full},
        {"    a As Integer\n\n", "    a As Integer\n' gap\n", 0, full},                 // inside a Type
        {"    Beta\n", "    Beta\n    Gamma\n", 0, full},                               // an anonymous Enum
        {"    x\n    x\n", "    x\n    y\n", 0, full},                                 // a macro body
        {"    Print \"with\"", "    Print \"with it\"", 0, full},                      // a With block
        {"    Print \"loop\"", "    Loop", 0, full},                                    // a block end
        {"Print \"middle\"\n", "Print \"middle\"\nScope\n", 0, full},                 // a block start
        {"Print \"middle\"", "Print \"middle\" _", 0, full},                            // joins the Dim below
        {"Print \"middle\"", "Print \"middle", 0, full},                                // an open string does too
        {"Print \"middle\"\n", "Print \"middle\"\nPrint 1\rPrint 2\n", 0, full},        // a line end of its own
        {"    \"b\"", "    \"c\"", 0, full},                                          // a continued line
        {"Print \"middle\"", "Print \"middle\" /'", 0, full},                           // a block comment opened
        {"Print \"middle\"\n", "Print \"middle\"\nSub More()\nEnd Sub\n", 0, full},
        {"Print \"middle\"", "Private", 0, full},
    };
    CheckEditsAndUndos(src, cases);
    // Small texts, edits at both ends: the change found, the summary and the table stay exact.
    const char* const pairs[][2] = {{"", "x"},           {"x", ""},           {"a\n", "a\n\n"},
                                    {"a\nb", "a\nb\n"}, {"a\n", "b\na\n"},   {"a\r\nb\r\n", "a\r\nc\r\nb\r\n"},
                                    {"Dim Shared v As Long\n", "Dim Shared v As Long\n\n"},
                                    // The last line, plain, is where file-level variables end.
                                    {"Dim Shared v As Long\nPrint 1", "Dim Shared v As Long\nPrint 1\nPrint 2"}};
    for (const auto& p : pairs) {
        Check(p[0], p[1], p[1]);
        Check(p[1], p[0], p[0]);
    }
}

namespace {
// Random insertions and deletions over the program, each checked against a whole parse.
void RandomEdits(const std::string& src) {
    const char* const pieces[] = {"x",         "\n",       "Dim q As Integer\n", "End Sub\n", "End Function", "/'",
                                  "'/",        "\"",       "_",                  ":",         " As ",         "Sub Z()\n",
                                  "'",         "With r\n", "End With\n",         "#define Q 1\n", "Namespace N\n",
                                  "For k As Long = 1 To 2\n", "Next\n", "Private ", "Declare "};
    std::mt19937 rng(12345);
    std::string text = src;
    int spliced = 0, same = 0;
    for (int round = 0; round < 600; ++round) {
        std::string after = text;
        size_t at = rng() % (after.size() + 1);
        if (rng() % 3 == 0 && !after.empty()) {
            size_t n = 1 + rng() % 30;
            after.erase(std::min(at, after.size() - 1), n);
        } else {
            after.insert(at, pieces[rng() % (sizeof pieces / sizeof *pieces)]);
        }
        ESPLICE r = Check(text, after, "round " + std::to_string(round));
        spliced += r == ESPLICE::SPLICED;
        same += r == ESPLICE::SAME;
        if (::testing::Test::HasFailure()) return;
        // Drift back toward the program now and then, so edits keep landing in intact bodies.
        text = rng() % 4 == 0 ? src : after;
    }
    EXPECT_GT(spliced + same, 60);
}
}  // namespace

TEST(SpliceParse, RandomEditsMatchAWholeParse) {
    RandomEdits(Program());
    RandomEdits(ModuleProgram());
}

namespace {
using SpliceWorker = IntelTest;
}  // namespace

// The active-buffer worker across edits of every kind, with a local header that changes on disk
// while only a comment is typed: its table is always the one a whole parse gives.
TEST_F(SpliceWorker, ActiveTableStaysExactAcrossEdits) {
    std::string dir = MakeTempDir("zunvar-splice");
    std::string path = dir + "/main.bas", header = dir + "/defs.bi";
    const std::string base = "#include \"defs.bi\"\nSub Work()\n    Dim a As Integer\n    ' note\nEnd Sub\n";
    struct Step {
        const char* what;
        std::string text;
        const char* header;
    } steps[] = {
        {"open", base, "Type Point\n    x As Integer\nEnd Type\n"},
        {"a local more", Replace(base, "Integer\n", "Integer\n    Dim b As Long\n"), nullptr},
        {"a comment", Replace(base, "' note", "' notes"), nullptr},
        {"the header changed", Replace(base, "' note", "' noted"), "Type Point\n    x As Integer\n    y As Integer\nEnd Type\n"},
        {"the comment again", Replace(base, "' note", "' noted."), nullptr},
        {"a procedure more", base + "Sub More()\nEnd Sub\n", nullptr},
        {"a file-level line above", "' top\n" + base, nullptr},
        {"typed in it", "' top, edited\n" + base, nullptr},
        {"a file-level variable", "' top, edited\nDim Shared g As Integer\n" + base, nullptr},
        {"a line between", "' top, edited\nDim Shared g As Integer\nPrint g\n" + base, nullptr},
        {"undo", base, nullptr},
    };
    for (const Step& step : steps) {
        if (step.header) WriteFile(header, step.header);
        SUBISREQUESTACTIVEPARSE(path, step.text);
        ASSERT_TRUE(PumpUntil([] { return !FNISWORKERSBUSY(); })) << step.what;
        TFBSYMBOLTABLE want, head;
        Parse(step.text, want);
        std::string head_text = ReadFile(header);
        SUBFBSYMBOLTABLEINIT(&head);
        SUBFBPARSEBUFFER(head_text.data(), (intptr_t)head_text.size(), header, &head);
        for (intptr_t i = 0; i < want.SYMBOLCOUNT; ++i) want.SYMBOLS[i].FILEPATH = path;
        SUBFBSYMBOLTABLEMERGE(&want, &head);
        THISLOCK lock;
        EXPECT_EQ(Difference(G_TACTIVEFILETABLE, want), "") << step.what;
    }
    RemoveTree(dir);
}

namespace {
// Line starts of text: the anchors a delta may be counted from.
std::vector<size_t> LineStarts(const std::string& text) {
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') starts.push_back(i + 1);
    return starts;
}

// Random edits of text given as deltas whose window may reach past the bytes really changed (the
// editor reports the union of several edits): the change found from the delta is the one the
// whole new text gives, and the anchor it leaves is a true line start of the new text. The kept
// text the deltas are applied to in place is the new text, byte for byte.
void DeltaEdits(std::string text, unsigned seed) {
    const char alphabet[] = "ab \n\n\t'/x";
    std::mt19937 rng(seed);
    TISLINEANCHOR anchor;
    // Kept as the worker keeps a whole text: with room behind it, none before.
    auto keep = [](TISSLIDINGTEXT& k, const std::string& t) {
        std::string room = t;
        room.reserve(t.size() + t.size() / 32 + 256);
        SUBISSLIDINGADOPT(k, std::move(room));
    };
    TISSLIDINGTEXT kept;
    keep(kept, text);
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
        // Edits near either end as often as elsewhere, now and then a paste larger than the room left.
        size_t head = rng() % (text.size() + 1);
        if (rng() % 3 == 0) head = rng() % 2 ? std::min<size_t>(head, rng() % 8) : text.size() - head % 8;
        size_t stop = std::min(text.size(), head + rng() % 6);
        std::string bytes;
        for (size_t n = rng() % 5; n > 0; --n) bytes += alphabet[rng() % (sizeof alphabet - 1)];
        if (rng() % 40 == 0) bytes.append(300 + rng() % 3000, 'p');
        if (rng() % 5 == 0) bytes = text.substr(head, stop - head);  // a change undone again
        std::string after = text.substr(0, head) + bytes + text.substr(stop);
        TISTEXTDELTA d;
        d.HEAD = head - std::min<size_t>(head, rng() % 4);
        d.OLDSTOP = std::min(text.size(), stop + rng() % 4);
        d.BYTES = after.substr(d.HEAD, after.size() - (text.size() - d.OLDSTOP) - d.HEAD);
        if (rng() % 3 == 0) {
            std::vector<size_t> starts = LineStarts(text);
            size_t k = rng() % starts.size();
            anchor = TISLINEANCHOR{starts[k], (intptr_t)k};
        }
        TISTEXTSUMMARY summary;
        SUBISSUMMARIZETEXT(text, summary);
        TISTEXTCHANGE want, got;
        TFBSYMBOLTABLE out;
        SUBFBSYMBOLTABLEINIT(&out);
        FNISSPLICEEDIT(summary, after, TISOWNPARSE{}, kPath, out, &want);
        SUBFBSYMBOLTABLEFREE(&out);
        ASSERT_EQ(FNISSLIDINGVIEW(kept), text);
        bool changed = FNISFINDDELTACHANGE(FNISSLIDINGVIEW(kept), (intptr_t)summary.LINES.size(), d, anchor, got);
        ASSERT_EQ(changed, after != text);
        SUBISSLIDINGREPLACE(kept, d.HEAD, d.OLDSTOP - d.HEAD, d.BYTES);
        ASSERT_EQ(FNISSLIDINGVIEW(kept), after);
        // The whole new text with the span of the delta's bytes, its line count known or not.
        TISTEXTSPAN span;
        span.OLDSIZE = text.size();
        span.HEAD = d.HEAD;
        span.NEWSTOP = d.HEAD + d.BYTES.size();
        if (rng() % 2) span.LINES = (intptr_t)std::count(after.begin(), after.end(), '\n') + 1;
        TISTEXTCHANGE from_span;
        SUBFBSYMBOLTABLEINIT(&out);
        ESPLICE same = FNISSPLICEEDIT(summary, after, TISOWNPARSE{}, kPath, out, &from_span, nullptr, &span);
        SUBFBSYMBOLTABLEFREE(&out);
        ASSERT_EQ(same == ESPLICE::SAME, after == text);
        for (const TISTEXTCHANGE* c : {&got, &from_span}) {
            if (!changed) break;
            EXPECT_EQ(c->FIRST, want.FIRST);
            EXPECT_EQ(c->OLDEND, want.OLDEND);
            EXPECT_EQ(c->NEWEND, want.NEWEND);
            EXPECT_EQ(c->START, want.START);
            EXPECT_EQ(c->OLDSTOP, want.OLDSTOP);
            EXPECT_EQ(c->NEWSTOP, want.NEWSTOP);
        }
        if (changed) {
            ASSERT_LE(anchor.POS, after.size());
            EXPECT_TRUE(anchor.POS == 0 || after[anchor.POS - 1] == '\n');
            EXPECT_EQ(anchor.LINE, (intptr_t)std::count(after.begin(), after.begin() + (ptrdiff_t)anchor.POS, '\n'));
        }
        if (::testing::Test::HasFailure()) return;
        if (after.size() > 20000) keep(kept, text);
        else text = after;
    }
}
}  // namespace

TEST(SpliceParse, ADeltaFindsTheChangeTheWholeTextGives) {
    DeltaEdits(Program(), 1);
    DeltaEdits(ModuleProgram(), 2);
    for (const char* small : {"", "a", "a\n", "\n\n\n", "a\na\na\na\n", "no line end"}) DeltaEdits(small, 3);

    // A whole text with the span its edit lies in, where lines equal to the changed ones stand on
    // both sides of it: the walks from both ends must not take the same lines twice.
    struct {
        const char *before, *after;
        size_t head, stop;  // the span in the new text
        bool trusted;       // false: the span hides a change, which the result must not show
    } rows[] = {
        {"a\na\na\n", "a\na\na\na\n", 0, 2, true},
        {"a\na\na\na\n", "a\na\na\n", 0, 0, true},
        {"x\na\na\n", "a\na\na\na\n", 0, 4, true},
        {"a\na\na\n", "a\na\na\na\n", 4, 6, true},
        {"a\nb\nc\nd\n", "A\nb\nc\nD\n", 0, 1, false},
    };
    for (const auto& r : rows) {
        const std::string before = r.before, after = r.after;
        TISTEXTSUMMARY summary;
        SUBISSUMMARIZETEXT(before, summary);
        TISTEXTSPAN span;
        span.OLDSIZE = before.size();
        span.HEAD = r.head;
        span.NEWSTOP = r.stop;
        TISTEXTCHANGE want, got;
        TFBSYMBOLTABLE out;
        SUBFBSYMBOLTABLEINIT(&out);
        FNISSPLICEEDIT(summary, after, TISOWNPARSE{}, kPath, out, &want);
        FNISSPLICEEDIT(summary, after, TISOWNPARSE{}, kPath, out, &got, nullptr, &span);
        SUBFBSYMBOLTABLEFREE(&out);
        auto lines = [](const TISTEXTCHANGE& c) {
            return std::to_string(c.FIRST) + " " + std::to_string(c.OLDEND) + " " + std::to_string(c.NEWEND) + " " +
                   std::to_string(c.OLDSTOP) + " " + std::to_string(c.NEWSTOP);
        };
        if (r.trusted) EXPECT_EQ(lines(got), lines(want)) << r.after;
        else EXPECT_EQ(lines(got), "0 1 1 2 2") << r.after;
    }
}

// Line ends are counted in blocks: texts that end inside, on and past a block's edge, line ends at
// its first and last byte, a block of nothing but line ends.
TEST(SpliceParse, LineEndsAreCountedAcrossBlockEdges) {
    std::mt19937 rng(7);
    for (size_t n : {0, 1, 63, 64, 65, 127, 128, 129, 1000}) {
        for (const char* fill : {"\n", "a", "random"}) {
            std::string text(n, fill[0]);
            if (std::string(fill) == "random")
                for (char& ch : text) ch = rng() % 3 == 0 ? '\n' : (char)('a' + rng() % 26);
            if (n > 64) text[63] = text[64] = '\n';
            EXPECT_EQ(FNISCOUNTLINEENDS(text), (intptr_t)std::count(text.begin(), text.end(), '\n'))
                << n << " " << fill;
        }
    }
}
