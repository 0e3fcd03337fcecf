// Large files are loaded on a worker while the main loop turns; the open still returns with the tab.
#include "editor/gui_editor_load.h"
#include "editor_fixture.h"

namespace {

// About 400 KiB of FreeBASIC-looking lines: above the size that loads in the background.
std::string big_program(const std::string& eol) {
    std::string s;
    for (int i = 0; s.size() < 400u * 1024; ++i)
        s += "Sub Proc" + std::to_string(i) + "(ByVal n As Integer)" + eol + "    Print \"line " +
             std::to_string(i) + "\"" + eol + "End Sub" + eol;
    return s;
}

std::string utf16le_with_bom(const std::string& ascii) {
    std::string out("\xFF\xFE", 2);
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// What a test needs to see of a tab right after it arrived.
void expect_fresh_tab(TEDITORTAB* t, const std::string& path, const std::string& text, const char* encoding,
                      bool bom, int eol) {
    ASSERT_NE(t, nullptr);
    GtkWidget* w = t->SCIWIDGET;
    EXPECT_EQ(t->FILEPATH, path);
    sptr_t n = FNSCI(w, SCI_GETLENGTH);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(FNSCI(w, SCI_GETCHARACTERPOINTER)), (size_t)n), text);
    EXPECT_EQ(t->ENCODING, encoding);
    EXPECT_EQ(t->HASBOM, bom);
    EXPECT_EQ(FNSCI(w, SCI_GETEOLMODE), eol);
    EXPECT_EQ(FNSCI(w, SCI_CANUNDO), 0);
    EXPECT_EQ(FNSCI(w, SCI_GETMODIFY), 0);
    EXPECT_EQ(FNSCI(w, SCI_GETUNDOCOLLECTION), 1);
    EXPECT_EQ(FNSCI(w, SCI_GETCODEPAGE), SC_CP_UTF8);
    EXPECT_FALSE(t->MODIFIED);
    EXPECT_NE(t->DISKMTIME, 0);
    // The line index in characters came filled with the document, not counted when the editor is focused.
    EXPECT_TRUE(FNSCI(w, SCI_GETLINECHARACTERINDEX) & SC_LINECHARACTERINDEX_UTF32);
    sptr_t last = FNSCI(w, SCI_GETLINECOUNT) - 1;
    EXPECT_EQ(FNSCI(w, SCI_INDEXPOSITIONFROMLINE, (uptr_t)last, SC_LINECHARACTERINDEX_UTF32),
              FNSCI(w, SCI_COUNTCHARACTERS, 0, FNSCI(w, SCI_POSITIONFROMLINE, (uptr_t)last)));
}

}  // namespace

TEST_F(EditorTest, LargeFilesArriveWholeInTheirEncodingAndLineEnds) {
    std::string lf = big_program("\n"), crlf = big_program("\r\n");
    std::string cp1251 = lf;
    cp1251.replace(10, 1, "\xC4");  // not UTF-8: the fallback code page
    std::string cp1251_utf8 = lf;
    cp1251_utf8.replace(10, 1, "\xD0\x94");
    struct Case {
        const char* name;
        std::string bytes, text;
        const char* encoding;
        bool bom;
        int eol;
    } cases[] = {
        {"lf.bas", lf, lf, "UTF-8", false, SC_EOL_LF},
        {"crlf_bom.bas", "\xEF\xBB\xBF" + crlf, crlf, "UTF-8", true, SC_EOL_CRLF},
        {"wide.bas", utf16le_with_bom(crlf), crlf, "UTF-16LE", true, SC_EOL_CRLF},
        {"legacy.bas", cp1251, cp1251_utf8, "Windows-1251", false, SC_EOL_LF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = file(c.name, c.bytes);
        ASSERT_TRUE(FNWANTSBACKGROUNDLOAD(p));
        SUBOPENFILEBYPATH(p);
        TEDITORTAB* t = FNGETACTIVEEDITORTAB();
        expect_fresh_tab(t, p, c.text, c.encoding, c.bom, c.eol);
        EXPECT_EQ(t->SYNTAXMODE, SYNTAXMODE_FREEBASIC);
        EXPECT_EQ(G_TIDE.RECENTFILES[0], p);
        EXPECT_NE(log().find("Opened file: " + p + " [" + c.encoding + "]"), std::string::npos);

        // Undo works from the loaded text, and the save writes back the bytes that were read.
        type_text(t->SCIWIDGET, "x");
        EXPECT_TRUE(t->MODIFIED);
        FNSCI(t->SCIWIDGET, SCI_UNDO);
        EXPECT_EQ(FNSCI(t->SCIWIDGET, SCI_CANUNDO), 0);
        EXPECT_FALSE(t->MODIFIED);
        type_text(t->SCIWIDGET, "y");
        FNSCI(t->SCIWIDGET, SCI_DELETEBACK);
        ASSERT_TRUE(FNSAVETAB(t, false));
        EXPECT_EQ(ReadFile(p), c.bytes);
        CBONCLOSETABCLICKED(nullptr, t->SCIWIDGET);
    }
}

TEST_F(EditorTest, WorkDoneWhileALargeFileLoadsIsKept) {
    std::string text = big_program("\n");
    std::string big = file("big.bas", text);
    SUBOPENFILEBYPATH(file("other.bas", "Print 1\n"));
    SUBOPENFILEBYPATH(file("gone.bas", "Print 2\n"));
    ASSERT_EQ(pages(), 2);
    struct During {
        GtkWidget *edited, *closed;
        std::string big;
        bool ran{false};
    } during{page(0), page(1), big};
    // Runs on the main loop while the worker reads: an edit in one tab, a close of another, and the
    // same file asked for again.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* d = static_cast<During*>(data);
            d->ran = true;
            FNSCI(d->edited, SCI_DOCUMENTEND);
            FNSCI(d->edited, SCI_ADDTEXT, 9, (sptr_t) "' edited\n");
            CBONCLOSETABCLICKED(nullptr, d->closed);
            SUBOPENFILEBYPATH(d->big);
            return G_SOURCE_REMOVE;
        },
        &during, nullptr);
    SUBOPENFILEBYPATH(big);
    EXPECT_TRUE(during.ran);
    ASSERT_EQ(pages(), 2);
    EXPECT_EQ(tab(0)->DISPLAYNAME, "other.bas");
    EXPECT_EQ(text_of(page(0)), "Print 1\n' edited\n");
    EXPECT_TRUE(tab(0)->MODIFIED);
    EXPECT_EQ(current(), 1);
    expect_fresh_tab(tab(1), big, text, "UTF-8", false, SC_EOL_LF);
    EXPECT_EQ(G_TIDE.RECENTFILES[0], big);
    FNSCI(page(0), SCI_SETSAVEPOINT);
}

TEST_F(EditorTest, ALargeFileArrivingAfterTheEditorAreaWentOpensNothing) {
    std::string big = file("big.bas", big_program("\n"));
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer) -> gboolean {
            SUBCLEANUPEDITORRESOURCES();
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
    SUBOPENFILEBYPATH(big);
    EXPECT_EQ(G_TIDE.NOTEBOOK, nullptr);
    EXPECT_EQ(log().find("Opened file: " + big), std::string::npos);
}

namespace {

// Which draw of a view first painted its text (SCN_PAINTED), counted from the view's first draw.
struct TFIRSTPAINT {
    GtkWidget* SCI{nullptr};
    int DRAWS{0};
    int PAINTED_AT{0};
};

gboolean count_draw(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
    auto* s = static_cast<TFIRSTPAINT*>(data);
    if (g_value_get_object(&params[0]) == s->SCI) ++s->DRAWS;
    return TRUE;
}

void note_painted(GtkWidget*, gint, gpointer notification, gpointer data) {
    auto* s = static_cast<TFIRSTPAINT*>(data);
    if (static_cast<SCNotification*>(notification)->nmhdr.code == SCN_PAINTED && !s->PAINTED_AT)
        s->PAINTED_AT = s->DRAWS;
}

}  // namespace

// A large file's first frame lays out its new tab and shows only the view's background; the text is
// painted in the next frame. A small file's text is painted in its first.
TEST_F(EditorTest, ALargeFilesTextIsPaintedFromItsTabsSecondFrame) {
    struct Case {
        const char* name;
        std::string text;
        int painted_at;
    } cases[] = {
        {"small.bas", "Print 1\n", 1},
        {"large.bas", big_program("\n"), 2},
    };
    guint draw_signal = g_signal_lookup("draw", GTK_TYPE_WIDGET);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFIRSTPAINT state;
        gulong hook = g_signal_add_emission_hook(draw_signal, 0, count_draw, &state, nullptr);
        SUBOPENFILEBYPATH(file(c.name, c.text));
        state.SCI = page(current());
        g_signal_connect(state.SCI, SCINTILLA_NOTIFY, G_CALLBACK(note_painted), &state);
        EXPECT_TRUE(PumpUntil([&] { return state.PAINTED_AT > 0; }));
        g_signal_remove_emission_hook(draw_signal, hook);
        g_signal_handlers_disconnect_by_func(state.SCI, (gpointer)note_painted, &state);
        EXPECT_EQ(state.PAINTED_AT, c.painted_at);
        EXPECT_EQ(text_of(state.SCI), c.text);
    }
}
