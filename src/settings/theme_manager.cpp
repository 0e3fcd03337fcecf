/*
 * Keeps the list of colour themes in memory and converts themes to and from ini-style text, and
 * colours to and from hex. One key table drives both directions: the reader looks keys up in it
 * and the writer walks it in order. A reload puts the two built-in themes first and then adds
 * those found in the themes folder, while saving and deleting change the file first and the list
 * only after that succeeded. The folder is created on demand, and copying the default files into
 * it can be put off at reload and is finished by the next call that needs the folder.
 */
#include "settings/theme_manager.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "debugger/dbg_core.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

// Only the slots from 0 to G_ITHEMECOUNT - 1 are live; a slot past the count may still hold an old
// theme and must not be read.
TIDETHEME G_ATHEMES[THEME_CAPACITY];
intptr_t G_ITHEMECOUNT = 0;

// Assigning a fresh TIDETHEME first means a reused object keeps nothing of its former theme.
// SUBTHEMEREADFROMTEXT starts from these values too, so changing a colour here also changes every
// theme file that leaves out that key.
void SUBTHEMEINITDEFAULTLIGHT(TIDETHEME& t) {
    t = TIDETHEME();
    t.NAME = "Default Light";
    t.ISBUILTIN = true;
    t.HIGHLIGHTCARETLINE = true;
    t.CARETLINEALPHA = 45;
    t.EDITORFONT = "Monospace 11";
    t.SIDEBARFONT = "Sans 10";
    t.BOTTOMFONT = "Monospace 9";
    t.UIFONT = "Sans 10";
    t.EDITORFG = "#202020";
    t.EDITORBG = "#FFFFFF";
    t.BOTTOMFG = "#202020";
    t.BOTTOMBG = "#FFFFFF";
    t.SIDEBARFG = "#202020";
    t.SIDEBARBG = "#FFFFFF";
    t.LINENUMFG = "#606060";
    t.LINENUMBG = "#F0F0F0";
    t.FOLDMARGINFG = "#606060";
    t.FOLDMARGINBG = "#F4F4F4";
    t.MARKERBPENABLEDFG = "#FF0000";
    t.MARKERBPENABLEDBG = "#FF0000";
    t.MARKERBPDISABLEDFG = "#888888";
    t.MARKERBPDISABLEDBG = "#CCCCCC";
    t.MARKEREXECFG = "#008000";
    t.MARKEREXECBG = "#00FF00";
    t.MARKERBOOKMARKFG = "#0066CC";
    t.MARKERBOOKMARKBG = "#66B2FF";
    t.HISTORYMODIFIEDBG = "#F59E0B";
    t.HISTORYSAVEDBG = "#22C55E";
    t.HISTORYREVERTEDBG = "#3B82F6";
    t.SELECTIONFG = "#FFFFFF";
    t.SELECTIONBG = "#3399FF";
    t.SELMATCHBG = "#FFD54F";
    t.SELMATCHALPHA = 95;
    t.BLOCKMATCHBG = "#93C5FD";
    t.BLOCKMATCHALPHA = 90;
    t.CARETFG = "#000000";
    t.CARETLINEBG = "#FFF8DC";
    t.TABSAVEDFG = "#202020";
    t.TABMODIFIEDACTIVEFG = "#D32F2F";
    t.TABMODIFIEDINACTIVEFG = "#E65100";
    t.WINDOWFG = "#202020";
    t.WINDOWBG = "#F0F0F0";
    t.MENUFG = "#202020";
    t.MENUBG = "#F5F5F5";
    t.TOOLBARFG = "#202020";
    t.TOOLBARBG = "#EAEAEA";
    t.TABBARBG = "#E2E2E2";
    t.TABACTIVEBG = "#FFFFFF";
    t.UISELECTIONFG = "#FFFFFF";
    t.UISELECTIONBG = "#3399FF";
    t.FOCUSBORDERCOLOR = "#7FA8D4";
    t.STATUSBARFG = "#202020";
    t.STATUSBARBG = "#E8E8E8";
    t.SPLITTERBG = "#CCCCCC";
    t.SCROLLTRACKBG = "#F0F0F0";
    t.SCROLLTHUMBBG = "#BDBDBD";
    t.CALLTIPFG = "#202020";
    t.CALLTIPBG = "#FFFFE1";
    t.CALLTIPHIGHLIGHTFG = "#0000FF";
    t.ANNOTERRORFG = "#DC2626";
    t.ANNOTERRORBG = "#FEE2E2";
    t.ANNOTWARNFG = "#B45309";
    t.ANNOTWARNBG = "#FEF3C7";
    t.DIFFADDLINEBG = "#E6FFEC";
    t.DIFFADDWORDBG = "#ABF2BC";
    t.DIFFDELLINEBG = "#FFEBE9";
    t.DIFFDELWORDBG = "#FF8182";
    t.DIFFMODLINEBG = "#FFF8C5";
    t.DIFFMODWORDBG = "#F5D90A";
    t.DIFFPHANTOMBG = "#EAECEF";
    t.SYNCOMMENTFG = "#008000";
    t.SYNCOMMENTBG = "#FFFFFF";
    t.SYNCOMMENTBOLD = false;
    t.SYNCOMMENTITALIC = false;
    t.SYNNUMBERFG = "#800080";
    t.SYNNUMBERBG = "#FFFFFF";
    t.SYNNUMBERBOLD = false;
    t.SYNNUMBERITALIC = false;
    t.SYNOPERATORFG = "#000080";
    t.SYNOPERATORBG = "#FFFFFF";
    t.SYNOPERATORBOLD = false;
    t.SYNOPERATORITALIC = false;
    t.SYNIDENTIFIERFG = "#202020";
    t.SYNIDENTIFIERBG = "#FFFFFF";
    t.SYNIDENTIFIERBOLD = false;
    t.SYNIDENTIFIERITALIC = false;
    t.SYNKEYWORD1FG = "#0000FF";
    t.SYNKEYWORD1BG = "#FFFFFF";
    t.SYNKEYWORD1BOLD = true;
    t.SYNKEYWORD1ITALIC = false;
    t.SYNKEYWORD2FG = "#005A9E";
    t.SYNKEYWORD2BG = "#FFFFFF";
    t.SYNKEYWORD2BOLD = false;
    t.SYNKEYWORD2ITALIC = false;
    t.SYNKEYWORD3FG = "#804000";
    t.SYNKEYWORD3BG = "#FFFFFF";
    t.SYNKEYWORD3BOLD = false;
    t.SYNKEYWORD3ITALIC = false;
    t.SYNKEYWORD4FG = "#2B91AF";
    t.SYNKEYWORD4BG = "#FFFFFF";
    t.SYNKEYWORD4BOLD = false;
    t.SYNKEYWORD4ITALIC = false;
    t.SYNKEYWORD5FG = "#6F008A";
    t.SYNKEYWORD5BG = "#FFFFFF";
    t.SYNKEYWORD5BOLD = false;
    t.SYNKEYWORD5ITALIC = false;
    t.SYNKEYWORD6FG = "#555555";
    t.SYNKEYWORD6BG = "#FFFFFF";
    t.SYNKEYWORD6BOLD = false;
    t.SYNKEYWORD6ITALIC = false;
    t.SYNSTRINGFG = "#A31515";
    t.SYNSTRINGBG = "#FFFFFF";
    t.SYNSTRINGBOLD = false;
    t.SYNSTRINGITALIC = false;
    t.SYNBRACEMATCHFG = "#0000FF";
    t.SYNBRACEMATCHBG = "#D0E8FF";
    t.SYNBRACEMATCHBOLD = true;
    t.SYNBRACEMATCHITALIC = false;
    t.SYNBRACEBADFG = "#FF0000";
}

// Serves only as the second built-in theme. It is not a base for reading files, so a dark theme
// file that omits a key gets the light value for it.
void SUBTHEMEINITDEFAULTDARK(TIDETHEME& t) {
    t = TIDETHEME();
    t.NAME = "Default Dark";
    t.ISBUILTIN = true;
    t.HIGHLIGHTCARETLINE = true;
    t.CARETLINEALPHA = 60;
    t.EDITORFONT = "Monospace 11";
    t.SIDEBARFONT = "Sans 10";
    t.BOTTOMFONT = "Monospace 9";
    t.UIFONT = "Sans 10";
    t.EDITORFG = "#D4D4D4";
    t.EDITORBG = "#1E1E1E";
    t.BOTTOMFG = "#D4D4D4";
    t.BOTTOMBG = "#252526";
    t.SIDEBARFG = "#CCCCCC";
    t.SIDEBARBG = "#252526";
    t.LINENUMFG = "#858585";
    t.LINENUMBG = "#1E1E1E";
    t.FOLDMARGINFG = "#858585";
    t.FOLDMARGINBG = "#1E1E1E";
    t.MARKERBPENABLEDFG = "#E51400";
    t.MARKERBPENABLEDBG = "#E51400";
    t.MARKERBPDISABLEDFG = "#6E6E6E";
    t.MARKERBPDISABLEDBG = "#3C3C3C";
    t.MARKEREXECFG = "#89D185";
    t.MARKEREXECBG = "#2EA043";
    t.MARKERBOOKMARKFG = "#3794FF";
    t.MARKERBOOKMARKBG = "#264F78";
    t.HISTORYMODIFIEDBG = "#F59E0B";
    t.HISTORYSAVEDBG = "#22C55E";
    t.HISTORYREVERTEDBG = "#60A5FA";
    t.SELECTIONFG = "#FFFFFF";
    t.SELECTIONBG = "#264F78";
    t.SELMATCHBG = "#569CD6";
    t.SELMATCHALPHA = 90;
    t.BLOCKMATCHBG = "#3B82F6";
    t.BLOCKMATCHALPHA = 85;
    t.CARETFG = "#AEAFAD";
    t.CARETLINEBG = "#2A2D2E";
    t.TABSAVEDFG = "#CCCCCC";
    t.TABMODIFIEDACTIVEFG = "#FF6B6B";
    t.TABMODIFIEDINACTIVEFG = "#E5A93B";
    t.WINDOWFG = "#D4D4D4";
    t.WINDOWBG = "#2D2D30";
    t.MENUFG = "#CCCCCC";
    t.MENUBG = "#333337";
    t.TOOLBARFG = "#CCCCCC";
    t.TOOLBARBG = "#2D2D30";
    t.TABBARBG = "#252526";
    t.TABACTIVEBG = "#1E1E1E";
    t.UISELECTIONFG = "#FFFFFF";
    t.UISELECTIONBG = "#094771";
    t.FOCUSBORDERCOLOR = "#4B6E94";
    t.STATUSBARFG = "#CCCCCC";
    t.STATUSBARBG = "#252526";
    t.SPLITTERBG = "#3E3E42";
    t.SCROLLTRACKBG = "#1E1E1E";
    t.SCROLLTHUMBBG = "#424242";
    t.CALLTIPFG = "#D4D4D4";
    t.CALLTIPBG = "#252526";
    t.CALLTIPHIGHLIGHTFG = "#4FC1FF";
    t.ANNOTERRORFG = "#F87171";
    t.ANNOTERRORBG = "#3B1818";
    t.ANNOTWARNFG = "#FBBF24";
    t.ANNOTWARNBG = "#382A12";
    t.DIFFADDLINEBG = "#1B3A26";
    t.DIFFADDWORDBG = "#2EA043";
    t.DIFFDELLINEBG = "#3D1E20";
    t.DIFFDELWORDBG = "#DA3633";
    t.DIFFMODLINEBG = "#3A3016";
    t.DIFFMODWORDBG = "#9E6A03";
    t.DIFFPHANTOMBG = "#2A2D32";
    t.SYNCOMMENTFG = "#6A9955";
    t.SYNCOMMENTBG = "#1E1E1E";
    t.SYNCOMMENTBOLD = false;
    t.SYNCOMMENTITALIC = false;
    t.SYNNUMBERFG = "#B5CEA8";
    t.SYNNUMBERBG = "#1E1E1E";
    t.SYNNUMBERBOLD = false;
    t.SYNNUMBERITALIC = false;
    t.SYNOPERATORFG = "#D4D4D4";
    t.SYNOPERATORBG = "#1E1E1E";
    t.SYNOPERATORBOLD = false;
    t.SYNOPERATORITALIC = false;
    t.SYNIDENTIFIERFG = "#9CDCFE";
    t.SYNIDENTIFIERBG = "#1E1E1E";
    t.SYNIDENTIFIERBOLD = false;
    t.SYNIDENTIFIERITALIC = false;
    t.SYNKEYWORD1FG = "#569CD6";
    t.SYNKEYWORD1BG = "#1E1E1E";
    t.SYNKEYWORD1BOLD = true;
    t.SYNKEYWORD1ITALIC = false;
    t.SYNKEYWORD2FG = "#DCDCAA";
    t.SYNKEYWORD2BG = "#1E1E1E";
    t.SYNKEYWORD2BOLD = false;
    t.SYNKEYWORD2ITALIC = false;
    t.SYNKEYWORD3FG = "#C586C0";
    t.SYNKEYWORD3BG = "#1E1E1E";
    t.SYNKEYWORD3BOLD = false;
    t.SYNKEYWORD3ITALIC = false;
    t.SYNKEYWORD4FG = "#4EC9B0";
    t.SYNKEYWORD4BG = "#1E1E1E";
    t.SYNKEYWORD4BOLD = false;
    t.SYNKEYWORD4ITALIC = false;
    t.SYNKEYWORD5FG = "#4FC1FF";
    t.SYNKEYWORD5BG = "#1E1E1E";
    t.SYNKEYWORD5BOLD = false;
    t.SYNKEYWORD5ITALIC = false;
    t.SYNKEYWORD6FG = "#CE9178";
    t.SYNKEYWORD6BG = "#1E1E1E";
    t.SYNKEYWORD6BOLD = false;
    t.SYNKEYWORD6ITALIC = false;
    t.SYNSTRINGFG = "#CE9178";
    t.SYNSTRINGBG = "#1E1E1E";
    t.SYNSTRINGBOLD = false;
    t.SYNSTRINGITALIC = false;
    t.SYNBRACEMATCHFG = "#FFFFFF";
    t.SYNBRACEMATCHBG = "#3A3D41";
    t.SYNBRACEMATCHBOLD = true;
    t.SYNBRACEMATCHITALIC = false;
    t.SYNBRACEBADFG = "#F44747";
}

// Gives -1 for a character that is no hex digit, which keeps it apart from the valid digit 0.
static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads at most two digits and stops at the first character that is not hex, keeping what it has
// so far: "F0" gives 240, "4G" gives 4 and "G4" gives 0. A text shorter than two characters gives
// 0.
intptr_t FNTHEMEPARSEHEXBYTE(const std::string& text) {
    if (text.size() < 2) return 0;
    intptr_t value = 0;
    for (int i = 0; i < 2; ++i) {
        int d = hex_digit(text[i]);
        if (d < 0) break;
        value = value * 16 + d;
    }
    return value;
}

// Packs the colour with red in the lowest byte, the reverse of the order in the text. "#3399FF"
// has the parts 51, 153 and 255, so the result is 51 + 153 * 256 + 255 * 65536 = 16750899, which
// is 0xFF9933.
intptr_t FNTHEMEHEXTOSCICOLOR(const std::string& text) {
    std::string t = FNTRIMBLANKS(text);
    if (!t.empty() && t[0] == '#') t.erase(0, 1);
    // The short form "#FFF" has too few digits and becomes 0, which is black; characters after the
    // sixth digit are ignored.
    if (t.size() < 6) return 0;
    intptr_t r = FNTHEMEPARSEHEXBYTE(t.substr(0, 2));
    intptr_t g = FNTHEMEPARSEHEXBYTE(t.substr(2, 2));
    intptr_t b = FNTHEMEPARSEHEXBYTE(t.substr(4, 2));
    return r + g * 256 + b * 65536;
}

// GDK reads hex colours only with a leading "#", so a bare "3399FF" gets one. The same step turns
// a colour name such as "red" into "#red", which does not parse and ends as black.
void SUBTHEMEHEXTOGDKRGBA(const std::string& text, GdkRGBA* rgba) {
    if (!rgba) return;
    std::string t = FNTRIMBLANKS(text);
    if (t.empty() || t[0] != '#') t.insert(0, "#");
    // A text that cannot be parsed becomes opaque black, so the caller has a defined colour in
    // every case and gets no sign of the failure.
    if (!gdk_rgba_parse(rgba, t.c_str())) {
        rgba->red = rgba->green = rgba->blue = 0.0;
        rgba->alpha = 1.0;
    }
}

// Maps a colour part from the range 0 to 1 onto 0 to 255. For 0.5 the product is 127.5, which
// rounds to the even neighbour 128.
static int component_to_byte(double c) {
    double v = std::nearbyint(c * 255.0);  // default rounding mode: half to even
    // Both limits have to come before the cast, since converting NaN or a double outside the int
    // range is undefined. The negated test is what catches NaN: every ordered comparison with it
    // is false, so "v < 0" would let it through.
    if (!(v >= 0)) v = 0;  // also NaN
    if (v > 255) v = 255;
    return static_cast<int>(v);
}

// Writes "#RRGGBB" in upper case and drops the alpha part; a null pointer gives "#000000". A red
// part of 0.2 becomes 51, whose high and low four bits are both 3, so it is written as "33".
std::string FNTHEMEGDKRGBATOHEX(const GdkRGBA* rgba) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "#";
    double comps[3] = {rgba ? rgba->red : 0, rgba ? rgba->green : 0, rgba ? rgba->blue : 0};
    for (double c : comps) {
        int v = component_to_byte(c);
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}


// ---------------------------------------------------------------- theme file keys

namespace {

// The kind decides how a value is parsed and what an empty value does.
enum class ThemeKind { Name, Font, Flag, Alpha, Colour };
// The group only decides under which section heading a key is written; reading ignores it.
enum class ThemeGroup { General, UI, Syntax };

// One row links a key in the file to a member of TIDETHEME. Exactly one of the three member
// pointers is set and it has to fit the kind, because the reader picks the pointer by kind while
// the writer takes the one that is not null.
struct ThemeKey {
    // This spelling goes into written files; lookups use its lower-case form.
    const char* key;
    ThemeKind kind;
    ThemeGroup group;
    std::string TIDETHEME::*text;
    bool TIDETHEME::*flag;
    int32_t TIDETHEME::*number;
};

// These macros pair each kind with the right member pointer, so a table row cannot set the wrong
// one by hand.
#define TK_TEXT(k, kind, group, field) {k, ThemeKind::kind, ThemeGroup::group, &TIDETHEME::field, nullptr, nullptr}
#define TK_COLOUR(group, k, field) TK_TEXT(k, Colour, group, field)
#define TK_FLAG(group, k, field) {k, ThemeKind::Flag, ThemeGroup::group, nullptr, &TIDETHEME::field, nullptr}
#define TK_ALPHA(group, k, field) {k, ThemeKind::Alpha, ThemeGroup::group, nullptr, nullptr, &TIDETHEME::field}
// Expands to the four rows of a syntax style through string joining and token pasting:
// TK_STYLE("Comment", COMMENT) links "SynCommentFg" to SYNCOMMENTFG and goes on likewise for Bg,
// Bold and Italic. The members must therefore follow that naming pattern.
#define TK_STYLE(name, FIELD)                                                                  \
    TK_COLOUR(Syntax, "Syn" name "Fg", SYN##FIELD##FG), TK_COLOUR(Syntax, "Syn" name "Bg", SYN##FIELD##BG), \
        TK_FLAG(Syntax, "Syn" name "Bold", SYN##FIELD##BOLD), TK_FLAG(Syntax, "Syn" name "Italic", SYN##FIELD##ITALIC)

// Every key in written order; the reader accepts the same keys in any case and section.
const ThemeKey THEME_KEYS[] = {
    TK_TEXT("Name", Name, General, NAME),
    TK_FLAG(General, "HighlightCaretLine", HIGHLIGHTCARETLINE),
    TK_ALPHA(General, "CaretLineAlpha", CARETLINEALPHA),
    TK_TEXT("EditorFont", Font, General, EDITORFONT),
    TK_TEXT("SidebarFont", Font, General, SIDEBARFONT),
    TK_TEXT("BottomFont", Font, General, BOTTOMFONT),
    TK_TEXT("UiFont", Font, General, UIFONT),
    TK_COLOUR(UI, "EditorFg", EDITORFG),
    TK_COLOUR(UI, "EditorBg", EDITORBG),
    TK_COLOUR(UI, "BottomFg", BOTTOMFG),
    TK_COLOUR(UI, "BottomBg", BOTTOMBG),
    TK_COLOUR(UI, "SidebarFg", SIDEBARFG),
    TK_COLOUR(UI, "SidebarBg", SIDEBARBG),
    TK_COLOUR(UI, "LineNumFg", LINENUMFG),
    TK_COLOUR(UI, "LineNumBg", LINENUMBG),
    TK_COLOUR(UI, "FoldMarginFg", FOLDMARGINFG),
    TK_COLOUR(UI, "FoldMarginBg", FOLDMARGINBG),
    TK_COLOUR(UI, "MarkerBpEnabledFg", MARKERBPENABLEDFG),
    TK_COLOUR(UI, "MarkerBpEnabledBg", MARKERBPENABLEDBG),
    TK_COLOUR(UI, "MarkerBpDisabledFg", MARKERBPDISABLEDFG),
    TK_COLOUR(UI, "MarkerBpDisabledBg", MARKERBPDISABLEDBG),
    TK_COLOUR(UI, "MarkerExecFg", MARKEREXECFG),
    TK_COLOUR(UI, "MarkerExecBg", MARKEREXECBG),
    TK_COLOUR(UI, "MarkerBookmarkFg", MARKERBOOKMARKFG),
    TK_COLOUR(UI, "MarkerBookmarkBg", MARKERBOOKMARKBG),
    TK_COLOUR(UI, "HistoryModifiedBg", HISTORYMODIFIEDBG),
    TK_COLOUR(UI, "HistorySavedBg", HISTORYSAVEDBG),
    TK_COLOUR(UI, "HistoryRevertedBg", HISTORYREVERTEDBG),
    TK_COLOUR(UI, "SelectionFg", SELECTIONFG),
    TK_COLOUR(UI, "SelectionBg", SELECTIONBG),
    TK_COLOUR(UI, "SelMatchBg", SELMATCHBG),
    TK_ALPHA(UI, "SelMatchAlpha", SELMATCHALPHA),
    TK_COLOUR(UI, "BlockMatchBg", BLOCKMATCHBG),
    TK_ALPHA(UI, "BlockMatchAlpha", BLOCKMATCHALPHA),
    TK_COLOUR(UI, "CaretFg", CARETFG),
    TK_COLOUR(UI, "CaretLineBg", CARETLINEBG),
    TK_COLOUR(UI, "TabSavedFg", TABSAVEDFG),
    TK_COLOUR(UI, "TabModifiedActiveFg", TABMODIFIEDACTIVEFG),
    TK_COLOUR(UI, "TabModifiedInactiveFg", TABMODIFIEDINACTIVEFG),
    TK_COLOUR(UI, "WindowFg", WINDOWFG),
    TK_COLOUR(UI, "WindowBg", WINDOWBG),
    TK_COLOUR(UI, "MenuFg", MENUFG),
    TK_COLOUR(UI, "MenuBg", MENUBG),
    TK_COLOUR(UI, "ToolbarFg", TOOLBARFG),
    TK_COLOUR(UI, "ToolbarBg", TOOLBARBG),
    TK_COLOUR(UI, "TabBarBg", TABBARBG),
    TK_COLOUR(UI, "TabActiveBg", TABACTIVEBG),
    TK_COLOUR(UI, "UiSelectionFg", UISELECTIONFG),
    TK_COLOUR(UI, "UiSelectionBg", UISELECTIONBG),
    TK_COLOUR(UI, "FocusBorderColor", FOCUSBORDERCOLOR),
    TK_COLOUR(UI, "StatusBarFg", STATUSBARFG),
    TK_COLOUR(UI, "StatusBarBg", STATUSBARBG),
    TK_COLOUR(UI, "SplitterBg", SPLITTERBG),
    TK_COLOUR(UI, "ScrollTrackBg", SCROLLTRACKBG),
    TK_COLOUR(UI, "ScrollThumbBg", SCROLLTHUMBBG),
    TK_COLOUR(UI, "CallTipFg", CALLTIPFG),
    TK_COLOUR(UI, "CallTipBg", CALLTIPBG),
    TK_COLOUR(UI, "CallTipHighlightFg", CALLTIPHIGHLIGHTFG),
    TK_COLOUR(UI, "AnnotErrorFg", ANNOTERRORFG),
    TK_COLOUR(UI, "AnnotErrorBg", ANNOTERRORBG),
    TK_COLOUR(UI, "AnnotWarnFg", ANNOTWARNFG),
    TK_COLOUR(UI, "AnnotWarnBg", ANNOTWARNBG),
    TK_COLOUR(UI, "DiffAddLineBg", DIFFADDLINEBG),
    TK_COLOUR(UI, "DiffAddWordBg", DIFFADDWORDBG),
    TK_COLOUR(UI, "DiffDelLineBg", DIFFDELLINEBG),
    TK_COLOUR(UI, "DiffDelWordBg", DIFFDELWORDBG),
    TK_COLOUR(UI, "DiffModLineBg", DIFFMODLINEBG),
    TK_COLOUR(UI, "DiffModWordBg", DIFFMODWORDBG),
    TK_COLOUR(UI, "DiffPhantomBg", DIFFPHANTOMBG),
    TK_STYLE("Comment", COMMENT),
    TK_STYLE("Number", NUMBER),
    TK_STYLE("Operator", OPERATOR),
    TK_STYLE("Identifier", IDENTIFIER),
    TK_STYLE("Keyword1", KEYWORD1),
    TK_STYLE("Keyword2", KEYWORD2),
    TK_STYLE("Keyword3", KEYWORD3),
    TK_STYLE("Keyword4", KEYWORD4),
    TK_STYLE("Keyword5", KEYWORD5),
    TK_STYLE("Keyword6", KEYWORD6),
    TK_STYLE("String", STRING),
    TK_STYLE("BraceMatch", BRACEMATCH),
    TK_COLOUR(Syntax, "SynBraceBadFg", SYNBRACEBADFG),
};

#undef TK_TEXT
#undef TK_COLOUR
#undef TK_FLAG
#undef TK_ALPHA
#undef TK_STYLE

// Expects a key that is already in lower case, as FNINISPLITENTRY delivers it. An unknown key
// gives null, and the reader then skips the line.
const ThemeKey* find_theme_key(const std::string& lower_key) {
    // Built once, on the first lookup. The stored pointers stay valid because they point into the
    // constant table, which lives as long as the program.
    static const std::unordered_map<std::string, const ThemeKey*> by_name = [] {
        std::unordered_map<std::string, const ThemeKey*> m;
        for (const auto& k : THEME_KEYS) m[FNASCIILOWER(k.key)] = &k;
        // The alias exists only for reading. Saving walks THEME_KEYS, so a file with the old
        // spelling is written back with "LineNumBg".
        m["linemumbg"] = m["linenumbg"];  // an old spelling that files may still carry
        return m;
    }();
    auto it = by_name.find(lower_key);
    return it == by_name.end() ? nullptr : it->second;
}

// The number reader returns intptr_t, which can be wider than the member. Values outside the range
// stop at its ends instead of wrapping: 5000000000 becomes 2147483647. This does not limit an
// alpha value to 0 to 255.
int32_t clamp_int32(intptr_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int32_t)v;
}

// An empty value means different things by kind. "EditorFont=" leaves the font already in the
// theme, while "EditorBg=" replaces the colour with an empty text.
void apply_theme_key(const ThemeKey& k, const std::string& value, TIDETHEME& t) {
    switch (k.kind) {
    case ThemeKind::Name:
    case ThemeKind::Font:
        if (!value.empty()) t.*k.text = value;
        break;
    // The colour text is stored as it stands, without a check; unreadable texts are dealt with
    // when the colour is converted.
    case ThemeKind::Colour: t.*k.text = value; break;
    case ThemeKind::Flag: t.*k.flag = FNINIREADFLAG(value); break;
    // Hex is allowed here, so "&H2D" is read as 45.
    case ThemeKind::Alpha: t.*k.number = clamp_int32(FNINIREADNUMBER(value, true)); break;
    }
}

// Compares the texts, not the colours: "#3399ff " equals "#3399FF", but "3399FF" without the "#"
// counts as different.
bool same_colour_text(const std::string& a, const std::string& b) {
    return FNASCIIEQUALNOCASE(FNTRIMBLANKS(a), FNTRIMBLANKS(b));
}

// Files without the interface selection colours take the editor's, unless that would make a
// selected menu item vanish into its background.
void apply_selection_rule(TIDETHEME& t, bool saw_ui_sel_fg, bool saw_ui_sel_bg) {
    // When the file sets UiSelectionBg, nothing is derived, not even a missing foreground. In the
    // other two cases the Default Light pair stays: a file with only SelectionBg=#F5F5F5 matches
    // the default menu background, so the interface selection remains #3399FF.
    if (saw_ui_sel_bg || same_colour_text(t.SELECTIONBG, t.MENUBG) || same_colour_text(t.SELECTIONBG, t.WINDOWBG))
        return;
    t.UISELECTIONBG = t.SELECTIONBG;
    // The foreground follows only when the background was taken over as well, which keeps the two
    // as a pair; one named in the file is kept.
    if (!saw_ui_sel_fg) t.UISELECTIONFG = t.SELECTIONFG;
}

// Cuts at the last dot only, so "my.dark.ini" becomes "my.dark". A dot in first place does not
// count as the start of an extension, so the result is not emptied by it.
std::string name_from_file_name(const std::string& path) {
    std::string name = FNEXTRACTFILENAME(path);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace

// The steps build on each other: defaults, then the name from the file, then the keys in file
// order, so that a repeated key ends with its last value. A malformed or unknown line is skipped
// and does not stop the read.
void SUBTHEMEREADFROMTEXT(const std::string& text, const std::string& file_name, TIDETHEME& t) {
    SUBTHEMEINITDEFAULTLIGHT(t);
    // The defaults mark the theme as built in. Without this reset, FNTHEMESAVETOFILE and
    // FNTHEMEDELETEBYNAME would refuse a theme read from a file.
    t.ISBUILTIN = false;
    // Has to be set before the keys are read, so that a Name key can replace it; an empty "Name="
    // leaves it in place.
    t.NAME = FNINITEXTTOUTF8(name_from_file_name(file_name));
    bool saw_fg = false, saw_bg = false;
    for (const auto& raw : FNINISPLITLINES(FNINITEXTTOUTF8(text))) {
        std::string line = FNTRIMWHITE(raw);
        // Section headings are passed over like comments, since each key is unique across the
        // whole table. The "#" test looks only at the start of the line and so does not touch
        // colour values.
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
        std::string key, value;
        if (!FNINISPLITENTRY(line, key, value)) continue;
        const ThemeKey* k = find_theme_key(key);
        if (!k) continue;
        apply_theme_key(*k, value, t);
        // Records that the key was present, whatever its value, so an empty "UiSelectionBg=" also
        // turns the derivation off.
        saw_fg = saw_fg || key == "uiselectionfg";
        saw_bg = saw_bg || key == "uiselectionbg";
    }
    // Runs after the loop because it compares the final selection, menu and window colours, which
    // may come in any order in the file.
    apply_selection_rule(t, saw_fg, saw_bg);
}

// Fails only when the file cannot be read, and then leaves theme untouched. Any readable file
// yields a complete theme, even one without a single known key.
bool FNTHEMELOADFROMFILE(const std::string& path, TIDETHEME& theme) {
    std::string text;
    if (!FNIDEREADFILE(path, text)) return false;
    SUBTHEMEREADFROMTEXT(text, FNDBGOSTOUTF8STRING(FNEXTRACTFILENAME(path)), theme);
    return true;
}

// Writes every key of the table, including those that still have default values, so a saved theme
// no longer depends on the defaults.
std::string FNTHEMEFORMATFILETEXT(const TIDETHEME& t) {
    std::string out = "[General]\n";
    ThemeGroup group = ThemeGroup::General;
    for (const auto& k : THEME_KEYS) {
        // A heading is written whenever the group changes, so the rows of a group must stay
        // together in the table and the General rows must come first; a stray row would start a
        // section a second time.
        if (k.group != group) {
            group = k.group;
            out += group == ThemeGroup::UI ? "\n[UI]\n" : "\n[Syntax]\n";
        }
        out += k.key;
        out += '=';
        if (k.text) out += t.*k.text;
        else if (k.flag) out += t.*k.flag ? "1" : "0";
        else out += std::to_string(t.*k.number);
        out += '\n';
    }
    return out;
}

// ---------------------------------------------------------------- themes folder and catalog

// The ".ini" files of a folder in listing order, hidden names left out; names as the system gives them.
static std::vector<std::string> list_ini_files(const std::string& dir) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, the same as a folder without theme
    // files.
    GDir* d = g_dir_open(FNUTF8TOOSPATH(dir).c_str(), 0, nullptr);
    if (!d) return names;
    while (const gchar* raw = g_dir_read_name(d)) {
        // Copied because the returned text belongs to GLib and may be overwritten by the next
        // read.
        std::string name = raw;
        // The length test has to come before the comparison, since size() - 4 would wrap around
        // for a shorter name. The ending is matched with case, so "Dark.INI" is left out.
        if (name.empty() || name[0] == '.' || name.size() < 4 || name.compare(name.size() - 4, 4, ".ini") != 0)
            continue;
        if (FNFSFILEEXISTS(dir + "/" + name)) names.push_back(name);
    }
    g_dir_close(d);
    return names;
}

// The source of the default copies, beside the executable. A reload also reads it directly while
// the copying is still pending.
static std::string program_themes_dir() { return FNNORMALIZESLASHES(FNGETEXEDIR()) + "/themes"; }

// Adds only what is missing in dir, so running it again does not overwrite a theme file that the
// user has changed.
static void seed_themes_dir(const std::string& dir) {
    std::string source = program_themes_dir();
    if (!g_file_test(FNUTF8TOOSPATH(source).c_str(), G_FILE_TEST_IS_DIR)) return;
    for (const auto& name : list_ini_files(source)) {
        std::string target = dir + "/" + name;
        if (g_file_test(FNUTF8TOOSPATH(target).c_str(), G_FILE_TEST_EXISTS)) continue;
        std::string bytes;
        // A source file that cannot be read is passed over and the remaining ones are still
        // copied.
        if (FNIDEREADFILE(source + "/" + name, bytes)) FNFSWRITEFILEORLOG(target, bytes);
    }
}

static bool is_folder(const std::string& dir) { return g_file_test(FNUTF8TOOSPATH(dir).c_str(), G_FILE_TEST_IS_DIR); }

// Only forms the path; ensure_themes_dir is what creates the folder.
static std::string themes_dir_path() { return FNTHEMEGETBASECONFIGDIR() + "/themes"; }

// A folder made by the start-up catalog load whose default copies are still to be written.
static std::string s_seed_pending;

// seed_now false leaves the copies of a folder it creates for later (SUBTHEMESEEDPENDINGFOLDER); the
// next call of any kind writes them first.
static std::string ensure_themes_dir(bool seed_now) {
    std::string dir = themes_dir_path();
    // A folder that already exists is seeded only if its copies were put off earlier in this run.
    // A default theme that the user deleted therefore does not return at the next start.
    if (is_folder(dir)) {
        if (s_seed_pending == dir) seed_themes_dir(dir);
        // Cleared after the copying, so that it happens once; a pending path that differs from the
        // current folder is dropped too.
        s_seed_pending.clear();
        return dir;
    }
    // The result is not looked at, because the folder check below decides whether the creation
    // worked.
    g_mkdir_with_parents(FNUTF8TOOSPATH(dir).c_str(), 0755);
    // Seeding a folder that is not there would fail once for every default theme.
    if (!is_folder(dir)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_THEMES_DIR_FAILED", "Could not create the themes folder: %1", dir));
        // The path is returned even so, and listing it then simply finds no files.
        return dir;
    }
    if (seed_now)
        seed_themes_dir(dir);
    else
        s_seed_pending = dir;
    return dir;
}

// More than a getter: it creates the folder if needed and writes any default copies that are still
// due.
std::string FNTHEMEGETTHEMESDIR() { return ensure_themes_dir(true); }

// The copying itself happens in the branch of ensure_themes_dir for an existing folder.
void SUBTHEMESEEDPENDINGFOLDER() {
    if (!s_seed_pending.empty()) FNTHEMEGETTHEMESDIR();
}

// The path follows from the theme's name alone, as TIDETHEME holds no record of the file it was
// read from.
std::string FNTHEMEFILEPATH(const TIDETHEME& theme) {
    return themes_dir_path() + "/" + FNTHEMESANITIZEFILENAME(theme) + ".ini";
}

// Replaces each character that has a special meaning in paths or is barred from file names on
// Windows, so "My/Theme: 2" becomes "My_Theme_ 2". An empty name still needs a file, hence the
// fixed fallback. The zero test is needed because strchr also finds the terminating null.
std::string FNTHEMESANITIZEFILENAME(const TIDETHEME& theme) {
    std::string out = theme.NAME;
    for (char& c : out)
        if (strchr("/\\:*?\"<>|", c) && c != 0) c = '_';
    return out.empty() ? "custom_theme" : out;
}

// Rebuilds the list from scratch, so themes held only in memory are lost and indexes handed out
// earlier may point to other themes.
void SUBTHEMERELOADCATALOG() {
    G_ITHEMECOUNT = 0;
    SUBTHEMEINITDEFAULTLIGHT(G_ATHEMES[0]);
    SUBTHEMEINITDEFAULTDARK(G_ATHEMES[1]);
    // The count must include the built-in themes before the files are read, because the name
    // search below covers live slots only.
    G_ITHEMECOUNT = 2;
    // A folder that is still to be seeded is read from the program's themes, the bytes its copies get.
    std::string dir = ensure_themes_dir(false);
    if (s_seed_pending == dir) dir = program_themes_dir();
    for (const auto& name : list_ini_files(dir)) {
        // With two slots taken by the built-in themes, at most 62 themes from files fit.
        if (G_ITHEMECOUNT >= THEME_CAPACITY) break;
        TIDETHEME t;
        if (!FNTHEMELOADFROMFILE(dir + "/" + name, t)) continue;
        // The first theme of a name wins, so a file cannot shadow a built-in theme, and of two
        // files with the same name the one listed first is kept.
        if (FNTHEMEFINDINDEXBYNAME(t) < 0) G_ATHEMES[G_ITHEMECOUNT++] = t;
    }
}

intptr_t FNTHEMEGETCOUNT() { return G_ITHEMECOUNT; }

// Hands out a copy, so changing it does not affect the catalog; with an index out of range, theme
// stays as it was.
bool FNTHEMEGETBYINDEX(intptr_t index, TIDETHEME& theme) {
    if (index < 0 || index >= G_ITHEMECOUNT) return false;
    theme = G_ATHEMES[index];
    return true;
}

// Looks only at NAME and ignores case and outer blanks. After a reload, " default dark " finds
// index 1.
intptr_t FNTHEMEFINDINDEXBYNAME(const TIDETHEME& theme) {
    std::string wanted = FNASCIILOWER(FNTRIMBLANKS(theme.NAME));
    for (intptr_t i = 0; i < G_ITHEMECOUNT; ++i)
        if (FNASCIILOWER(FNTRIMBLANKS(G_ATHEMES[i].NAME)) == wanted) return i;
    return -1;
}

// The file is written before the catalog changes, so a failed write leaves the list in memory as
// it was.
bool FNTHEMESAVETOFILE(const TIDETHEME& theme) {
    if (theme.ISBUILTIN) return false;
    // Called for its effect: the next line only forms a path, and the write needs the folder to be
    // there.
    FNTHEMEGETTHEMESDIR();
    std::string path = FNTHEMEFILEPATH(theme);
    if (!FNFSWRITEFILEATOMIC(path, FNTHEMEFORMATFILETEXT(theme))) return false;
    intptr_t found = FNTHEMEFINDINDEXBYNAME(theme);
    if (found >= 0) {
        // The same theme under another spelling of its name: its old file would bring the old
        // spelling back at the next start and outlive a deletion.
        std::string old_path = FNTHEMEFILEPATH(G_ATHEMES[found]);
        // The path comparison protects the file just written, since two spellings can lead to the
        // same path. Renaming "My Theme" to "MY THEME" removes the old file only where the two
        // paths count as different.
        if (!G_ATHEMES[found].ISBUILTIN && !FNPATHSEQUAL(old_path, path) && FNFSFILEEXISTS(old_path))
            FNFSREMOVEFILE(old_path);
        // Replacing the entry in its slot keeps its index and those of the others.
        G_ATHEMES[found] = theme;
    } else if (G_ITHEMECOUNT < THEME_CAPACITY) {
        G_ATHEMES[G_ITHEMECOUNT++] = theme;
    }
    return true;
}

// The argument serves only to find the entry by name. Built-in and unknown themes are refused.
bool FNTHEMEDELETEBYNAME(const TIDETHEME& theme) {
    intptr_t found = FNTHEMEFINDINDEXBYNAME(theme);
    if (found < 0 || G_ATHEMES[found].ISBUILTIN) return false;
    // Must come before the file check. A default theme whose copy is still pending has no file
    // yet, so there would be nothing to remove, and the later copying would bring it back.
    FNTHEMEGETTHEMESDIR();
    // Uses the name as the catalog spells it, because the caller's spelling may differ in case and
    // so lead to another file.
    std::string path = FNTHEMEFILEPATH(G_ATHEMES[found]);
    // A file left behind would bring the theme back at the next start.
    if (FNFSFILEEXISTS(path) && !FNFSREMOVEFILE(path)) return false;
    // Closes the gap and keeps the order. With five themes and index 2 deleted, 3 moves to 2 and 4
    // to 3, and the count drops to 4; indexes above the deleted one are therefore out of date for
    // callers that kept them.
    for (intptr_t i = found; i + 1 < G_ITHEMECOUNT; ++i) G_ATHEMES[i] = G_ATHEMES[i + 1];
    --G_ITHEMECOUNT;
    return true;
}
