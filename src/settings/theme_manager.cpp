#include "settings/theme_manager.h"

#include <cmath>
#include <cstdlib>

#include "shell/zunvar.h"

TIDETHEME G_ATHEMES[THEME_CAPACITY];
intptr_t G_ITHEMECOUNT = 0;
bool G_BIDEPREFSREADBLOCKED = false;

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
    t.SYNBRACEBADFG = "#FF0000";
}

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
    t.SYNBRACEBADFG = "#F44747";
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

static std::string trim_blanks(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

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

intptr_t FNTHEMEHEXTOSCICOLOR(const std::string& text) {
    std::string t = trim_blanks(text);
    if (!t.empty() && t[0] == '#') t.erase(0, 1);
    if (t.size() < 6) return 0;
    intptr_t r = FNTHEMEPARSEHEXBYTE(t.substr(0, 2));
    intptr_t g = FNTHEMEPARSEHEXBYTE(t.substr(2, 2));
    intptr_t b = FNTHEMEPARSEHEXBYTE(t.substr(4, 2));
    return r + g * 256 + b * 65536;
}

void SUBTHEMEHEXTOGDKRGBA(const std::string& text, GdkRGBA* rgba) {
    if (!rgba) return;
    std::string t = trim_blanks(text);
    if (t.empty() || t[0] != '#') t.insert(0, "#");
    if (!gdk_rgba_parse(rgba, t.c_str())) {
        rgba->red = rgba->green = rgba->blue = 0.0;
        rgba->alpha = 1.0;
    }
}

static int component_to_byte(double c) {
    double v = std::nearbyint(c * 255.0);  // default rounding mode: half to even
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    return static_cast<int>(v);
}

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

// Until the theme files are read, the catalog holds the two built-in themes.
void SUBTHEMESYSTEMINIT() {
    SUBTHEMEINITDEFAULTLIGHT(G_ATHEMES[0]);
    SUBTHEMEINITDEFAULTDARK(G_ATHEMES[1]);
    G_ITHEMECOUNT = 2;
    G_TIDE.ACTIVETHEME = G_ATHEMES[0];
    G_TIDE.EDITORFONT = G_TIDE.ACTIVETHEME.EDITORFONT;
}

void SUBTHEMEAPPLYTOPANELS() {}

std::string FNTHEMEGETBASECONFIGDIR() {
    const char* home = getenv("HOME");
    std::string dir = std::string(home ? home : "") + "/.Zunvar";
    g_mkdir_with_parents(dir.c_str(), 0755);
    return dir;
}

void SUBLOADIDEPREFERENCESFROMINI() {}
void SUBSAVEIDEPREFERENCESTOINI() {}
void SUBADDRECENTFILE(const std::string&) {}
void SUBREMOVERECENTFILE(const std::string&) {}
void SUBADDRECENTPROJECT(const std::string&) {}
void SUBREMOVERECENTPROJECT(const std::string&) {}
