// Colour themes, the settings file ide.ini and the recent lists.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtk/gtk.h>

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

// Theme files and the catalog.
std::string FNTHEMEGETTHEMESDIR();
// Writes the default theme files into a themes folder that the start-up load created; no-op otherwise.
void SUBTHEMESEEDPENDINGFOLDER();
std::string FNTHEMESANITIZEFILENAME(const TIDETHEME& theme);
// The file a theme is written to in the themes folder (the folder is not created).
std::string FNTHEMEFILEPATH(const TIDETHEME& theme);
// Reads a theme file's text into theme (Default Light values, then the file's keys); the file's name
// without its extension names the theme when the text names none.
void SUBTHEMEREADFROMTEXT(const std::string& text, const std::string& file_name, TIDETHEME& theme);
bool FNTHEMELOADFROMFILE(const std::string& path, TIDETHEME& theme);
std::string FNTHEMEFORMATFILETEXT(const TIDETHEME& theme);
void SUBTHEMERELOADCATALOG();
intptr_t FNTHEMEGETCOUNT();
bool FNTHEMEGETBYINDEX(intptr_t index, TIDETHEME& theme);
intptr_t FNTHEMEFINDINDEXBYNAME(const TIDETHEME& theme);
bool FNTHEMESAVETOFILE(const TIDETHEME& theme);
bool FNTHEMEDELETEBYNAME(const TIDETHEME& theme);

// Theme application.
extern GtkCssProvider* G_PSHELLCSSPROVIDER;
extern GtkCssProvider* G_PSIDEBARCSSPROVIDER;
extern GtkCssProvider* G_PBOTTOMCSSPROVIDER;
void SUBTHEMESYSTEMINIT();
void SUBTHEMEAPPLYTOPANELS();
std::string FNTHEMEBUILDSHELLCSS(const TIDETHEME& theme);
std::string FNTHEMEBUILDPANELCSS(const std::string& panel, const std::string& font, const std::string& fg,
                                 const std::string& bg);
void SUBTHEMEAPPLYPREVIEW(const TIDETHEME& theme);
void SUBTHEMESETACTIVE(const TIDETHEME& theme);
// A colour text as it may go into a style sheet: "#RRGGBB", black for an unreadable text, empty for empty.
std::string FNTHEMECSSCOLOR(const std::string& text);

// Settings file.
extern bool G_BIDEPREFSREADBLOCKED;
std::string FNTHEMEGETBASECONFIGDIR();
// The configuration folder's ide.ini, without creating anything.
std::string FNIDEPREFSINIPATH();
// The settings file chosen at start-up (ide.ini, or ide.ini.bak when ide.ini was missing); empty when
// neither existed. Every reader of the settings file reads this one.
std::string FNIDEPREFSREADPATH();
void SUBLOADIDEPREFERENCESFROMINI();
// Reads settings text into G_TIDE over the values it already holds (the body of the start-up read).
void SUBIDEPREFSAPPLYINITEXT(const std::string& text);
void SUBIDEPREFSSETDEFAULTS();
// The main sections of ide.ini, before the "[Shortcuts]" and "[Help]" sections are composed in.
std::string FNIDEPREFSFORMATINITEXT();
// Writes ide.ini now; a pending coalesced write is folded into this one.
void SUBSAVEIDEPREFERENCESTOINI();
// Marks the settings changed: one write follows shortly after the current work (a batch of opens
// or saves writes once). Shut-down and readers of ide.ini flush it first.
constexpr unsigned IDE_PREFS_SAVE_DELAY_MS = 500;
void SUBIDEPREFSSAVESOON();
// True while the coalesced write waits to start; one under way (on its own thread) is waited for.
bool FNIDEPREFSSAVEPENDING();
void SUBIDEPREFSFLUSHPENDINGSAVE();
// Tells the Log page once that the settings file could not be read and will not be written.
void SUBIDEPREFSLOGREADPROBLEM();

// Recent lists.
void SUBADDRECENTFILE(const std::string& path);
void SUBREMOVERECENTFILE(const std::string& path);
void SUBADDRECENTPROJECT(const std::string& path);
void SUBREMOVERECENTPROJECT(const std::string& path);
void SUBCLEARRECENTFILES();
void SUBCLEARRECENTPROJECTS();

// Text helpers shared by the readers of settings, theme, help and language files.
// Splits at line feeds after a leading UTF-8 byte order mark; the carriage return of a CR LF end
// stays with its line.
std::vector<std::string> FNINISPLITLINES(const std::string& text);
// The text of a settings, theme or language file as valid UTF-8: a line that is not UTF-8 is read as
// Windows-1252, so that what GTK shows (and a screen reader is sent) is always valid.
std::string FNINITEXTTOUTF8(const std::string& text);
// The number at the start of text (sign, digits, fraction, exponent; "&H" hex when allowed), rounded to
// the nearest integer with halves to even and clamped to the integer range; 0 without a number.
intptr_t FNINIREADNUMBER(const std::string& text, bool allow_hex = false);
// True with the number when text begins with one.
bool FNINIREADDOUBLE(const std::string& text, double& value, bool allow_hex = false);
bool FNINIREADFLAG(const std::string& text);
// A "key=value" line (already trimmed): the key before the first "=" trimmed of spaces and lower-cased,
// the value after it trimmed of spaces; false when there is no "=" or it is the first character.
bool FNINISPLITENTRY(const std::string& line, std::string& lower_key, std::string& value);
// Whole-file read used by every settings reader; false when the file cannot be opened or read.
bool FNIDEREADFILE(const std::string& path, std::string& bytes);
// Test seam: opens of this exact path fail (empty: none).
void SUBIDESETREADFAILUREFORTESTS(const std::string& path);

// The settings file read at start-up: ide.ini, or ide.ini.bak when ide.ini is missing.
std::string FNIDEPREFSREADPATH();
