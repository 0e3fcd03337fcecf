// Colour themes, the settings file ide.ini and the recent lists.
#pragma once
#include <cstdint>
#include <string>
#include <gdk/gdk.h>

// One colour theme. Colours are "#RRGGBB" texts, fonts Pango descriptions.
struct TIDETHEME {
    std::string NAME;
    bool ISBUILTIN{false};
    bool HIGHLIGHTCARETLINE{false};
    int32_t CARETLINEALPHA{0};
    std::string EDITORFONT;
    std::string SIDEBARFONT;
    std::string BOTTOMFONT;
    std::string UIFONT;
    std::string EDITORFG;
    std::string EDITORBG;
    std::string BOTTOMFG;
    std::string BOTTOMBG;
    std::string SIDEBARFG;
    std::string SIDEBARBG;
    std::string LINENUMFG;
    std::string LINENUMBG;
    std::string FOLDMARGINFG;
    std::string FOLDMARGINBG;
    std::string MARKERBPENABLEDFG;
    std::string MARKERBPENABLEDBG;
    std::string MARKERBPDISABLEDFG;
    std::string MARKERBPDISABLEDBG;
    std::string MARKEREXECFG;
    std::string MARKEREXECBG;
    std::string MARKERBOOKMARKFG;
    std::string MARKERBOOKMARKBG;
    std::string HISTORYMODIFIEDBG;
    std::string HISTORYSAVEDBG;
    std::string HISTORYREVERTEDBG;
    std::string SELECTIONFG;
    std::string SELECTIONBG;
    std::string SELMATCHBG;
    int32_t SELMATCHALPHA{0};
    std::string BLOCKMATCHBG;
    int32_t BLOCKMATCHALPHA{0};
    std::string CARETFG;
    std::string CARETLINEBG;
    std::string TABSAVEDFG;
    std::string TABMODIFIEDACTIVEFG;
    std::string TABMODIFIEDINACTIVEFG;
    std::string WINDOWFG;
    std::string WINDOWBG;
    std::string MENUFG;
    std::string MENUBG;
    std::string TOOLBARFG;
    std::string TOOLBARBG;
    std::string TABBARBG;
    std::string TABACTIVEBG;
    std::string UISELECTIONFG;
    std::string UISELECTIONBG;
    std::string FOCUSBORDERCOLOR;
    std::string STATUSBARFG;
    std::string STATUSBARBG;
    std::string SPLITTERBG;
    std::string SCROLLTRACKBG;
    std::string SCROLLTHUMBBG;
    std::string CALLTIPFG;
    std::string CALLTIPBG;
    std::string CALLTIPHIGHLIGHTFG;
    std::string ANNOTERRORFG;
    std::string ANNOTERRORBG;
    std::string ANNOTWARNFG;
    std::string ANNOTWARNBG;
    std::string DIFFADDLINEBG;
    std::string DIFFADDWORDBG;
    std::string DIFFDELLINEBG;
    std::string DIFFDELWORDBG;
    std::string DIFFMODLINEBG;
    std::string DIFFMODWORDBG;
    std::string DIFFPHANTOMBG;
    std::string SYNCOMMENTFG;
    std::string SYNCOMMENTBG;
    bool SYNCOMMENTBOLD{false};
    bool SYNCOMMENTITALIC{false};
    std::string SYNNUMBERFG;
    std::string SYNNUMBERBG;
    bool SYNNUMBERBOLD{false};
    bool SYNNUMBERITALIC{false};
    std::string SYNOPERATORFG;
    std::string SYNOPERATORBG;
    bool SYNOPERATORBOLD{false};
    bool SYNOPERATORITALIC{false};
    std::string SYNIDENTIFIERFG;
    std::string SYNIDENTIFIERBG;
    bool SYNIDENTIFIERBOLD{false};
    bool SYNIDENTIFIERITALIC{false};
    std::string SYNKEYWORD1FG;
    std::string SYNKEYWORD1BG;
    bool SYNKEYWORD1BOLD{false};
    bool SYNKEYWORD1ITALIC{false};
    std::string SYNKEYWORD2FG;
    std::string SYNKEYWORD2BG;
    bool SYNKEYWORD2BOLD{false};
    bool SYNKEYWORD2ITALIC{false};
    std::string SYNKEYWORD3FG;
    std::string SYNKEYWORD3BG;
    bool SYNKEYWORD3BOLD{false};
    bool SYNKEYWORD3ITALIC{false};
    std::string SYNKEYWORD4FG;
    std::string SYNKEYWORD4BG;
    bool SYNKEYWORD4BOLD{false};
    bool SYNKEYWORD4ITALIC{false};
    std::string SYNKEYWORD5FG;
    std::string SYNKEYWORD5BG;
    bool SYNKEYWORD5BOLD{false};
    bool SYNKEYWORD5ITALIC{false};
    std::string SYNKEYWORD6FG;
    std::string SYNKEYWORD6BG;
    bool SYNKEYWORD6BOLD{false};
    bool SYNKEYWORD6ITALIC{false};
    std::string SYNSTRINGFG;
    std::string SYNSTRINGBG;
    bool SYNSTRINGBOLD{false};
    bool SYNSTRINGITALIC{false};
    std::string SYNBRACEMATCHFG;
    std::string SYNBRACEMATCHBG;
    bool SYNBRACEMATCHBOLD{false};
    bool SYNBRACEMATCHITALIC{false};
    std::string SYNBRACEBADFG;
};

constexpr int THEME_CAPACITY = 64;
extern TIDETHEME G_ATHEMES[THEME_CAPACITY];
extern intptr_t G_ITHEMECOUNT;

void SUBTHEMEINITDEFAULTLIGHT(TIDETHEME& theme);
void SUBTHEMEINITDEFAULTDARK(TIDETHEME& theme);
intptr_t FNTHEMEPARSEHEXBYTE(const std::string& text);
intptr_t FNTHEMEHEXTOSCICOLOR(const std::string& text);
void SUBTHEMEHEXTOGDKRGBA(const std::string& text, GdkRGBA* rgba);
std::string FNTHEMEGDKRGBATOHEX(const GdkRGBA* rgba);

// Start-up: the catalog and the active theme.
void SUBTHEMESYSTEMINIT();
void SUBTHEMEAPPLYTOPANELS();

// Settings file.
extern bool G_BIDEPREFSREADBLOCKED;
std::string FNTHEMEGETBASECONFIGDIR();
void SUBLOADIDEPREFERENCESFROMINI();
void SUBSAVEIDEPREFERENCESTOINI();

// Recent lists.
void SUBADDRECENTFILE(const std::string& path);
void SUBREMOVERECENTFILE(const std::string& path);
void SUBADDRECENTPROJECT(const std::string& path);
void SUBREMOVERECENTPROJECT(const std::string& path);
