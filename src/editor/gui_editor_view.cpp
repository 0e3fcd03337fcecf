// Scintilla view configuration from the preferences and the theme.
#include "editor/gui_editor.h"
#include "editor/gui_editor_private.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "codeintel/fb_intellisense.h"
#include "debugger/dbg_core.h"
#include "editor/callbacks.h"
#include "editor/encoding_utils.h"
#include "editor/sci_compat.h"
#include "plugins/host/plugin_manager.h"
#include "project/callbacks.h"
#include "project/gui_project.h"
#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/gui_panels.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

using namespace editor_private;

// ---------------------------------------------------------------------------------------------
// Scintilla view configuration

// Provided by the keyword dictionary: a Scintilla word list, empty when there is none.
std::string FNFBLEXERGETSCIKEYWORDSTRING(intptr_t group);
// install_lexer passes 0 for assembler, 1 for batch, 2 for C++, 3 for RC and 4 for shell.
std::string FNFBLEXERGETEXTRASCIKEYWORDSTRING(intptr_t index);

namespace {

// Holds pointers into the active theme, not copies, so a look must be used up before the theme is
// changed or replaced.
struct TLOOK {
    const std::string* FG;
    const std::string* BG;
    int BOLD;    // 0, 1, or -1 to leave as it is
    int ITALIC;  // likewise
};

// The colour groups of the theme. The row tables below map each lexer's own style numbers onto
// them, so that one theme serves every language.
enum ETHEMEGROUP { G_IDENT, G_COMMENT, G_NUMBER, G_OPERATOR, G_KW1, G_KW2, G_KW3, G_KW4, G_KW5, G_KW6, G_STRING, G_BRACE };

TLOOK group_look(ETHEMEGROUP g) {
    // Must stay a reference: the returned looks point at these strings and would dangle if this
    // were a local copy.
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    switch (g) {
        case G_IDENT: return {&t.SYNIDENTIFIERFG, &t.SYNIDENTIFIERBG, t.SYNIDENTIFIERBOLD, t.SYNIDENTIFIERITALIC};
        case G_COMMENT: return {&t.SYNCOMMENTFG, &t.SYNCOMMENTBG, t.SYNCOMMENTBOLD, t.SYNCOMMENTITALIC};
        case G_NUMBER: return {&t.SYNNUMBERFG, &t.SYNNUMBERBG, t.SYNNUMBERBOLD, t.SYNNUMBERITALIC};
        case G_OPERATOR: return {&t.SYNOPERATORFG, &t.SYNOPERATORBG, t.SYNOPERATORBOLD, t.SYNOPERATORITALIC};
        case G_KW1: return {&t.SYNKEYWORD1FG, &t.SYNKEYWORD1BG, t.SYNKEYWORD1BOLD, t.SYNKEYWORD1ITALIC};
        case G_KW2: return {&t.SYNKEYWORD2FG, &t.SYNKEYWORD2BG, t.SYNKEYWORD2BOLD, t.SYNKEYWORD2ITALIC};
        case G_KW3: return {&t.SYNKEYWORD3FG, &t.SYNKEYWORD3BG, t.SYNKEYWORD3BOLD, t.SYNKEYWORD3ITALIC};
        case G_KW4: return {&t.SYNKEYWORD4FG, &t.SYNKEYWORD4BG, t.SYNKEYWORD4BOLD, t.SYNKEYWORD4ITALIC};
        case G_KW5: return {&t.SYNKEYWORD5FG, &t.SYNKEYWORD5BG, t.SYNKEYWORD5BOLD, t.SYNKEYWORD5ITALIC};
        case G_KW6: return {&t.SYNKEYWORD6FG, &t.SYNKEYWORD6BG, t.SYNKEYWORD6BOLD, t.SYNKEYWORD6ITALIC};
        case G_STRING: return {&t.SYNSTRINGFG, &t.SYNSTRINGBG, t.SYNSTRINGBOLD, t.SYNSTRINGITALIC};
        // Leaves the switch for the return below, which also gives the function a result for a
        // value outside the enum.
        case G_BRACE: break;
    }
    return {&t.SYNBRACEMATCHFG, &t.SYNBRACEMATCHBG, t.SYNBRACEMATCHBOLD, t.SYNBRACEMATCHITALIC};
}

// Changes its own copy of the look; the theme stays as it is.
TLOOK bold_of(ETHEMEGROUP g) {
    TLOOK l = group_look(g);
    l.BOLD = 1;
    return l;
}

// Several style numbers that share one look.
struct TSTYLEROW {
    std::vector<int> STYLES;
    TLOOK LOOK;
};

void apply_look(GtkWidget* w, int style, const TLOOK& l) {
    FNSCI(w, SCI_STYLESETFORE, style, FNTHEMEHEXTOSCICOLOR(*l.FG));
    FNSCI(w, SCI_STYLESETBACK, style, FNTHEMEHEXTOSCICOLOR(*l.BG));
    // A negative value sends nothing, so the style keeps what SCI_STYLECLEARALL copied from the
    // default style.
    if (l.BOLD >= 0) FNSCI(w, SCI_STYLESETBOLD, style, l.BOLD);
    if (l.ITALIC >= 0) FNSCI(w, SCI_STYLESETITALIC, style, l.ITALIC);
}

// With reset_case the style is set in full: a BOLD or ITALIC of -1 then means off instead of
// unchanged, and letters are shown in the case they were typed.
void apply_rows(GtkWidget* w, const std::vector<TSTYLEROW>& rows, bool reset_case) {
    for (const auto& row : rows)
        for (int s : row.STYLES) {
            if (reset_case)
                SUBAPPLYSCISTYLEFROMTHEME(w, s, *row.LOOK.FG, *row.LOOK.BG, row.LOOK.BOLD > 0, row.LOOK.ITALIC > 0);
            else
                apply_look(w, s, row.LOOK);
        }
}

// The numbers are those of the FreeBASIC lexer, but the rows are applied in every mode. The two
// brace styles are needed by all languages, and the other numbers are overwritten by
// mode_style_rows where a language has its own.
std::vector<TSTYLEROW> base_style_rows() {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    return {
        {{0, 7}, group_look(G_IDENT)},   {{1, 19, 20, 21}, group_look(G_COMMENT)},
        {{2, 17, 18}, group_look(G_NUMBER)}, {{6}, group_look(G_OPERATOR)},
        {{3}, group_look(G_KW1)},        {{10}, group_look(G_KW2)},
        {{5, 11}, group_look(G_KW3)},    {{12}, group_look(G_KW4)},
        {{13, 23}, group_look(G_KW5)},   {{14, 24}, group_look(G_KW6)},
        {{4, 9}, group_look(G_STRING)},  {{STYLE_BRACELIGHT}, group_look(G_BRACE)},
        {{STYLE_BRACEBAD}, {&t.SYNBRACEBADFG, &t.ANNOTERRORBG, 1, -1}},
    };
}

// Rows laid over the base ones. The same number can mean something else in each lexer: 5 is G_KW3
// in the base rows but G_KW1 for C++.
std::vector<TSTYLEROW> mode_style_rows(int64_t mode) {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    switch (mode) {
        case SYNTAXMODE_ASM:
            return {{{0, 5}, group_look(G_IDENT)},      {{1, 11, 15}, group_look(G_COMMENT)},
                    {{2}, group_look(G_NUMBER)},        {{4}, group_look(G_OPERATOR)},
                    {{6, 7, 14}, group_look(G_KW1)},    {{8}, group_look(G_KW2)},
                    {{9}, group_look(G_KW3)},           {{10}, group_look(G_KW4)},
                    {{3, 12, 13, 16}, group_look(G_STRING)}};
        // Both modes run the "cpp" lexer and so share its style numbers; only their keyword lists
        // differ.
        case SYNTAXMODE_CPP:
        case SYNTAXMODE_RC:
            return {{{0, 11}, group_look(G_IDENT)},
                    {{1, 2, 3, 15, 23, 24}, group_look(G_COMMENT)},
                    {{17}, {&t.SYNKEYWORD2FG, &t.SYNCOMMENTBG, 1, t.SYNCOMMENTITALIC}},
                    {{18}, {&t.SYNBRACEBADFG, &t.SYNCOMMENTBG, 0, 0}},
                    {{4, 8, 25}, group_look(G_NUMBER)},
                    {{10}, group_look(G_OPERATOR)},
                    {{5}, group_look(G_KW1)},
                    {{16, 19}, group_look(G_KW2)},
                    {{9}, group_look(G_KW3)},
                    {{6, 7, 12, 13, 14, 20, 21, 22}, group_look(G_STRING)},
                    {{27}, {&t.SYNKEYWORD3FG, &t.SYNSTRINGBG, 1, t.SYNSTRINGITALIC}},
                    {{26}, bold_of(G_COMMENT)}};
        case SYNTAXMODE_BATCH:
            return {{{0}, group_look(G_IDENT)}, {{1, 8}, group_look(G_COMMENT)}, {{2}, group_look(G_KW1)},
                    {{3}, bold_of(G_KW3)},      {{4, 7}, group_look(G_OPERATOR)}, {{5}, group_look(G_KW2)},
                    {{6}, group_look(G_KW4)}};
        case SYNTAXMODE_SHELL: {
            // This style is always bold and upright, whatever the theme says for the group.
            TLOOK kw5 = group_look(G_KW5);
            kw5.BOLD = 1;
            kw5.ITALIC = 0;
            return {{{0, 8}, group_look(G_IDENT)},
                    {{1}, {&t.SYNBRACEBADFG, &t.ANNOTERRORBG, 1, 0}},
                    {{2}, group_look(G_COMMENT)},
                    {{3}, group_look(G_NUMBER)},
                    {{4}, group_look(G_KW1)},
                    {{5, 6, 13}, group_look(G_STRING)},
                    {{7}, group_look(G_OPERATOR)},
                    {{9}, group_look(G_KW4)},
                    {{10}, group_look(G_KW3)},
                    {{11}, group_look(G_KW2)},
                    {{12}, kw5}};
        }
        case SYNTAXMODE_MAKEFILE:
            return {{{0}, group_look(G_IDENT)},   {{1}, group_look(G_COMMENT)}, {{2}, group_look(G_KW3)},
                    {{3}, group_look(G_KW4)},     {{4}, group_look(G_OPERATOR)}, {{5}, bold_of(G_KW1)},
                    {{9}, {&t.SYNBRACEBADFG, &t.ANNOTERRORBG, 0, 0}}};
        // Text and FreeBASIC have no rows of their own and keep the base ones.
        default:
            return {};
    }
}

// The mode belongs to the tab, so a widget without one needs another source: the clone view
// follows the active tab, anything else counts as FreeBASIC.
int64_t widget_syntax_mode(GtkWidget* w) {
    if (TEDITORTAB* tab = FNGETTABFROMWIDGET(w)) return tab->SYNTAXMODE;
    if (w == G_TIDE.CLONESCI) {
        TEDITORTAB* active = FNGETACTIVEEDITORTAB();
        return active ? active->SYNTAXMODE : SYNTAXMODE_FREEBASIC;
    }
    return SYNTAXMODE_FREEBASIC;
}

void set_keywords(GtkWidget* w, int set, const std::string& words) {
    // An empty list need not be sent, since install_lexer starts from empty lists.
    if (!words.empty()) FNSCI(w, SCI_SETKEYWORDS, set, (sptr_t)words.c_str());
}

// Replaces the widget's lexer, its word lists and the stored mode. Fold properties and colours are
// not set here; SUBAPPLYEDITORPREFERENCES does that afterwards.
void install_lexer(GtkWidget* w, int64_t mode) {
    // What another lexer left behind; a widget's first lexer finds a document no lexer has styled
    // (a loaded file arrives before the preferences), and a line at a time would stall on a large one.
    if (g_object_get_data(G_OBJECT(w), "active_lexer_mode")) {
        sptr_t len = FNSCI(w, SCI_GETLENGTH);
        if (len > 0) {
            // SCI_SETSTYLING works from the position given here, so the two calls belong together.
            FNSCI(w, SCI_STARTSTYLING, 0);
            FNSCI(w, SCI_SETSTYLING, len, STYLE_DEFAULT);
        }
        // Plain text has no lexer to compute new levels, so old fold points would otherwise stay
        // in the document.
        for (sptr_t line = 0, n = FNSCI(w, SCI_GETLINECOUNT); line < n; ++line)
            FNSCI(w, SCI_SETFOLDLEVEL, line, SC_FOLDLEVELBASE);
    }
    // Reaches the lexer still in place. The new one gets its words further down, once it is set.
    for (int set = 0; set <= 8; ++set) FNSCI(w, SCI_SETKEYWORDS, set, (sptr_t) "");
    // Starts as FreeBASIC, which therefore also serves any mode the switch doesn't know.
    struct {
        const char* lexer;
        int extra;  // extra keyword list for set 0, -1 none
    } choice{"freebasic", -1};
    switch (mode) {
        case SYNTAXMODE_ASM: choice = {"asm", 0}; break;
        case SYNTAXMODE_CPP: choice = {"cpp", 2}; break;
        case SYNTAXMODE_RC: choice = {"cpp", 3}; break;
        case SYNTAXMODE_TEXT: choice = {nullptr, -1}; break;
        case SYNTAXMODE_BATCH: choice = {"batch", 1}; break;
        case SYNTAXMODE_SHELL: choice = {"bash", 4}; break;
        case SYNTAXMODE_MAKEFILE: choice = {"makefile", -1}; break;
        default: break;
    }
    // Scintilla takes over the lexer object and releases it itself, so it must not be freed or
    // shared here. Null leaves the text without a lexer.
    FNSCI(w, SCI_SETILEXER, 0, (sptr_t)(choice.lexer ? CreateLexer(choice.lexer) : nullptr));
    bool freebasic = choice.lexer && strcmp(choice.lexer, "freebasic") == 0;
    // Word lists go to the lexer set at that moment, so this has to follow SCI_SETILEXER.
    // FreeBASIC fills sets 0 to 5, the others at most set 0.
    if (freebasic)
        for (int g = 0; g <= 5; ++g) set_keywords(w, g, FNFBLEXERGETSCIKEYWORDSTRING(g));
    else if (choice.extra >= 0)
        set_keywords(w, 0, FNFBLEXERGETEXTRASCIKEYWORDSTRING(choice.extra));
    // Stored as mode + 1, because a mode of 0 would be stored as null and read as "no lexer yet".
    g_object_set_data(G_OBJECT(w), "active_lexer_mode", GINT_TO_POINTER((int)(mode + 1)));
}

// Lets a theme leave a colour out.
std::string or_default(const std::string& value, const char* fallback) { return value.empty() ? fallback : value; }

// Compares in 64 bits before narrowing, so 5000000000 gives the upper bound and not a wrapped
// number.
int clamp_int(int64_t v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : (int)v); }

void define_marker(GtkWidget* w, int n, int symbol, const std::string& fg, const std::string& bg) {
    FNSCI(w, SCI_MARKERDEFINE, n, symbol);
    FNSCI(w, SCI_MARKERSETFORE, n, FNTHEMEHEXTOSCICOLOR(fg));
    FNSCI(w, SCI_MARKERSETBACK, n, FNTHEMEHEXTOSCICOLOR(bg));
}

void set_font_style(GtkWidget* w, int style, const std::string& family, int size) {
    FNSCI(w, SCI_STYLESETFONT, style, (sptr_t)family.c_str());
    FNSCI(w, SCI_STYLESETSIZE, style, size);
}

void apply_margins_and_markers(GtkWidget* w) {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    FNSCI(w, SCI_STYLESETFORE, STYLE_LINENUMBER, FNTHEMEHEXTOSCICOLOR(t.LINENUMFG));
    FNSCI(w, SCI_STYLESETBACK, STYLE_LINENUMBER, FNTHEMEHEXTOSCICOLOR(t.LINENUMBG));
    FNSCI(w, SCI_SETMARGINTYPEN, 0, SC_MARGIN_NUMBER);
    // Room for five digits and a gap, measured in the line number style; the editor font must
    // already be set. A width of 0 hides the margin.
    sptr_t numw = G_TIDE.SHOWLINENUMBERS ? FNSCI(w, SCI_TEXTWIDTH, STYLE_LINENUMBER, (sptr_t) "_99999") : 0;
    FNSCI(w, SCI_SETMARGINWIDTHN, 0, numw);

    FNSCI(w, SCI_SETMARGINTYPEN, 1, SC_MARGIN_SYMBOL);
    // Bits 0 to 4, 8 and 9: just the markers defined below. A new marker needs its bit here to
    // show in this margin.
    FNSCI(w, SCI_SETMARGINMASKN, 1, 0x31F);
    FNSCI(w, SCI_SETMARGINSENSITIVEN, 1, 1);
    // Follows the line height within limits: 18 stays 18, 10 becomes 14 and 40 becomes 26.
    FNSCI(w, SCI_SETMARGINWIDTHN, 1, clamp_int(FNSCI(w, SCI_TEXTHEIGHT, 0), 14, 26));
    define_marker(w, 0, SC_MARK_BOOKMARK, t.MARKERBOOKMARKFG, t.MARKERBOOKMARKBG);
    define_marker(w, 1, SC_MARK_CIRCLE, t.MARKERBPENABLEDFG, t.MARKERBPENABLEDBG);
    define_marker(w, 2, SC_MARK_CIRCLE, "#FF8C00", "#FF8C00");
    define_marker(w, 3, SC_MARK_CIRCLE, t.MARKERBPDISABLEDFG, t.MARKERBPDISABLEDBG);
    define_marker(w, 4, SC_MARK_SHORTARROW, t.MARKEREXECFG, t.MARKEREXECBG);
    // Markers 8 and 9 draw nothing, so a line can carry them without the user seeing it.
    FNSCI(w, SCI_MARKERDEFINE, 8, SC_MARK_EMPTY);
    FNSCI(w, SCI_MARKERDEFINE, 9, SC_MARK_EMPTY);
}

void apply_annotation_and_calltip_styles(GtkWidget* w, const std::string& family, int size) {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    // Notes are one point smaller than the code, 11 giving 10, but sizes of 8 and below are kept.
    int small = size > 8 ? size - 1 : size;
    const struct {
        int style;
        std::string fg, bg;
    } notes[] = {{240, or_default(t.ANNOTERRORFG, "#DC2626"), or_default(t.ANNOTERRORBG, "#FEE2E2")},
                 {241, or_default(t.ANNOTWARNFG, "#B45309"), or_default(t.ANNOTWARNBG, "#FEF3C7")}};
    // Styles 240 and 241 lie well above the numbers in the row tables, so no lexer row overwrites
    // them.
    for (const auto& n : notes) {
        set_font_style(w, n.style, family, small);
        FNSCI(w, SCI_STYLESETFORE, n.style, FNTHEMEHEXTOSCICOLOR(n.fg));
        FNSCI(w, SCI_STYLESETBACK, n.style, FNTHEMEHEXTOSCICOLOR(n.bg));
        FNSCI(w, SCI_STYLESETITALIC, n.style, 1);
    }
    FNSCI(w, SCI_ANNOTATIONSETVISIBLE, ANNOTATION_INDENTED);
    // Makes call tips use STYLE_CALLTIP, without which the font and colours below would have no
    // effect. The 10 is the tab width in pixels.
    FNSCI(w, SCI_CALLTIPUSESTYLE, 10);
    set_font_style(w, STYLE_CALLTIP, family, size);
    FNSCI(w, SCI_STYLESETFORE, STYLE_CALLTIP, FNTHEMEHEXTOSCICOLOR(t.CALLTIPFG));
    FNSCI(w, SCI_STYLESETBACK, STYLE_CALLTIP, FNTHEMEHEXTOSCICOLOR(t.CALLTIPBG));
    FNSCI(w, SCI_CALLTIPSETFOREHLT, FNTHEMEHEXTOSCICOLOR(t.CALLTIPHIGHLIGHTFG));
    // Milliseconds the mouse must rest before Scintilla reports a dwell.
    FNSCI(w, SCI_SETMOUSEDWELLTIME, 450);
}

void apply_folding(GtkWidget* w, int64_t mode) {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    // Scintilla draws this margin as a fine pattern of two colours; giving both the same value
    // makes it plain.
    FNSCI(w, SCI_SETFOLDMARGINCOLOUR, 1, FNTHEMEHEXTOSCICOLOR(t.FOLDMARGINBG));
    FNSCI(w, SCI_SETFOLDMARGINHICOLOUR, 1, FNTHEMEHEXTOSCICOLOR(t.FOLDMARGINBG));
    FNSCI(w, SCI_SETMARGINTYPEN, 2, SC_MARGIN_SYMBOL);
    FNSCI(w, SCI_SETMARGINMASKN, 2, (sptr_t)SC_MASK_FOLDERS);
    FNSCI(w, SCI_SETMARGINSENSITIVEN, 2, 1);
    // Scintilla fixes the numbers 25 to 31 for fold symbols, and SC_MASK_FOLDERS above lets just
    // these into the margin.
    const int tree[][2] = {{30, SC_MARK_BOXPLUS}, {31, SC_MARK_BOXMINUS}, {29, SC_MARK_VLINE}, {28, SC_MARK_LCORNER},
                           {25, SC_MARK_BOXPLUSCONNECTED}, {26, SC_MARK_BOXMINUSCONNECTED}, {27, SC_MARK_TCORNER}};
    // Foreground and background are swapped on purpose: Scintilla fills a fold box with the
    // marker's foreground and draws its lines in the background colour.
    for (const auto& m : tree) define_marker(w, m[0], m[1], t.FOLDMARGINBG, t.FOLDMARGINFG);
    // Keeps blank lines after a block out of its fold.
    FNSCI(w, SCI_SETPROPERTY, (uptr_t) "fold.compact", (sptr_t) "0");
    // Plain text has no lexer and so no fold points, whatever the setting says.
    if (G_TIDE.ENABLECODEFOLDING && mode != SYNTAXMODE_TEXT) {
        for (const char* key : {"fold", "fold.comment", "fold.preprocessor"})
            FNSCI(w, SCI_SETPROPERTY, (uptr_t)key, (sptr_t) "1");
        FNSCI(w, SCI_SETFOLDFLAGS, SC_FOLDFLAG_LINEAFTER_CONTRACTED);
        // Scintilla handles clicks in the margin itself and opens folds when hidden lines have to
        // be shown.
        FNSCI(w, SCI_SETAUTOMATICFOLD, SC_AUTOMATICFOLD_SHOW | SC_AUTOMATICFOLD_CLICK | SC_AUTOMATICFOLD_CHANGE);
        FNSCI(w, SCI_SETMARGINWIDTHN, 2, 14);
    } else {
        // Expanded before folding goes off: lines still hidden would have no margin left to open
        // them with.
        FNSCI(w, SCI_FOLDALL, SC_FOLDACTION_EXPAND);
        FNSCI(w, SCI_SETPROPERTY, (uptr_t) "fold", (sptr_t) "0");
        FNSCI(w, SCI_SETMARGINWIDTHN, 2, 0);
    }
}

void apply_indicators(GtkWidget* w) {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    FNSCI(w, SCI_STYLESETFORE, STYLE_INDENTGUIDE, FNTHEMEHEXTOSCICOLOR(t.SPLITTERBG));
    FNSCI(w, SCI_STYLESETBACK, STYLE_INDENTGUIDE, FNTHEMEHEXTOSCICOLOR(t.EDITORBG));
    FNSCI(w, SCI_SETINDENTATIONGUIDES, G_TIDE.SHOWINDENTATIONGUIDES ? SC_IV_LOOKBOTH : SC_IV_NONE);

    FNSCI(w, SCI_INDICSETSTYLE, 8, INDIC_STRAIGHTBOX);
    // A theme without its own match colour falls back to the selection colour.
    FNSCI(w, SCI_INDICSETFORE, 8, FNTHEMEHEXTOSCICOLOR(t.SELMATCHBG.empty() ? t.SELECTIONBG : t.SELMATCHBG));
    FNSCI(w, SCI_INDICSETALPHA, 8, clamp_int(t.SELMATCHALPHA, 0, 255));
    FNSCI(w, SCI_INDICSETOUTLINEALPHA, 8, 0);
    // Drawn beneath the text, so the letters keep their full colour.
    FNSCI(w, SCI_INDICSETUNDER, 8, 1);

    int a = clamp_int(t.BLOCKMATCHALPHA, 0, 255);
    // The outline is 70 stronger than the fill, up to 255: a fill of 40 gives 110, and 186 or more
    // gives 255. A negative theme value means no fill, with an outline of 70.
    int outline = t.BLOCKMATCHALPHA < 0 ? 70 : (a < 186 ? a + 70 : 255);
    FNSCI(w, SCI_INDICSETSTYLE, 9, INDIC_STRAIGHTBOX);
    FNSCI(w, SCI_INDICSETFORE, 9, FNTHEMEHEXTOSCICOLOR(t.BLOCKMATCHBG.empty() ? t.SYNBRACEMATCHBG : t.BLOCKMATCHBG));
    FNSCI(w, SCI_INDICSETALPHA, 9, a);
    FNSCI(w, SCI_INDICSETOUTLINEALPHA, 9, outline);
    FNSCI(w, SCI_INDICSETUNDER, 9, 1);
}

void apply_change_history(GtkWidget* w) {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    FNSCI(w, SCI_SETMARGINTYPEN, 3, SC_MARGIN_SYMBOL);
    // Bits 21 to 24, the four history markers defined below.
    FNSCI(w, SCI_SETMARGINMASKN, 3, 0x1E00000);
    // Clicks here are not reported as margin clicks; the bars are for display only.
    FNSCI(w, SCI_SETMARGINSENSITIVEN, 3, 0);
    if (!G_TIDE.SHOWCHANGEHISTORY) {
        FNSCI(w, SCI_SETCHANGEHISTORY, SC_CHANGE_HISTORY_DISABLED);
        FNSCI(w, SCI_SETMARGINWIDTHN, 3, 0);
        return;
    }
    std::string modified = or_default(t.HISTORYMODIFIEDBG, "#F59E0B");
    std::string saved = or_default(t.HISTORYSAVEDBG, "#22C55E");
    std::string reverted = or_default(t.HISTORYREVERTEDBG, "#60A5FA");
    define_marker(w, SC_MARKNUM_HISTORY_REVERTED_TO_ORIGIN, SC_MARK_BAR, reverted, reverted);
    define_marker(w, SC_MARKNUM_HISTORY_SAVED, SC_MARK_BAR, saved, saved);
    define_marker(w, SC_MARKNUM_HISTORY_MODIFIED, SC_MARK_BAR, modified, modified);
    // Shares the modified colour, because such a line still differs from the saved text.
    define_marker(w, SC_MARKNUM_HISTORY_REVERTED_TO_MODIFIED, SC_MARK_BAR, modified, modified);
    FNSCI(w, SCI_SETCHANGEHISTORY, SC_CHANGE_HISTORY_ENABLED | SC_CHANGE_HISTORY_MARKERS);
    FNSCI(w, SCI_SETMARGINWIDTHN, 3, 4);
}

// The base rows go first, so that the rows of another language can overwrite them.
void apply_syntax_styles(GtkWidget* w, int64_t mode) {
    apply_rows(w, base_style_rows(), false);
    // A mode out of range is handled as FreeBASIC, matching the lexer install_lexer picks for it.
    if (mode == SYNTAXMODE_FREEBASIC || mode < 0 || mode > SYNTAXMODE_MAKEFILE) {
        // The setting's 0 to 3 are passed on as Scintilla's case values; anything else shows text
        // as typed. This changes the display only, never the document.
        int kcase = G_TIDE.KEYWORDCASE >= 0 && G_TIDE.KEYWORDCASE <= 3 ? (int)G_TIDE.KEYWORDCASE : SC_CASE_MIXED;
        // All styles that the base rows give to the six keyword groups; a keyword style added
        // there belongs here too.
        for (int s : {3, 10, 11, 12, 23, 24, 5, 13, 14}) FNSCI(w, SCI_STYLESETCASE, s, kcase);
    } else {
        apply_rows(w, mode_style_rows(mode), true);
    }
}

}  // namespace

// Splits a font description at its last blank: "DejaVu Sans Mono 12" gives that family and 12.
// "Courier 10 Pitch" has no number at the end, so all of it is the family and the size is 11.
void SUBPARSEEDITORFONT(const std::string& font, std::string& family, int& size) {
    std::string f = FNTRIMWHITE(font);
    family = f;
    size = 11;
    size_t blank = f.find_last_of(' ');
    if (blank != std::string::npos && blank >= 1) {
        std::string tail = f.substr(blank + 1);
        char* end = nullptr;
        long v = tail.empty() ? 0 : strtol(tail.c_str(), &end, 10);
        // The whole tail must be a number from 1 to 1000: "12px" or "0" is left as part of the
        // family name.
        if (end && *end == '\0' && v >= 1 && v <= 1000) {
            size = (int)v;
            family = FNTRIMWHITE(f.substr(0, blank));
        }
    }
    if (family.empty()) family = "Monospace";
}

// Unlike apply_look it sets every attribute, so nothing of a style's earlier use remains,
// including a forced keyword case.
void SUBAPPLYSCISTYLEFROMTHEME(GtkWidget* widget, int style, const std::string& fore, const std::string& back,
                               bool bold, bool italic) {
    if (!widget) return;
    FNSCI(widget, SCI_STYLESETFORE, style, FNTHEMEHEXTOSCICOLOR(fore));
    FNSCI(widget, SCI_STYLESETBACK, style, FNTHEMEHEXTOSCICOLOR(back));
    FNSCI(widget, SCI_STYLESETBOLD, style, bold);
    FNSCI(widget, SCI_STYLESETITALIC, style, italic);
    FNSCI(widget, SCI_STYLESETCASE, style, SC_CASE_MIXED);
}

// Can be called again on a widget at any time; the order of its steps matters. The default style
// comes first, then the lexer, then the fold properties and the colours that depend on them.
void SUBAPPLYEDITORPREFERENCES(GtkWidget* w) {
    if (!FNISSCINTILLAWIDGET(w)) return;
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    std::string family;
    int size = 11;
    SUBPARSEEDITORFONT(G_TIDE.EDITORFONT, family, size);
    int64_t mode = widget_syntax_mode(w);
    // A new widget's document (empty, or a file a loader filled) is styled as the view shows it.
    bool first = !g_object_get_data(G_OBJECT(w), "active_lexer_mode");

    FNSCI(w, SCI_SETCODEPAGE, SC_CP_UTF8);
    set_font_style(w, STYLE_DEFAULT, family, size);
    FNSCI(w, SCI_STYLESETFORE, STYLE_DEFAULT, FNTHEMEHEXTOSCICOLOR(t.EDITORFG));
    FNSCI(w, SCI_STYLESETBACK, STYLE_DEFAULT, FNTHEMEHEXTOSCICOLOR(t.EDITORBG));
    // Copies the default style to all others. It must follow the lines above and precede every
    // call that gives a style its own look, or those looks would be lost.
    FNSCI(w, SCI_STYLECLEARALL);

    FNSCI(w, SCI_SETCARETFORE, FNTHEMEHEXTOSCICOLOR(t.CARETFG));
    FNSCI(w, SCI_SETCARETLINEVISIBLE, t.HIGHLIGHTCARETLINE);
    FNSCI(w, SCI_SETCARETLINEBACK, FNTHEMEHEXTOSCICOLOR(t.CARETLINEBG));
    FNSCI(w, SCI_SETCARETLINEBACKALPHA, t.CARETLINEALPHA);
    // The top byte of an element colour is its opacity, and FF is fully opaque.
    const sptr_t opaque = (sptr_t)0xFF000000;
    FNSCI(w, SCI_SETELEMENTCOLOUR, SC_ELEMENT_SELECTION_TEXT, FNTHEMEHEXTOSCICOLOR(t.SELECTIONFG) | opaque);
    FNSCI(w, SCI_SETELEMENTCOLOUR, SC_ELEMENT_SELECTION_INACTIVE_TEXT, FNTHEMEHEXTOSCICOLOR(t.SELECTIONFG) | opaque);
    FNSCI(w, SCI_SETELEMENTCOLOUR, SC_ELEMENT_SELECTION_BACK, FNTHEMEHEXTOSCICOLOR(t.SELECTIONBG) | opaque);
    FNSCI(w, SCI_SETELEMENTCOLOUR, SC_ELEMENT_SELECTION_INACTIVE_BACK, FNTHEMEHEXTOSCICOLOR(t.SELECTIONBG) | opaque);

    FNSCI(w, SCI_SETTABWIDTH, G_TIDE.TABWIDTH);
    FNSCI(w, SCI_SETINDENT, G_TIDE.TABWIDTH);
    FNSCI(w, SCI_SETUSETABS, !G_TIDE.USESPACESFORTABS);
    // Keeps about five lines visible above and below the caret when the view scrolls to it.
    FNSCI(w, SCI_SETYCARETPOLICY, CARET_SLOP | CARET_EVEN, 5);
    int h = G_TIDE.LINESPACING < 0 ? 0 : (int)G_TIDE.LINESPACING;
    // Splits the extra spacing around the text: 3 gives 1 above and 2 below, so nothing is lost to
    // rounding.
    FNSCI(w, SCI_SETEXTRAASCENT, h / 2);
    FNSCI(w, SCI_SETEXTRADESCENT, h - h / 2);

    apply_margins_and_markers(w);
    apply_annotation_and_calltip_styles(w, family, size);
    // A missing entry reads as 0, so a new widget gets a lexer; one already in this mode keeps its
    // own.
    bool relex = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "active_lexer_mode")) != mode + 1;
    if (relex) install_lexer(w, mode);
    // Follows install_lexer because properties go to the lexer in place, and a new one starts with
    // its own defaults.
    apply_folding(w, mode);
    apply_indicators(w);
    apply_change_history(w);
    apply_syntax_styles(w, mode);

    FNSCI(w, SCI_SETRECTANGULARSELECTIONMODIFIER, SCMOD_CTRL);
    // Separate multiple selections are off, but typing in a rectangular one still reaches every
    // line of it.
    FNSCI(w, SCI_SETMULTIPLESELECTION, 0);
    FNSCI(w, SCI_SETADDITIONALSELECTIONTYPING, 1);
    FNSCI(w, SCI_SETMULTIPASTE, SC_MULTIPASTE_EACH);
    // Lets a rectangular selection reach past the ends of short lines, while the normal caret
    // stays within the text.
    FNSCI(w, SCI_SETVIRTUALSPACEOPTIONS, SCVS_RECTANGULARSELECTION);
    FNSCI(w, SCI_USEPOPUP, SC_POPUP_NEVER);
    // Styling follows the view only: styling the rest in idle time re-lexed everything below each edit,
    // at every key. Whoever reads styles or fold levels beyond the view styles them first
    // (SUBEDITORENSURESTYLEDTO, the fold-all commands). Another lexer's document is styled again from
    // the top as far as it is shown: the whole of a large one took a good part of a second. Keyword
    // and property changes mark what they change themselves.
    FNSCI(w, SCI_SETIDLESTYLING, SC_IDLESTYLING_NONE);
    // The lines on screen keep their layouts between frames: a key or a new tab's second frame
    // measures again only the lines that changed.
    FNSCI(w, SCI_SETLAYOUTCACHE, SC_CACHE_PAGE);
    // GTK draws each frame into a buffer of its own: a second one in Scintilla only copied every painted line.
    FNSCI(w, SCI_SETBUFFEREDDRAW, 0);
    // Clearing the old styles in install_lexer moved the styled end to the end of the text; back
    // at 0, the new lexer runs when the view is drawn.
    if (relex && !first) FNSCI(w, SCI_STARTSTYLING, 0, 0);
}

static void reapply_notebook(GtkWidget* nb) {
    for (int i = 0, n = page_count(nb); i < n; ++i) {
        GtkWidget* page = nth_page(nb, i);
        TEDITORTAB* tab = FNGETTABFROMWIDGET(page);
        if (!tab || !tab->SCIWIDGET) continue;
        // Reads as "no lexer yet", so the lexer is set up anew with the current word lists even in
        // an unchanged mode, and without the clearing pass over the document.
        g_object_set_data(G_OBJECT(tab->SCIWIDGET), "active_lexer_mode", GINT_TO_POINTER(0));
        SUBAPPLYEDITORPREFERENCES(tab->SCIWIDGET);
    }
}

void SUBAPPLYALLEDITORSPREFERENCES() {
    reapply_notebook(G_TIDE.NOTEBOOK);
    reapply_notebook(G_TIDE.NOTEBOOK2);
    // The clone view is no tab and needs its own turn.
    if (FNISSCINTILLAWIDGET(G_TIDE.CLONESCI)) {
        g_object_set_data(G_OBJECT(G_TIDE.CLONESCI), "active_lexer_mode", GINT_TO_POINTER(0));
        SUBAPPLYEDITORPREFERENCES(G_TIDE.CLONESCI);
    }
}

// Styles at least up to pos, or the whole text if pos is negative.
void SUBEDITORENSURESTYLEDTO(GtkWidget* w, intptr_t pos) {
    if (!FNISSCINTILLAWIDGET(w)) return;
    sptr_t end = pos < 0 ? FNSCI(w, SCI_GETTEXTLENGTH) : pos;
    sptr_t styled = FNSCI(w, SCI_GETENDSTYLED);
    // Usually true for text on screen, which makes frequent calls cheap.
    if (styled >= end) return;
    // SCI_COLOURISE would also repaint the whole view, at every key that asks for the typed character's
    // style. Asking for a line's last fold child styles through the start of the line after the next one
    // and repaints only what the lexer changed; a level no line is below stops it at the first line
    // that is not blank.
    sptr_t line = FNSCI(w, SCI_LINEFROMPOSITION, (uptr_t)end);
    sptr_t parent = end == FNSCI(w, SCI_POSITIONFROMLINE, (uptr_t)line) ? line - 2 : line - 1;
    FNSCI(w, SCI_GETLASTCHILD, (uptr_t)parent, SC_FOLDLEVELNUMBERMASK);
}

// The numbers are the view commands SUBEDITORAPPLYVIEWCOMMAND passes on. Only 409 to 411 use the
// value.
void SUBAPPLYVIEWSETTINGTOSCI(GtkWidget* w, int command, intptr_t value) {
    if (!FNISSCINTILLAWIDGET(w)) return;
    switch (command) {
        case 406: FNSCI(w, SCI_ZOOMIN); break;
        case 407: FNSCI(w, SCI_ZOOMOUT); break;
        case 408: FNSCI(w, SCI_SETZOOM, 0); break;
        case 409: FNSCI(w, SCI_SETWRAPMODE, value); break;
        case 410: FNSCI(w, SCI_SETVIEWWS, value); break;
        case 411: FNSCI(w, SCI_SETVIEWEOL, value); break;
        case 412:
        case 413:
            // With folding off the fold margin is hidden, so lines folded here could not be opened
            // there.
            if (!G_TIDE.ENABLECODEFOLDING) break;
            // Fold points below the view are known only once styled, and the lexer's levels are exact
            // only when styled from the top: a styling resumed after the view can leave some off by one.
            FNSCI(w, SCI_COLOURISE, 0, -1);
            FNSCI(w, SCI_FOLDALL, command == 412 ? SC_FOLDACTION_CONTRACT : SC_FOLDACTION_EXPAND);
            break;
        default: break;
    }
}

// The new value is worked out once, from the target view, and given to both panes. Toggling each
// by itself would keep them different if they differed before.
void SUBEDITORAPPLYVIEWCOMMAND(int command) {
    GtkWidget* target = FNGETTARGETSCINTILLAFORVIEW();
    if (!target) return;
    intptr_t value = 0;
    if (command == 409) value = FNSCI(target, SCI_GETWRAPMODE) == SC_WRAP_NONE ? SC_WRAP_WORD : SC_WRAP_NONE;
    if (command == 410) value = FNSCI(target, SCI_GETVIEWWS) == SCWS_INVISIBLE ? SCWS_VISIBLEALWAYS : SCWS_INVISIBLE;
    if (command == 411) value = FNSCI(target, SCI_GETVIEWEOL) ? 0 : 1;
    if (G_TIDE.SPLITMODE != 0) {
        SUBAPPLYVIEWSETTINGTOSCI(current_page(G_TIDE.NOTEBOOK), command, value);
        // The second pane is either another file's page or the clone view, depending on the kind
        // of split.
        SUBAPPLYVIEWSETTINGTOSCI(is_two_file_split() ? current_page(G_TIDE.NOTEBOOK2) : G_TIDE.CLONESCI, command,
                                 value);
    } else {
        SUBAPPLYVIEWSETTINGTOSCI(target, command, value);
    }
    // Last, because the menu's check marks are read back from the editor.
    SUBSYNCVIEWMENUCHECKSFROMACTIVEEDITOR();
}

void SUBSYNCVIEWMENUCHECKSFROMACTIVEEDITOR() {
    GtkWidget* target = FNGETTARGETSCINTILLAFORVIEW();
    // Without an editor, or with folding off, both fold commands are greyed out.
    bool folding = target && G_TIDE.ENABLECODEFOLDING;
    if (target)
        SUBMENUSYNCVIEWCHECKS(FNSCI(target, SCI_GETWRAPMODE) != SC_WRAP_NONE,
                              FNSCI(target, SCI_GETVIEWWS) != SCWS_INVISIBLE, FNSCI(target, SCI_GETVIEWEOL) != 0);
    else
        SUBMENUSYNCVIEWCHECKS(false, false, false);
    if (G_TIDE.MNUFOLDALL) gtk_widget_set_sensitive(G_TIDE.MNUFOLDALL, folding);
    if (G_TIDE.MNUUNFOLDALL) gtk_widget_set_sensitive(G_TIDE.MNUUNFOLDALL, folding);
}

// Idle callback for a new view. It releases one reference to the widget, so whoever queues it must
// hold one for it.
gboolean FNIDLEAPPLYDEFAULTWRAPTOSCI(gpointer data) {
    auto* w = static_cast<GtkWidget*>(data);
    GtkWidget* parent = gtk_widget_get_parent(w);
    // No parent means the view was taken out of its notebook before the callback ran; then only
    // the reference is released.
    if (parent) {
        // Set only when they differ: each setting redraws the whole view, of a large file too.
        sptr_t wrap = G_TIDE.DEFAULTWORDWRAP ? SC_WRAP_WORD : SC_WRAP_NONE;
        sptr_t ws = G_TIDE.DEFAULTSHOWWHITESPACE ? SCWS_VISIBLEALWAYS : SCWS_INVISIBLE;
        if (FNSCI(w, SCI_GETWRAPMODE) != wrap) FNSCI(w, SCI_SETWRAPMODE, wrap);
        if (FNSCI(w, SCI_GETVIEWWS) != ws) FNSCI(w, SCI_SETVIEWWS, ws);
        SUBSYNCVIEWMENUCHECKSFROMACTIVEEDITOR();
        // Focus goes to the view only if it is still the page shown, so a tab opened in the
        // background doesn't take it.
        if (GTK_IS_NOTEBOOK(parent) && current_page(parent) == w) focus_editor(w);
    }
    g_object_unref(w);
    // Runs once for each time it is queued.
    return G_SOURCE_REMOVE;
}
