// Locals, text decoding, watches, call stack and registers: naming rules as tables, and the
// reply handlers fed with GDB/MI lines recorded from a real session through the dispatcher.
#include <algorithm>

#include "dbg_test_env.h"
#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "debugger/gui_debug.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

// GDB/MI output is line based, so the newline completes the record. The copy gives the dispatcher
// a writable buffer, and the tests read stores and sent commands straight after the call.
void Feed(const std::string& line) {
    std::string bytes = line + "\n";
    SUBDBGFEEDGDBOUTPUT(bytes.data(), bytes.size());
}

// Commands sent since the Debug page was last emptied.
std::vector<std::string> Sent() { return DbgEchoedCommands(); }
// Compares whole commands, the numeric token in front included, so "9903-..." and the same command
// without its token are counted apart.
int SentCount(const std::string& c) {
    auto sent = Sent();
    return (int)std::count(sent.begin(), sent.end(), c);
}
// The page's text is the log that Sent reads, so emptying it starts a new count. Requests already
// in flight stay in flight and their answers still have to be fed or dropped.
void ForgetSent() { gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TIDE.DEBUGVIEW)), "", 0); }

// Rows are looked up by variable object name, not by the shown name, so one helper serves
// top-level rows and child rows in both the locals and the watch store.
std::string Cell(GtkTreeStore* store, const std::string& var_object, int column) {
    return DbgVarCell(store, var_object, column);
}

// Names of the rows under a parent (none: the top level).
std::vector<std::string> Names(GtkTreeStore* store, const std::string& parent = "") {
    GtkTreeModel* model = GTK_TREE_MODEL(store);
    GtkTreeIter p, it;
    // A parent that is not found leaves has_parent false, and the rows listed are then those of
    // the top level, not an empty list.
    bool has_parent = !parent.empty() && FNDBGFINDTREEITERBYMINAME(model, &p, nullptr, parent);
    std::vector<std::string> out;
    // GTK takes a null parent to mean the top level, and returns false at once when there are no
    // rows.
    for (bool ok = gtk_tree_model_iter_children(model, &it, has_parent ? &p : nullptr); ok;
         ok = gtk_tree_model_iter_next(model, &it)) {
        gchar* s = nullptr;
        // For a string column GTK hands out a newly allocated copy, or null when the cell is
        // unset, hence the fallback to "" and the g_free.
        gtk_tree_model_get(model, &it, VARCOL_NAME, &s, -1);
        out.push_back(s ? s : "");
        g_free(s);
    }
    return out;
}

// Recorded from gdb --interpreter=mi3 on tests/debugger/fixtures/locals.c stopped in MAIN.
const char* kVariables = R"(^done,variables=[{name="I$1"},{name="TMP$2$1"},{name="Z$1"},{name="W$1"},{name="S$1"}])";
// Answers to the creates for kVariables, in the same order. TMP$2$1 has none because temporaries
// get no variable object. The four types take different routes: a plain number, narrow fixed text,
// wide fixed text and a string structure.
const char* kCreated[] = {
    R"(^done,name="v_root_I$1",numchild="0",value="1",type="int",thread-id="1",has_more="0")",
    R"(^done,name="v_root_Z$1",numchild="32",value="[32]",type="char [32]",thread-id="1",has_more="0")",
    R"(^done,name="v_root_W$1",numchild="8",value="[8]",type="wchar_t [8]",thread-id="1",has_more="0")",
    R"(^done,name="v_root_S$1",numchild="3",value="{...}",type="FBSTRING",thread-id="1",has_more="0")",
};

// Debugger state lives in the global G_TDBG and its stores, so each test resets it before and
// after. The flags are set after the reset so that these values are the ones in force.
class Inspect : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but googletest still calls TearDown,
        // which therefore makes the same display check before it touches anything.
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        DbgReset();
        G_TDBG.RAWMILOG = true;
        G_TDBG.HIDEDOLLARVARS = true;
        G_TDBG.DECODEFBSTRINGS = true;
        G_TDBG.TARGETSTATE = 2;
        // Requests such as an assignment send nothing while ISRUNNING is set, so a test that
        // expects commands needs it false.
        G_TDBG.ISRUNNING = false;
        ForgetSent();
    }
    void TearDown() override {
        if (!TestHasDisplay()) return;
        G_TDBG.HIDEDOLLARVARS = G_TDBG.DECODEFBSTRINGS = false;
        DbgReset();
    }
    // The locals of MAIN as GDB creates them.
    void ShowMainLocals() {
        // Afterwards the text request for Z$1 is in flight with W$1 and S$1 waiting behind it.
        // Tests that count text requests empty that ring first.
        Feed(kVariables);
        for (const char* c : kCreated) Feed(c);
    }
};

}  // namespace

// A scope suffix is a last "$" with digits after it and a name before it: "TMP$12$1" loses just
// "$1", while "I$", "$1" and "A$B" stay whole. The test for automatic names is case sensitive, so
// "vr$5" is a temporary and "VR$5" is not.
TEST(InspectNaming, ScopeSuffixTemporariesAndPathTails) {
    struct {
        const char* in;
        const char* stripped;
        bool automatic;
    } names[] = {{"I$1", "I", false},     {"NAME$12", "NAME", false}, {"I$", "I$", false},  {"$1", "$1", false},
                 {"A$B", "A$B", false},   {"TMP$12$1", "TMP$12", true}, {"vr$5", "vr", true}, {"VR$5", "VR", false}};
    for (const auto& c : names) {
        EXPECT_EQ(FNDBGSTRIPFBSCOPESUFFIX(c.in), c.stripped) << c.in;
        EXPECT_EQ(FNDBGISVARAUTOMATIC(c.in), c.automatic) << c.in;
    }
    struct {
        const char* tail;
        const char* expr;
    } tails[] = {{"", ""}, {".public.X.3", ".X[3]"}, {".public.NAME.3", ".NAME[3]"}, {".a..b", ".a.b"}, {".12", "[12]"}};
    // Access words and empty parts drop out of the path and a number becomes an index, so
    // ".public.X.3" loses ".public", keeps ".X" and turns ".3" into "[3]".
    for (const auto& c : tails) EXPECT_EQ(FNDBGCLEANMIPATHTAIL(c.tail), c.expr) << c.tail;
}

TEST(InspectNaming, EditableTypesWideTypesAndAssignedText) {
    struct {
        const char* type;
        bool children, editable;
    } types[] = {{"int", false, true},           {"int", true, false},          {" ", false, false},
                 {"FBSTRING", false, false},     {"FBARRAY1", false, false},    {"char [32]", false, false},
                 {"struct _X", false, false},    {"struct _X *", false, true},  {"double", false, true}};
    // A value can be edited when it has no children and its type is a scalar or a pointer. "struct
    // _X" is refused but "struct _X *" is accepted, and an "int" that reports children is refused
    // too.
    for (const auto& c : types) EXPECT_EQ(FNDBGISVARTYPEEDITABLE(c.type, c.children), c.editable) << c.type;
    struct {
        const char* type;
        bool wide;
    } wides[] = {{"wchar_t [8]", true}, {"WSTRING *", true},       {"unsigned int *", true}, {"uint32 [4]", true},
                 {"unsigned int", false}, {"char [32]", false},   {"", false},              {"char32_t *", true}};
    // A 32-bit integer type counts as wide text just when it is a pointer or an array: "unsigned
    // int *" is wide, "unsigned int" is a plain number.
    for (const auto& c : wides) EXPECT_EQ(FNDBGISWSTRINGGDBTYPE(c.type), c.wide) << c.type;
    struct {
        const char* typed;
        const char* sent;
    } values[] = {{" true\n", "-1"}, {"False", "0"}, {"&HFF", "0xFF"}, {"&hff", "0xff"}, {"12", "12"}, {"\t\r\n", ""}};
    // Surrounding white space is trimmed first. True becomes -1, the value BASIC gives it, and the
    // &H prefix becomes 0x with the case of the digits kept, so "&HFF" gives "0xFF".
    for (const auto& c : values) EXPECT_EQ(FNDBGASSIGNVALUETEXT(c.typed), c.sent) << c.typed;
}

TEST(InspectNaming, PreviewsRegisterDecimalsAndCallTipWrap) {
    // The address is shown just for pointers and the L prefix is dropped. A null pointer reads
    // "0x0 (NULL)", and an empty text leaves the bare address. A control character such as \001
    // rejects the text, while octal escapes of high bytes pass through unchanged. A GDB error
    // gives an empty preview even for a pointer.
    struct {
        const char* value;
        bool wide, pointer;
        const char* preview;
    } previews[] = {
        {"0x7fffffffe440 \"Hi\"", false, false, "\"Hi\""},
        {"0x7fffffffe420 L\"Hi\"", true, true, "0x7fffffffe420 \"Hi\""},
        {"0x7fffffffe420 L\"Hi\"", true, false, "\"Hi\""},
        {"0x0", true, true, "0x0 (NULL)"},
        {"0x0 <NULL>", false, true, "0x0 (NULL)"},
        {"0x601 L\"\"", true, true, "0x601"},
        {"0x601 \"\\001x\"", false, false, ""},
        {"0x601 \"\\001x\"", false, true, "0x601"},
        {"0x601 \"\\303\\251\"", false, false, "\"\\303\\251\""},
        {"0x601 \"a\\x41\"", false, false, ""},
        {"0x601 <error: Cannot access memory at address 0x601>", false, true, ""},
        {"\"bare\"", false, false, "\"bare\""},
        {"", false, false, ""},
    };
    for (const auto& c : previews)
        EXPECT_EQ(FNDBGFORMATWIDEORCHARPREVIEW(c.value, c.wide, c.pointer), c.preview) << c.value;
    // Decimals cover unsigned 64-bit values: 0xffffffffffffffff gives 18446744073709551615, and
    // one more, 0x10000000000000000, gives an empty text. So do a prefix without digits and the
    // braces of a vector register.
    struct {
        const char* value;
        const char* decimal;
    } regs[] = {{"0xff", "255"}, {"0XFF", "255"}, {"0x", ""}, {"0x10000000000000000", ""}, {"0xffffffffffffffff",
                "18446744073709551615"}, {"{v4_float = {0x0}}", ""}, {" 0x1f ", "31"}};
    for (const auto& c : regs) EXPECT_EQ(FNDBGREGISTERDECIMAL(c.value), c.decimal) << c.value;

    // Keeps the piece after the last newline even when it is empty, so the sizes checked below
    // include a trailing empty line if there is one.
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        size_t at = 0;
        for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(text.substr(at, nl - at));
        out.push_back(text.substr(at));
        return out;
    };
    // Text without a space is cut hard at 110 characters: 300 becomes 110 + 110 + 80.
    auto plain = lines(FNDBGWRAPCALLTIPTEXT(std::string(300, 'x')));
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0].size(), 110u);
    EXPECT_EQ(plain[2].size(), 80u);
    std::string words;
    // word0 to word9 take 6 characters each with their space and word10 to word16 take 7, which
    // makes 60 + 49 = 109. word17 would run to 116, so the first line has to break at a space,
    // which stays at its end.
    for (int i = 0; i < 30; ++i) words += "word" + std::to_string(i) + " ";
    auto broken = lines(FNDBGWRAPCALLTIPTEXT(words));
    EXPECT_LE(broken[0].size(), 110u);
    EXPECT_EQ(broken[0].back(), ' ');
    EXPECT_EQ(broken[1].rfind("word", 0), 0u);
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += "line\r\n";
    auto cut = lines(FNDBGWRAPCALLTIPTEXT(thirty));
    ASSERT_EQ(cut.size(), 23u);
    EXPECT_EQ(cut[21], "line");
    EXPECT_EQ(cut[22], "... (truncated)");
    // Multibyte characters count once each.
    EXPECT_EQ(lines(FNDBGWRAPCALLTIPTEXT(std::string(220, 'a') + "\xC3\xA9"))[2], "\xC3\xA9");
}

// The list of variables decides what happens at a stop. The same names as before lead to one
// update and keep the rows, expanded ones included; other names empty the store and start again.
TEST_F(Inspect, LocalsAreCreatedOnceAndUpdatedWhileTheyStayTheSame) {
    Feed(kVariables);
    // GDB refuses a second variable object under a name in use, so each create follows a delete of
    // that name. The delete carries token 9920, which tells its answer, often an error on the
    // first run, from that of the create.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9920-var-delete \"v_root_I$1\"", "-var-create \"v_root_I$1\" * \"I$1\"",
                                                "9920-var-delete \"v_root_Z$1\"", "-var-create \"v_root_Z$1\" * \"Z$1\"",
                                                "9920-var-delete \"v_root_W$1\"", "-var-create \"v_root_W$1\" * \"W$1\"",
                                                "9920-var-delete \"v_root_S$1\"", "-var-create \"v_root_S$1\" * \"S$1\""}));
    ForgetSent();
    for (const char* c : kCreated) Feed(c);
    EXPECT_EQ(Names(G_TDBG.INSPECTSTORE), (std::vector<std::string>{"I$1", "Z$1", "W$1", "S$1"}));
    // The placeholder child gives the row an expander before its real members have been fetched.
    EXPECT_EQ(Names(G_TDBG.INSPECTSTORE, "v_root_S$1"), (std::vector<std::string>{"Loading..."}));
    // One decoding request in flight: Z$1 first, the others wait their turn.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9903-data-evaluate-expression \"(char*)Z$1\""}));
    // The text requests share token 9903, so an answer can be matched only by order. Each one
    // fills the row at the head of the ring and lets the next request out.
    Feed(R"(9903^done,value="0x7fffffffe440 \"Hi\"")");
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_Z$1", VARCOL_VALUE), "\"Hi\"");
    Feed(R"(9903^done,value="0x7fffffffe420 L\"Hi\"")");
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_W$1", VARCOL_VALUE), "\"Hi\"");
    // A string structure has no text of its own, so its members are listed and the value of "data"
    // becomes the parent's preview. The address stays in it because "data" is a pointer.
    EXPECT_EQ(Sent().back(), "9903-var-list-children --all-values \"v_root_S$1\"");
    Feed(R"(9903^done,numchild="3",children=[child={name="v_root_S$1.data",exp="data",numchild="1",value="0x555555556004 \"Hello\"",type="char *",thread-id="1"},child={name="v_root_S$1.len",exp="len",numchild="0",value="5",type="long",thread-id="1"}],has_more="0")");
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_S$1", VARCOL_VALUE), "0x555555556004 \"Hello\"");

    // Expanding S$1: a brace inside a quoted value does not end the child early.
    Feed(R"(^done,numchild="2",children=[child={name="v_root_S$1.data",exp="data",numchild="1",value="0x5 \"a}b{\"",type="char *",thread-id="1"},child={name="v_root_S$1.len",exp="len",numchild="0",value="5",type="long",thread-id="1"}],has_more="0")");
    // The list with token 9903 above served the preview. This one came without a token, so it
    // fills the rows and replaces "Loading...".
    EXPECT_EQ(Names(G_TDBG.INSPECTSTORE, "v_root_S$1"), (std::vector<std::string>{"data", "len"}));
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_S$1.data", VARCOL_VALUE), "0x5 \"a}b{\"");

    // The same locals at the next stop: one update, rows kept; changes coloured, the rest reset.
    ForgetSent();
    Feed(kVariables);
    // The update is checked as the first command because text requests may follow it.
    EXPECT_EQ(Sent().front(), "-var-update --all-values *");
    EXPECT_EQ(SentCount("-var-update --all-values *"), 1);
    EXPECT_EQ(Names(G_TDBG.INSPECTSTORE, "v_root_S$1"), (std::vector<std::string>{"data", "len"}));
    // I$1 is in scope with a new value and turns red. S$1.len has left its scope and turns grey,
    // with no new value to show.
    Feed(R"(^done,changelist=[{name="v_root_I$1",value="3",in_scope="true",type_changed="false",has_more="0"},{name="v_root_S$1.len",value="",in_scope="false",type_changed="false",has_more="0"}])");
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_I$1", VARCOL_VALUE), "3");
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_I$1", VARCOL_FOREGROUND), "#D9381E");
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_S$1.len", VARCOL_FOREGROUND), "#888888");
    // The colour means "changed at this stop", so the next list clears it before any answer to the
    // update has come in.
    Feed(kVariables);
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_I$1", VARCOL_FOREGROUND), "");

    // Another procedure rebuilds; a frame without locals shows the note row.
    ForgetSent();
    Feed(R"(^done,variables=[{name="N$1"},{name="R$1"}])");
    // The old rows go as soon as the names differ. New ones appear with the answers to the
    // creates, and none has been fed here.
    EXPECT_TRUE(Names(G_TDBG.INSPECTSTORE).empty());
    EXPECT_EQ(SentCount("-var-update --all-values *"), 0);
    // Both names are temporaries and hidden, so no variable object is left to create and the note
    // row takes their place.
    Feed(R"(^done,variables=[{name="TMP$3$1"},{name="vr$2"}])");
    EXPECT_EQ(Names(G_TDBG.INSPECTSTORE), (std::vector<std::string>{"(no local variables)"}));
}

// GDB groups class members under pseudo children named after their access section, such as
// "public". The test checks that this level is absent from the tree and from the expressions built
// from a path.
TEST_F(Inspect, AccessSectionsAreFlattenedAndNamesResolved) {
    ShowMainLocals();
    Feed(R"(^done,name="v_root_OBJ$1",numchild="1",value="{...}",type="T",thread-id="1",has_more="0")");
    ForgetSent();
    Feed(R"(^done,numchild="1",children=[child={name="v_root_OBJ$1.public",exp="public",numchild="2",thread-id="1"}],has_more="0")");
    // The section is not shown as a row. Its own children are asked for instead, and the
    // placeholder stays until they arrive.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"-var-list-children --all-values \"v_root_OBJ$1.public\""}));
    EXPECT_EQ(Names(G_TDBG.INSPECTSTORE, "v_root_OBJ$1"), (std::vector<std::string>{"Loading..."}));
    Feed(R"(^done,numchild="2",children=[child={name="v_root_OBJ$1.public.X",exp="X",numchild="0",value="4",type="int",thread-id="1"},child={name="v_root_OBJ$1.public.ARR",exp="ARR",numchild="3",value="[3]",type="int [3]",thread-id="1"}],has_more="0")");
    // The answer names children of "v_root_OBJ$1.public", yet the rows land directly under OBJ$1.
    EXPECT_EQ(Names(G_TDBG.INSPECTSTORE, "v_root_OBJ$1"), (std::vector<std::string>{"X", "ARR"}));
    EXPECT_EQ(FNDBGEXTRACTGDBEXPRFROMMINAME("v_root_OBJ$1.public.ARR.2"), "OBJ$1.ARR[2]");
    // A list whose parent is gone is dropped.
    Feed(R"(^done,numchild="1",children=[child={name="v_root_GONE.x",exp="x",numchild="0",value="1",type="int"}],has_more="0")");
    // The four locals of MAIN plus OBJ$1; the orphaned child added nothing.
    EXPECT_EQ(Names(G_TDBG.INSPECTSTORE).size(), 5u);

    Feed(R"(^done,name="v_root_I$2",numchild="0",value="7",type="int",thread-id="1",has_more="0")");
    Feed(R"(^done,name="v_root_ARR$1",numchild="0",value="{...}",type="FBARRAY",thread-id="1",has_more="0")");
    // I$1 and I$2 are both present and the later I$2 wins. A name that matches no local comes back
    // unchanged.
    EXPECT_EQ(FNDBGRESOLVELOCALVARACTUALNAME("I"), "I$2");
    EXPECT_EQ(FNDBGRESOLVELOCALVARACTUALNAME("Q"), "Q");
    struct {
        bool global, data;
        const char* form;
    } forms[] = {{true, false, "ARR$[I$2]"}, {false, false, "ARR$1[I$2]"}, {true, true, "ARR$.DATA[I$2]"},
                 {false, true, "ARR$1.DATA[I$2]"}};
    for (const auto& f : forms) EXPECT_EQ(FNDBGFORMATGDBHOVEREXPR("ARR(I)", f.global, f.data), f.form);
    // Just an index that is a plain name is resolved; the expression I+1 is passed on as typed.
    EXPECT_EQ(FNDBGFORMATGDBHOVEREXPR("ARR(I+1)", false, false), "ARR$1[I+1]");
}

TEST_F(Inspect, AssignmentRewritesAndQuotesTheValue) {
    ShowMainLocals();
    // The request for Z$1 is still in flight. Left there, it would hold back the decoding request
    // expected near the end of this test.
    SUBDBGEMPTYLOCALSSTRINGRING(false);
    ForgetSent();
    SUBDBGREQUESTASSIGNVAR("v_root_I$1", "  &H1F ");
    SUBDBGREQUESTASSIGNVAR("DUMMY", "1");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9905-var-assign \"v_root_I$1\" \"0x1F\""}));
    Feed("9905^done,value=\"31\"");
    EXPECT_EQ(G_TDBG.ASSIGNVAROBJ, "");
    // Other rows may depend on the assigned variable, so a successful assignment is followed by an
    // update of them all.
    EXPECT_EQ(Sent().back(), "-var-update --all-values *");
    ForgetSent();
    SUBDBGREQUESTASSIGNVAR("v_root_Z$1.0", "a\"b\nc");
    // A quote or a raw line break would end the MI string or the command early, so both are
    // escaped: a"b, line break, c is sent as a\"b\nc.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9905-var-assign \"v_root_Z$1.0\" \"a\\\"b\\nc\""}));
    Feed("9905^done,value=\"97 'a'\"");
    // Editing one character of a fixed text decodes the whole text again.
    EXPECT_EQ(SentCount("9903-data-evaluate-expression \"(char*)Z$1\""), 1);
    G_TDBG.ISRUNNING = true;
    ForgetSent();
    SUBDBGREQUESTASSIGNVAR("v_root_I$1", "2");
    EXPECT_TRUE(Sent().empty());
}

TEST_F(Inspect, TextRingSkipsAnswersOwedFromBeforeAStart) {
    ShowMainLocals();  // Z$1 in flight, W$1 and S$1 waiting
    // With true the ring is emptied but the answer GDB still owes for Z$1 is remembered, so that
    // the next 9903 answer can be thrown away.
    SUBDBGEMPTYLOCALSSTRINGRING(true);
    ForgetSent();
    SUBDBGQUEUEFBSTRINGRESOLVE("W$1", 2);
    // The late answer to Z$1's request is not taken as W$1's.
    Feed(R"(9903^done,value="0x7fffffffe440 \"Zed\"")");
    // "[8]" is the value from the create, which shows that "Zed" was not stored in this row.
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_W$1", VARCOL_VALUE), "[8]");
    Feed(R"(9903^done,value="0x7fffffffe420 L\"Hi\"")");
    EXPECT_EQ(Cell(G_TDBG.INSPECTSTORE, "v_root_W$1", VARCOL_VALUE), "\"Hi\"");
    // A GDB that ended owes nothing: the next ring starts at once.
    SUBDBGQUEUEFBSTRINGRESOLVE("Z$1", 1);
    // With false nothing is remembered as owed, so the same request goes out again at once.
    SUBDBGEMPTYLOCALSSTRINGRING(false);
    ForgetSent();
    SUBDBGQUEUEFBSTRINGRESOLVE("Z$1", 1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9903-data-evaluate-expression \"(char*)Z$1\""}));
}

// A watch is tried under several GDB names, the global I$ before the local I$1, and STAGE holds
// the form being tried. The token is 99100 plus the slot, while the object name carries the
// watch's id.
TEST_F(Inspect, WatchesTryTheFormsInTurnAndQuoteWhatWasTyped) {
    ShowMainLocals();
    SUBDBGEMPTYLOCALSSTRINGRING(false);
    ForgetSent();
    SUBDBGADDWATCHEXPRESSION("  i \n");
    // The id is read from the slot because ids keep growing and need not match the slot number.
    const int id = G_TDBG.WATCHES[0].ID;
    const std::string obj = "v_watch_" + std::to_string(id);
    EXPECT_EQ(Cell(G_TDBG.WATCHSTORE, obj, VARCOL_VALUE), "Evaluating...");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"99100-var-delete \"" + obj + "\"",
                                                "99100-var-create \"" + obj + "\" * \"I$\""}));
    // The first forget fails; the create of I$ is refused; the local form binds.
    Feed(R"(99100^error,msg="Variable object not found")");
    // Delete and create share one token, so the order of the answers tells them apart. The first
    // error belongs to the delete and must not move on to the next form.
    EXPECT_EQ(G_TDBG.WATCHES[0].STAGE, 0);
    Feed(R"(99100^error,msg="-var-create: unable to create variable object")");
    EXPECT_EQ(G_TDBG.WATCHES[0].STAGE, 1);
    EXPECT_EQ(Sent().back(), "99100-var-create \"" + obj + "\" * \"I$1\"");
    // This forget succeeds: GDB's "^done,ndeleted" is not routed here, the create answer comes next.
    Feed("99100^done,ndeleted=\"1\"");
    Feed("99100^done,name=\"" + obj + "\",numchild=\"0\",value=\"1\",type=\"int\",has_more=\"0\"");
    EXPECT_TRUE(G_TDBG.WATCHES[0].BOUND);
    EXPECT_EQ(Cell(G_TDBG.WATCHSTORE, obj, VARCOL_VALUE), "1");
    // Once bound, the path of a child starts from the form that worked, I$1, so ".2" becomes
    // "I$1[2]". An id without a watch gives an empty expression.
    EXPECT_EQ(FNDBGEXTRACTGDBEXPRFROMMINAME(obj + ".2"), "I$1[2]");
    EXPECT_EQ(FNDBGEXTRACTGDBEXPRFROMMINAME("v_watch_9999"), "");

    // A quote and a pasted line break stay inside one MI string.
    ForgetSent();
    SUBDBGADDWATCHEXPRESSION("a\"b\nc");
    for (const auto& c : Sent()) EXPECT_EQ(c.find('\n'), std::string::npos);
    EXPECT_EQ(Sent().back(), "99101-var-create \"v_watch_" + std::to_string(id + 1) + "\" * \"A\\\"B\\nC$\"");

    // Five refusals give up until the next stop.
    for (int i = 0; i < 5; ++i) Feed(R"(99101^error,msg="No symbol \"A\" in current context.")");
    const std::string obj2 = "v_watch_" + std::to_string(id + 1);
    EXPECT_EQ(Cell(G_TDBG.WATCHSTORE, obj2, VARCOL_VALUE), "<not found / out of scope>");
    EXPECT_EQ(Cell(G_TDBG.WATCHSTORE, obj2, VARCOL_FOREGROUND), "#888888");

    // Restart greys every watch; removing one frees its slot for a new id.
    SUBDBGMARKALLWATCHESUNBOUND();
    EXPECT_EQ(Cell(G_TDBG.WATCHSTORE, obj, VARCOL_FOREGROUND), "#888888");
    EXPECT_EQ(Cell(G_TDBG.WATCHSTORE, obj, VARCOL_VALUE), "");
    EXPECT_FALSE(G_TDBG.WATCHES[0].BOUND);
    ForgetSent();
    SUBDBGREMOVEWATCHBYMINAME(obj);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"-var-delete \"" + obj + "\""}));
    G_TDBG.ISRUNNING = true;
    SUBDBGADDWATCHEXPRESSION("g");
    // Slot 0 is used again but the id is new: id and id + 1 are taken, so this watch gets id + 2
    // and no object name is used twice.
    EXPECT_EQ(G_TDBG.WATCHES[0].ID, id + 2);
    // Slot 0 holds g and slot 1 the quoted watch, which leaves 254 of the 256 slots, enough for x0
    // to x253.
    for (int i = 0; i < 300; ++i) SUBDBGADDWATCHEXPRESSION("x" + std::to_string(i));
    // The slots are full at 256: x253 was the last one added.
    auto rows = Names(G_TDBG.WATCHSTORE);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "x253"), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "x254"), rows.end());
}

TEST_F(Inspect, WatchTextAnswersOwedFromBeforeAStopAreSkipped) {
    // Watches added while the program runs get their variable objects at the next stop, which the
    // sync call below stands for.
    G_TDBG.ISRUNNING = true;
    SUBDBGADDWATCHEXPRESSION("s");
    SUBDBGADDWATCHEXPRESSION("z");
    G_TDBG.ISRUNNING = false;
    SUBDBGSYNCWATCHESONSTOP();
    const std::string s = "v_watch_" + std::to_string(G_TDBG.WATCHES[0].ID);
    const std::string z = "v_watch_" + std::to_string(G_TDBG.WATCHES[1].ID);
    Feed("99100^done,name=\"" + s + "\",numchild=\"3\",value=\"{...}\",type=\"FBSTRING\",has_more=\"0\"");
    Feed("99101^done,name=\"" + z + "\",numchild=\"32\",value=\"[32]\",type=\"char [32]\",has_more=\"0\"");
    // The next stop comes before the answer for s; the late answer must not land on z.
    ForgetSent();
    SUBDBGSYNCWATCHESONSTOP();
    // The stop's list of locals asks for the texts again.
    FNDBGQUEUEBOUNDWATCHTEXTS();
    ASSERT_FALSE(Sent().empty());
    // The request for s has now gone out twice, so two 9904 answers are due and the first belongs
    // to the earlier stop.
    EXPECT_EQ(Sent().front(), "9904-var-list-children --all-values \"" + s + "\"");
    Feed(R"(9904^done,numchild="3",children=[child={name="x.data",exp="data",numchild="1",value="0x1 \"OLD\"",type="char *"}],has_more="0")");
    // The value from the create is still shown, so "OLD" was discarded and z's request has not
    // been let out by it.
    EXPECT_EQ(Cell(G_TDBG.WATCHSTORE, s, VARCOL_VALUE), "{...}");
    Feed(R"(9904^done,numchild="3",children=[child={name="x.data",exp="data",numchild="1",value="0x1 \"Hello\"",type="char *"}],has_more="0")");
    EXPECT_EQ(Cell(G_TDBG.WATCHSTORE, s, VARCOL_VALUE), "0x1 \"Hello\"");
    EXPECT_EQ(Sent().back(), "9904-data-evaluate-expression \"(char*)Z$\"");
    Feed(R"(9904^done,value="0x7ffe \"Hi\"")");
    EXPECT_EQ(Cell(G_TDBG.WATCHSTORE, z, VARCOL_VALUE), "\"Hi\"");
}

TEST_F(Inspect, FramesAndRegistersFromRecordedReplies) {
    Feed(R"(^done,stack=[frame={level="0",addr="0x0000555555555138",func="TWICE",file="/tmp/l31/prog.bas",fullname="/tmp/l31/prog.bas",line="6",arch="i386:x86-64"},frame={level="1",addr="0x00005555555551bf",func="MAIN",file="/tmp/l31/prog.bas",fullname="/tmp/l31/prog.bas",line="14",arch="i386:x86-64"},frame={level="2",addr="0x0000555555555206",func="main",file="/tmp/l31/prog.bas",fullname="/tmp/l31/prog.bas",line="19",arch="i386:x86-64"}])");
    GtkTreeModel* stack = GTK_TREE_MODEL(G_TDBG.STACKSTORE);
    EXPECT_EQ(gtk_tree_model_iter_n_children(stack, nullptr), 3);
    // The innermost frame has a source line, so no other frame is selected. rfind with position 0
    // looks just at the start of the text, so the check fails for a command that begins with this
    // prefix.
    for (const auto& c : Sent()) EXPECT_NE(c.rfind("-stack-select-frame", 0), 0u) << c;

    // A library frame without a line: the first outer frame whose source exists is chosen.
    std::string dir = MakeTempDir("zunvar-stack");
    std::string src = dir + "/prog.bas";
    // The choice of frame checks that the source file exists, so the frame to be picked needs a
    // real file on disk.
    WriteFile(src, "x\n");
    ForgetSent();
    Feed(R"(^done,stack=[frame={level="0",addr="0x7ffff7e4f2a0",func="write",from="/lib/x86_64-linux-gnu/libc.so.6",arch="i386:x86-64"},frame={level="1",addr="0x1",func="F{\"}",file="gone.bas",fullname="/nowhere/gone.bas",line="3"},frame={level="2",addr="0x2",func="MAIN",file="prog.bas",fullname=")" +
         src + R"(",line="1"}])");
    GtkTreeIter it;
    ASSERT_TRUE(gtk_tree_model_get_iter_first(stack, &it));
    gchar *func = nullptr, *file = nullptr, *line = nullptr;
    gtk_tree_model_get(stack, &it, 1, &func, 2, &file, 3, &line, -1);
    // A frame without a source file shows the last part of its library path instead.
    EXPECT_STREQ(file, "libc.so.6");
    EXPECT_STREQ(line, "");
    g_free(func), g_free(file), g_free(line);
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(stack, &it, nullptr, 1));
    gtk_tree_model_get(stack, &it, 1, &func, -1);
    // The brace and the escaped quote inside the name must not end the frame early, and the name
    // is shown unescaped.
    EXPECT_STREQ(func, "F{\"}");
    g_free(func);
    // Locals belong to the selected frame, so the variables are listed again after the selection.
    // Frame 1 is passed over because its file does not exist.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"-stack-select-frame 2", "-stack-list-variables --no-values"}));
    RemoveTree(dir);

    SUBDBGCLEARREGISTERSVIEW(true);
    Feed(R"(^done,register-values=[{number="0",value="0x2"}])");  // before the names: ignored
    GtkTreeModel* regs = GTK_TREE_MODEL(G_TDBG.REGSSTORE);
    EXPECT_EQ(gtk_tree_model_iter_n_children(regs, nullptr), 1);
    Feed(R"(^done,register-names=["rax","","rip","",""])");
    // Empty names stand for register numbers that GDB does not offer, so two of the five count.
    // They still take up a number, which is why rip is number 2 in the values but row 1 in the
    // view.
    EXPECT_EQ(G_TDBG.REGCOUNT, 2);
    // Number 600 lies beyond the list of names, so it gets no row.
    Feed(R"(^done,register-values=[{number="0",value="0x2"},{number="2",value="0x555555555138"},{number="600",value="0x1"}])");
    Feed(R"(^done,register-values=[{number="0",value="0x2"},{number="2",value="0x55555555513f"}])");
    ASSERT_EQ(gtk_tree_model_iter_n_children(regs, nullptr), 2);
    auto row = [&](int n, int col) {
        GtkTreeIter r;
        gtk_tree_model_iter_nth_child(regs, &r, nullptr, n);
        gchar* s = nullptr;
        gtk_tree_model_get(regs, &r, col, &s, -1);
        std::string out = s ? s : "";
        g_free(s);
        return out;
    };
    EXPECT_EQ(row(1, 0), "rip");
    EXPECT_EQ(row(1, 1), "0x55555555513f");
    EXPECT_EQ(row(1, 2), "93824992235839");
    // rip differs from the previous reply and is coloured; rax had 0x2 both times and stays plain.
    EXPECT_EQ(row(1, 3), "#D9381E");
    EXPECT_EQ(row(0, 3), "");
}

// The offset may rest on any part of a chain: 8 is the b in "a.b->c" and 17 the l of "len", and
// both give the whole expression. A bracket without its partner is left out. A blank or an offset
// past the end gives nothing.
TEST(InspectHover, DwellTakesNamesMembersArrowsAndBalancedBrackets) {
    struct {
        const char* line;
        size_t at;
        const char* expr;
    } cases[] = {
        {"PRINT a.b->c + 1", 8, "a.b->c"},
        {"x = arr(i, f(2)).len", 5, "arr(i, f(2)).len"},
        {"x = arr(i, f(2)).len", 17, "arr(i, f(2)).len"},
        {"s$ = \"q\"", 0, "s$"},
        {"x = (y", 5, "y"},
        {"x = y)", 4, "y"},
        {"a + b", 1, ""},
        {"ab", 2, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FNDBGHOVEREXPRESSIONAT(c.line, c.at), c.expr) << c.line << " @" << c.at;
    // An overlong name gives no expression at all, not a shortened one.
    EXPECT_EQ(FNDBGHOVEREXPRESSIONAT(std::string(300, 'a'), 3), "");
}

// Hover requests share token 9902, so replaced ones are told apart by order. A value in the locals
// store answers without GDB; otherwise the forms are tried in turn, and the result, or the
// failure, is kept for the expression.
TEST_F(Inspect, HoverAsksLocalsFirstThenTheFormsAndDropsSupersededAnswers) {
    GtkWidget* sci = DbgUi().EDITOR;
    ShowMainLocals();
    Feed(R"(^done,name="v_root_I$2",numchild="0",value="7",type="int",thread-id="1",has_more="0")");
    SUBDBGEMPTYLOCALSSTRINGRING(false);
    ForgetSent();
    SUBDBGREQUESTHOVEREVALUATION(sci, 0, "i");
    // The value of I$2 is already in the locals store, so nothing is sent and no hover request
    // becomes pending.
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(G_TDBG.HOVEREXPR, "");

    SUBDBGREQUESTHOVEREVALUATION(sci, 0, "g");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9902-data-evaluate-expression \"G$\""}));
    SUBDBGREQUESTHOVEREVALUATION(sci, 0, "g");  // in flight: nothing more
    EXPECT_EQ(Sent().size(), 1u);
    // Resting on another name before G's answer: G's answer must not become Q's value.
    SUBDBGREQUESTHOVEREVALUATION(sci, 0, "q\"x\ny");
    EXPECT_EQ(Sent().back(), "9902-data-evaluate-expression \"Q\\\"X\\nY$\"");
    Feed(R"(9902^done,value="9")");
    // The 9 answered G's request. It is dropped, and the newer expression stays pending with the
    // cache still empty.
    EXPECT_EQ(G_TDBG.HOVEREXPR, "Q\"X\nY");
    EXPECT_EQ(G_TDBG.HOVERCACHEEXPR, "");
    Feed(R"(9902^error,msg="No symbol \"Q\" in current context.")");
    EXPECT_EQ(G_TDBG.HOVERSTAGE, 1);
    Feed(R"(9902^error,msg="No symbol \"Q\" in current context.")");
    EXPECT_TRUE(G_TDBG.HOVERFAILED);
    ForgetSent();
    SUBDBGREQUESTHOVEREVALUATION(sci, 0, "q\"x\ny");
    // The failure is remembered, so resting on the same name again does not repeat the refused
    // requests.
    EXPECT_TRUE(Sent().empty());

    // An indexed global: operator[] skips to the DATA form; a structure answer asks for .DATA.
    SUBDBGREQUESTHOVEREVALUATION(sci, 0, "arr(1)");
    Feed(R"(9902^error,msg="Structure has no component named operator[].")");
    EXPECT_EQ(Sent().back(), "9902-data-evaluate-expression \"ARR$.DATA[1]\"");
    Feed(R"(9902^done,value="20")");
    // The cache is keyed by the expression as typed, in capitals, and not by the GDB form that
    // finally answered.
    EXPECT_EQ(G_TDBG.HOVERCACHEEXPR, "ARR(1)");
    EXPECT_EQ(G_TDBG.HOVERCACHERESULT, "20");
    SUBDBGREQUESTHOVEREVALUATION(sci, 0, "sv");
    Feed(R"(9902^done,value="{...}")");
    EXPECT_EQ(Sent().back(), "9902-data-evaluate-expression \"SV$.DATA\"");
    Feed(R"(9902^error,msg="There is no member named DATA.")");
    // Member names are case sensitive for GDB, so a refused .DATA is followed by .data, the
    // spelling used in the string structure.
    EXPECT_EQ(Sent().back(), "9902-data-evaluate-expression \"SV$.data\"");
    Feed(R"(9902^done,value="0x4005 \"Hello\"")");
    EXPECT_EQ(G_TDBG.HOVERCACHERESULT, "0x4005 \"Hello\"");
    // A pointer answer is read again as wide text.
    SUBDBGREQUESTHOVEREVALUATION(sci, 0, "wp");
    // A bare address without quoted text may point to wide characters, so it is read once more
    // through a cast.
    Feed(R"(9902^done,value="0x4010")");
    EXPECT_EQ(Sent().back(), "9902-data-evaluate-expression \"(wchar_t*)WP$\"");
    Feed(R"(9902^done,value="0x4010 L\"Hi\"")");
    EXPECT_EQ(G_TDBG.HOVERCACHERESULT, "0x4010 \"Hi\"");
    // A reset drops what is in flight.
    SUBDBGREQUESTHOVEREVALUATION(sci, 0, "zz");
    SUBDBGRESETHOVERTOOLTIPCACHE();
    Feed(R"(9902^done,value="5")");
    // The late 5 was dropped, so the cleared cache has not been filled again for zz.
    EXPECT_EQ(G_TDBG.HOVERCACHEEXPR, "");
}
