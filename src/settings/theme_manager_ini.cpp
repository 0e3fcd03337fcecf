// The settings file ide.ini, the recent lists and the text helpers of the settings readers.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>

#include "codeintel/help_manager.h"
#include "debugger/dbg_core.h"
#include "editor/gui_editor.h"
#include "project/gui_project.h"
#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#include "platform/windows/win_glue.h"
#endif

// True when the start-up read found ide.ini or its backup but could not read it.
// SUBIDEPREFSSAVESOON, the timer callback and the direct save check it and write nothing, so
// defaults cannot replace settings that were never read. A new load clears it first.
bool G_BIDEPREFSREADBLOCKED = false;

// Empty when neither ide.ini nor its .bak existed.
static std::string s_read_path;          // the file chosen by the start-up read
// FNIDEREADFILE fails for a path equal to this one; while it is empty no path is affected. The
// background writer reads it too, so it may change only after that thread has been joined.
static std::string s_failing_read_path;  // test seam
static guint s_save_timer = 0;           // the coalesced write of SUBIDEPREFSSAVESOON, 0 when none

// ---------------------------------------------------------------- text helpers

std::vector<std::string> FNINISPLITLINES(const std::string& text) {
    // A closing line break adds no empty last line, but empty lines in between are kept:
    // "a\n\nb\n" gives "a", "" and "b". A carriage return before the break stays part of its line.
    std::vector<std::string> lines;
    // A byte order mark from a Windows editor would otherwise hide the first line.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return lines;
}

// One line that is not UTF-8: most likely written in the Windows code page of Western Europe, whose
// bytes show as the characters meant; bytes that page lacks become U+FFFD.
static void append_line_as_utf8(std::string& out, const char* line, size_t len) {
    // The line comes in with its line break. The byte E9 alone becomes the two UTF-8 bytes C3 A9.
    // If g_convert refuses one byte, the whole line takes the second way, and then its other
    // invalid bytes turn into U+FFFD as well.
    if (g_utf8_validate(line, (gssize)len, nullptr)) {
        out.append(line, len);
        return;
    }
    gsize written = 0;
    gchar* text = g_convert(line, (gssize)len, "UTF-8", "WINDOWS-1252", nullptr, &written, nullptr);
    if (text) {
        out.append(text, written);
    } else {
        text = g_utf8_make_valid(line, (gssize)len);
        out += text;
    }
    g_free(text);
}

// Valid text comes back as it is. Otherwise the encoding is decided line by line, so a single old
// line in a mixed file is converted while the UTF-8 lines around it keep their characters.
std::string FNINITEXTTOUTF8(const std::string& text) {
    if (g_utf8_validate(text.data(), (gssize)text.size(), nullptr)) return text;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a mark stays one
    out.append(text, 0, start);
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The line break stays with its line, so the result has the same breaks as the input; a
        // last line without one ends at the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        append_line_as_utf8(out, text.data() + start, end - start);
        start = end;
    }
    return out;
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

static int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the "&h" form from position i and stops at the first character that is no hex digit:
// "&H1F" gives 1 * 16 + 15 = 31, and with negative set "&h10" gives -16. On false, value is
// untouched and the caller goes on with the decimal form.
static bool read_hex_number(const std::string& t, size_t i, bool negative, double& value) {
    if (i + 1 >= t.size() || t[i] != '&' || (t[i + 1] != 'h' && t[i + 1] != 'H')) return false;
    i += 2;
    if (i >= t.size() || hex_value(t[i]) < 0) return false;
    // Summed as a double, so a long row of digits grows large instead of wrapping round;
    // FNINIREADNUMBER cuts it to the integer range later.
    double v = 0;
    for (; i < t.size() && hex_value(t[i]) >= 0; ++i) v = v * 16 + hex_value(t[i]);
    value = negative ? -v : v;
    return true;
}

// Reads a number at the very start of the text and ignores what follows it: "12px" gives 12.
// Leading blanks are not skipped. On false, value keeps what it had, so a caller can set a default
// beforehand.
bool FNINIREADDOUBLE(const std::string& text, double& value, bool allow_hex) {
    const std::string& t = text;
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (allow_hex && read_hex_number(t, i, negative, value)) return true;
    size_t begin = i, digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so ".5" and "5." are numbers while
    // "." and a lone sign are not.
    if (digits == 0) return false;
    size_t end = i;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        // The exponent counts only if a digit follows it. "2e+3" gives 2000, but for "3e" or "3e+"
        // end stays before the letter and the result is 3.
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        if (j < t.size() && is_digit(t[j])) {
            while (j < t.size() && is_digit(t[j])) ++j;
            end = j;
        }
    }
    std::string number = t.substr(begin, end - begin);
    // g_ascii_strtod expects a point whatever the locale; plain strtod would stop at it where the
    // locale uses a comma. The sign was skipped earlier and is put back in the next step.
    double v = g_ascii_strtod(number.c_str(), nullptr);
    value = negative ? -v : v;
    return true;
}

// Text without a number counts as 0, so a caller cannot tell it from a real zero. Halves go to the
// even neighbour: "2.5" gives 2 and "3.5" gives 4.
intptr_t FNINIREADNUMBER(const std::string& text, bool allow_hex) {
    double v = 0;
    if (!FNINIREADDOUBLE(text, v, allow_hex) || std::isnan(v)) return 0;
    v = std::nearbyint(v);  // the default rounding mode sends halves to even
    // Converting a double outside the integer range is undefined in C++, so the limits are tested
    // before the cast. The constant is 2^63, one above the largest 64-bit value, which is why
    // equality already counts as too large.
    if (v >= 9.2233720368547758e18) return INTPTR_MAX;
    if (v <= -9.2233720368547758e18) return INTPTR_MIN;
    return (intptr_t)v;
}

// Other spellings, such as "yes" or "2", read as false and not as an error.
bool FNINIREADFLAG(const std::string& text) { return text == "1" || FNASCIILOWER(text) == "true"; }

// Splits at the first '=', so the value may contain more of them: "DefaultFlags=-d A=1" keeps "-d
// A=1". A line without '=' or starting with it is refused and leaves both results as they were.
bool FNINISPLITENTRY(const std::string& line, std::string& lower_key, std::string& value) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    lower_key = FNASCIILOWER(FNTRIMBLANKS(line.substr(0, eq)));
    value = FNTRIMBLANKS(line.substr(eq + 1));
    return true;
}

static void wait_for_background_write();

void SUBIDESETREADFAILUREFORTESTS(const std::string& path) {
    wait_for_background_write();  // the writer reads the file back for the backup
    s_failing_read_path = path;
}

// On failure bytes is empty, so half a file cannot pass for a whole one; an empty file is a
// success with empty bytes. The background writer calls this from its own thread, so it must stay
// free of GTK calls.
bool FNIDEREADFILE(const std::string& path, std::string& bytes) {
    bytes.clear();
    if (path.empty() || (!s_failing_read_path.empty() && path == s_failing_read_path)) return false;
#ifdef _WIN32
    int fd = FNWINOPENFILE(path, O_RDONLY);
#else
    int fd = open(FNUTF8TOOSPATH(path).c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (fd < 0) return false;
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        // A signal that arrives during the read is no failure; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.append(buf, (size_t)n);
    }
    close(fd);
    if (!ok) bytes.clear();
    return ok;
}

// A value that is written on one line: line breaks inside it would start new entries.
static std::string one_line(std::string text) {
    // Each break character becomes one blank, so "\r\n" turns into two and the length stays the
    // same.
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// ---------------------------------------------------------------- configuration folder

#ifdef _WIN32  // the configuration folder in the user's profile
std::string FNTHEMEGETBASECONFIGDIR() { return FNWINCONFIGFILEPATH(WINCFG_THEMEDIR); }

std::string FNIDEPREFSINIPATH() { return FNWINCONFIGFILEPATH(WINCFG_LANGINI); }
#else
// Without HOME the folder lies in the current directory. One trailing slash is dropped before the
// name is added, so "/home/a/" and "/home/a" both give "/home/a/.Zunvar".
static std::string config_dir_path() {
    const char* home_env = getenv("HOME");
    std::string home = home_env && *home_env ? home_env : ".";
    home = FNNORMALIZESLASHES(FNDBGOSTOUTF8STRING(home));
    if (!home.empty() && home.back() == '/') home.pop_back();
    return home + "/.Zunvar";
}

// Creates the folder as well as naming it, so a write can follow at once. FNIDEPREFSINIPATH only
// builds the path and leaves the disk alone.
std::string FNTHEMEGETBASECONFIGDIR() {
    std::string dir = config_dir_path();
    g_mkdir_with_parents(FNUTF8TOOSPATH(dir).c_str(), 0755);
    return dir;
}

std::string FNIDEPREFSINIPATH() { return config_dir_path() + "/ide.ini"; }
#endif

std::string FNIDEPREFSREADPATH() {
    wait_for_background_write();  // a reader sees the last change written
    return s_read_path;
}

// ---------------------------------------------------------------- key tables

namespace {

// Decides how a key gets its default, how its text is read and how it is written. A new kind needs
// a look at set_default, read_value and write_value together: the first and the last treat a kind
// they don't list as a number.
enum class Kind { Flag, Number, Text, NonEmptyText, SlashText, Language, IconSize, EolMode, CompilerIdx };

// One entry of the key table. Exactly one of the three member pointers is set, and it must fit the
// kind, because the functions below follow it without a check. The limits lo and hi apply to
// Kind::Number alone; the other number kinds have their own rules in read_value.
struct SettingKey {
    const char* key;
    Kind kind;
    const char* def;
    bool TIDESTATE::*flag;
    intptr_t TIDESTATE::*number;
    std::string TIDESTATE::*text;
    intptr_t lo;
    intptr_t hi;
};

constexpr intptr_t NO_LIMIT = INTPTR_MAX;

#ifdef _WIN32
constexpr const char* DEFAULT_TERMINAL = "cmd.exe";
constexpr const char* DEFAULT_ENCODING = "Windows-1251";
constexpr const char* DEFAULT_EOL = "0";
#else
constexpr const char* DEFAULT_TERMINAL = "x-terminal-emulator";
constexpr const char* DEFAULT_ENCODING = "UTF-8";
constexpr const char* DEFAULT_EOL = "2";
#endif

SettingKey flag_key(const char* key, bool TIDESTATE::*f, bool def) {
    return {key, Kind::Flag, def ? "1" : "0", f, nullptr, nullptr, 0, 0};
}
SettingKey number_key(const char* key, intptr_t TIDESTATE::*n, const char* def, intptr_t lo, intptr_t hi,
                      Kind kind = Kind::Number) {
    return {key, kind, def, nullptr, n, nullptr, lo, hi};
}
SettingKey text_key(const char* key, std::string TIDESTATE::*t, const char* def, Kind kind) {
    return {key, kind, def, nullptr, nullptr, t, 0, 0};
}

struct Section {
    const char* header;
    std::vector<SettingKey> keys;
};

// Built once and kept for the whole run, so find_key may hold pointers into it. The order here is
// the order in which sections and keys are written. A default may lie outside its range:
// PrefsDlgWidth starts at 0 while a value from the file must be at least 360, so 0 lasts until a
// real width is read.
const std::vector<Section>& key_sections() {
    using T = TIDESTATE;
    static const std::vector<Section> sections = {
        {"[General]",
         {
             text_key("Language", &T::LANGUAGE, "en", Kind::Language),
             number_key("IconSize", &T::ICONSIZE, "24", 0, 0, Kind::IconSize),
             flag_key("ShowToolbar", &T::SHOWTOOLBAR, true),
             flag_key("Win32ExperimentalOle2Dnd", &T::WIN32EXPERIMENTALOLE2DND, true),
             flag_key("SortSymbolsAlpha", &T::SORTSYMBOLSALPHA, false),
             number_key("WindowWidth", &T::WINDOWWIDTH, "1150", 380, NO_LIMIT),
             number_key("WindowHeight", &T::WINDOWHEIGHT, "750", 300, NO_LIMIT),
             flag_key("WindowMaximized", &T::WINDOWMAXIMIZED, false),
             number_key("PanedHorizPos", &T::PANEDHORIZPOS, "850", 100, NO_LIMIT),
             number_key("PanedVertPos", &T::PANEDVERTPOS, "520", 100, NO_LIMIT),
             number_key("PrefsDlgWidth", &T::PREFSDLGWIDTH, "0", 360, NO_LIMIT),
             number_key("PrefsDlgHeight", &T::PREFSDLGHEIGHT, "0", 300, NO_LIMIT),
             number_key("ProjPropsDlgWidth", &T::PROJPROPSDLGWIDTH, "0", 360, NO_LIMIT),
             number_key("ProjPropsDlgHeight", &T::PROJPROPSDLGHEIGHT, "0", 300, NO_LIMIT),
             flag_key("KeepConsoleOpen", &T::KEEPCONSOLEOPEN, true),
             text_key("TerminalPath", &T::TERMINALPATH, DEFAULT_TERMINAL, Kind::NonEmptyText),
         }},
        {"[Editor]",
         {
             number_key("TabWidth", &T::TABWIDTH, "4", 1, 16),
             number_key("LineSpacing", &T::LINESPACING, "2", 0, 20),
             flag_key("UseSpacesForTabs", &T::USESPACESFORTABS, true),
             flag_key("ShowLineNumbers", &T::SHOWLINENUMBERS, true),
             flag_key("ShowIndentationGuides", &T::SHOWINDENTATIONGUIDES, true),
             flag_key("HighlightSelectionMatches", &T::HIGHLIGHTSELECTIONMATCHES, true),
             flag_key("HighlightMatchingBlocks", &T::HIGHLIGHTMATCHINGBLOCKS, true),
             flag_key("ShowChangeHistory", &T::SHOWCHANGEHISTORY, true),
             flag_key("EnableCodeFolding", &T::ENABLECODEFOLDING, true),
             flag_key("AutoIndentOnEnter", &T::AUTOINDENTONENTER, true),
             flag_key("AutoCloseBlocks", &T::AUTOCLOSEBLOCKS, true),
             flag_key("EnableAutoComplete", &T::ENABLEAUTOCOMPLETE, true),
             flag_key("EnableCallTips", &T::ENABLECALLTIPS, true),
             flag_key("ConvertKeywordsOnSave", &T::CONVERTKEYWORDSONSAVE, false),
             flag_key("MonitorExternalChanges", &T::MONITOREXTERNALCHANGES, true),
             number_key("KeywordCase", &T::KEYWORDCASE, "0", 0, 3),
             flag_key("DefaultWordWrap", &T::DEFAULTWORDWRAP, false),
             flag_key("DefaultShowWhitespace", &T::DEFAULTSHOWWHITESPACE, false),
             text_key("DefaultEncoding", &T::DEFAULTENCODING, DEFAULT_ENCODING, Kind::NonEmptyText),
             flag_key("DefaultBom", &T::DEFAULTBOM, false),
             number_key("DefaultEolMode", &T::DEFAULTEOLMODE, DEFAULT_EOL, 0, 0, Kind::EolMode),
         }},
        {"[Compiler]",
         {
             number_key("ActiveCompilerIdx", &T::ACTIVECOMPILERIDX, "0", 0, 0, Kind::CompilerIdx),
             text_key("CompilerPath1", &T::COMPILERPATH1, "fbc", Kind::Text),
             text_key("CompilerPath2", &T::COMPILERPATH2, "", Kind::Text),
             text_key("DefaultFlags", &T::DEFAULTFLAGS, "-exx", Kind::Text),
             text_key("DefaultLinkerFlags", &T::DEFAULTLINKERFLAGS, "", Kind::Text),
             text_key("ExtraRunPath", &T::EXTRARUNPATH, "", Kind::SlashText),
             number_key("ActiveBuildPreset", &T::ACTIVEBUILDPRESET, "0", INTPTR_MIN, NO_LIMIT),
         }},
    };
    return sections;
}

// Looks a key up by its lower-case name without regard to the section it stood in. Names must
// therefore differ across the whole table, since a second one would take the place of the first.
// Unknown names give null.
const SettingKey* find_key(const std::string& lower_key) {
    static const std::unordered_map<std::string, const SettingKey*> by_name = [] {
        std::unordered_map<std::string, const SettingKey*> m;
        for (const auto& section : key_sections())
            for (const auto& k : section.keys) m[FNASCIILOWER(k.key)] = &k;
        return m;
    }();
    auto it = by_name.find(lower_key);
    return it == by_name.end() ? nullptr : it->second;
}

void set_default(const SettingKey& k) {
    switch (k.kind) {
    case Kind::Flag: G_TIDE.*k.flag = k.def[0] == '1'; break;
    // A language that is already set survives a reset; the default fills only an empty one.
    case Kind::Language:
        if ((G_TIDE.*k.text).empty()) G_TIDE.*k.text = k.def;
        break;
    case Kind::Text:
    case Kind::NonEmptyText:
    case Kind::SlashText: G_TIDE.*k.text = k.def; break;
    default: G_TIDE.*k.number = std::atoll(k.def); break;
    }
}

// Maps any number to one of three sizes: up to 16 gives 16, 17 to 31 give 24, and 32 or more give
// 32. Unreadable text arrives as 0 and so ends as 16.
intptr_t icon_size_of(intptr_t n) {
    if (n <= 16) return 16;
    return n < 32 ? 24 : 32;
}

// Values that are refused leave the setting as it was, which during a load means its default.
void read_value(const SettingKey& k, const std::string& value) {
    switch (k.kind) {
    case Kind::Flag: G_TIDE.*k.flag = FNINIREADFLAG(value); break;
    case Kind::Number: {
        intptr_t n = FNINIREADNUMBER(value);
        // Out of range means ignored, not cut to the limit: TabWidth=20 leaves the width at 4
        // after a reset. Unreadable text counts as 0, so LineSpacing=abc is accepted as 0 while
        // TabWidth=abc is refused.
        if (n >= k.lo && n <= k.hi) G_TIDE.*k.number = n;
        break;
    }
    case Kind::Text: G_TIDE.*k.text = value; break;
    case Kind::SlashText: G_TIDE.*k.text = FNNORMALIZESLASHES(value); break;
    case Kind::NonEmptyText:
        if (!value.empty()) G_TIDE.*k.text = value;
        break;
    case Kind::Language:
        if (!value.empty()) G_TIDE.*k.text = FNASCIILOWER(value);
        break;
    case Kind::IconSize: G_TIDE.*k.number = icon_size_of(FNINIREADNUMBER(value)); break;
    // The file holds CRLF or LF, the state holds 0 or 2. Anything other than "crlf" and "0" ends
    // as 2, so this must stay in step with write_value.
    case Kind::EolMode: G_TIDE.*k.number = (FNASCIILOWER(value) == "crlf" || value == "0") ? 0 : 2; break;
    case Kind::CompilerIdx: {
        double v = 0;
        // Compared before any rounding, so "1.4" selects index 0, where FNINIREADNUMBER would have
        // made it 1.
        G_TIDE.*k.number = (FNINIREADDOUBLE(value, v) && v == 1.0) ? 1 : 0;
        break;
    }
    }
}

// The reverse of read_value: the text returned here has to read back as the same setting. Line
// breaks are not handled here but in put.
std::string write_value(const SettingKey& k) {
    switch (k.kind) {
    case Kind::Flag: return G_TIDE.*k.flag ? "1" : "0";
    case Kind::Text:
    case Kind::NonEmptyText:
    case Kind::Language: return G_TIDE.*k.text;
    case Kind::SlashText: return FNNORMALIZESLASHES(G_TIDE.*k.text);
    case Kind::EolMode: return G_TIDE.*k.number == 0 ? "CRLF" : "LF";
    default: return std::to_string(G_TIDE.*k.number);
    }
}

const TBUILDPRESET DEFAULT_PRESETS[] = {
    {"Default", "-exx"}, {"GUI App", "-s gui"}, {"Console App", "-s console"},
    {"Debug Mode", "-g -exx"}, {"Release Optimized", "-O 2"},
};
// Must match the number of rows above, because SUBIDEPREFSSETDEFAULTS copies this many and stores
// it as the preset count.
constexpr intptr_t DEFAULT_PRESET_COUNT = 5;

// True when key is prefix followed by at least one more character.
bool has_prefix(const std::string& key, const char* prefix) {
    size_t n = strlen(prefix);
    return key.size() > n && key.compare(0, n, prefix) == 0;
}

// value split at its first "|": the part before it trimmed, and the rest (empty without a bar).
void split_bar(const std::string& value, std::string& head, std::string& rest) {
    // "Debug Mode|-g -exx" gives "Debug Mode" and "-g -exx". Later bars stay in rest, which is not
    // trimmed; that lets read_toolbar_item split a second time.
    size_t bar = value.find('|');
    head = FNTRIMBLANKS(value.substr(0, bar));
    rest = bar == std::string::npos ? "" : value.substr(bar + 1);
}

// What must be remembered from one line to the next during a read. The two counters are also the
// index of the next free slot in G_TIDE.TBITEMS and G_TIDE.BUILDPRESETS.
struct ReadState {
    bool in_toolbar = false;
    intptr_t toolbar_items = 0;
    intptr_t presets = 0;
    bool presets_seen = false;
};

// An item reads "id|icon|tip", and bars inside the tip survive. The caller has checked that the
// slot exists. Without an id the counter stays put, so the next item overwrites this slot and the
// list has no gaps.
void read_toolbar_item(ReadState& st, const std::string& value) {
    std::string id, rest, icon, tip;
    split_bar(value, id, rest);
    split_bar(rest, icon, tip);
    TTOOLBARITEMCONFIG& item = G_TIDE.TBITEMS[st.toolbar_items];
    item.ACTIONID = id;
    item.ICONFILE = FNNORMALIZESLASHES(icon);
    item.TOOLTIP = FNTRIMBLANKS(tip);
    if (id.empty()) return;
    ++st.toolbar_items;
    G_TIDE.TBITEMCOUNT = st.toolbar_items;
}

// Like toolbar items, a preset without a name does not use up its slot. The public count is left
// alone here and set in finish_read.
void read_preset(ReadState& st, const std::string& value) {
    std::string name, flags;
    split_bar(value, name, flags);
    TBUILDPRESET& p = G_TIDE.BUILDPRESETS[st.presets];
    p.NAME = name;
    p.FLAGS = FNTRIMBLANKS(flags);
    if (!name.empty()) ++st.presets;
}

template <size_t N>
void push_recent(std::array<std::string, N>& list, intptr_t& count, const std::string& value) {
    // Does not check for room: read_entry compares the count with the capacity first. The place in
    // the list follows from the order of the lines, and the number in the key is ignored.
    if (!value.empty()) list[count++] = FNNORMALIZESLASHES(value);
}

// Keyword switch keys are exact keys of their own: "Kw<i>Highlight" and "Kw<i>AutoComplete".
bool read_keyword_switch(const std::string& lower_key, const std::string& value) {
    // Takes exactly one digit: "kw3highlight" is group 3, while "kw12highlight" leaves
    // "2highlight" as the rest and is refused.
    if (lower_key.size() < 4 || lower_key.compare(0, 2, "kw") != 0 || !is_digit(lower_key[2])) return false;
    int group = lower_key[2] - '0';
    if (group >= KEYWORD_SWITCH_GROUPS) return false;
    std::string rest = lower_key.substr(3);
    if (rest == "highlight") G_TIDE.KWHIGHLIGHT[group] = FNINIREADFLAG(value);
    else if (rest == "autocomplete") G_TIDE.KWAUTOCOMPLETE[group] = FNINIREADFLAG(value);
    else return false;
    return true;
}

// The numbered keys are tried by prefix before the key table, so a new table key must not begin
// with one of these prefixes or it would be taken for a list entry. "customized" and "item" count
// only inside [Toolbar]; the others are accepted in any section. Entries beyond a list's capacity
// fall through and are dropped.
void read_entry(ReadState& st, const std::string& key, const std::string& value) {
    if (has_prefix(key, "recentfile") && G_TIDE.RECENTFILECOUNT < RECENT_FILES_CAPACITY)
        push_recent(G_TIDE.RECENTFILES, G_TIDE.RECENTFILECOUNT, value);
    else if (has_prefix(key, "recentproject") && G_TIDE.RECENTPROJECTCOUNT < RECENT_PROJECTS_CAPACITY)
        push_recent(G_TIDE.RECENTPROJECTS, G_TIDE.RECENTPROJECTCOUNT, value);
    else if (has_prefix(key, "includedir")) {
        if (!value.empty()) FNIDEADDGLOBALINCLUDEDIR(value);
    } else if (has_prefix(key, "libdir")) {
        if (!value.empty()) FNIDEADDGLOBALLIBDIR(value);
    } else if (st.in_toolbar && key == "customized")
        G_TIDE.TBCUSTOMIZED = FNINIREADFLAG(value);
    else if (st.in_toolbar && has_prefix(key, "item") && st.toolbar_items < TOOLBAR_ITEM_CAPACITY)
        read_toolbar_item(st, value);
    else if (has_prefix(key, "preset") && st.presets < BUILD_PRESET_CAPACITY)
        read_preset(st, value);
    else if (const SettingKey* k = find_key(key))
        read_value(*k, value);
    else
        read_keyword_switch(key, value);
}

void read_line(ReadState& st, const std::string& raw) {
    std::string line = FNTRIMWHITE(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') return;
    if (line[0] == '[') {
        std::string lower = FNASCIILOWER(line);
        st.in_toolbar = lower == "[toolbar]";
        // A second section of the same name starts again at slot 0, so its entries replace the
        // earlier ones instead of following them.
        if (st.in_toolbar) st.toolbar_items = 0;
        if (lower == "[buildpresets]") {
            st.presets = 0;
            st.presets_seen = true;
        }
        return;
    }
    std::string key, value;
    if (FNINISPLITENTRY(line, key, value)) read_entry(st, key, value);
}

// Runs after the last line because the index, the presets and the compiler paths may stand in any
// order in the file.
void finish_read(const ReadState& st) {
    // The count comes first, as the index is checked against it: with 5 presets an
    // ActiveBuildPreset of 7 falls back to 0. A [BuildPresets] section without a single named
    // preset keeps the count that was there.
    if (st.presets_seen && st.presets > 0) G_TIDE.BUILDPRESETCOUNT = st.presets;
    if (G_TIDE.ACTIVEBUILDPRESET < 0 || G_TIDE.ACTIVEBUILDPRESET >= G_TIDE.BUILDPRESETCOUNT)
        G_TIDE.ACTIVEBUILDPRESET = 0;
    // The second compiler is used only if it has a path. Otherwise the index goes back to 0 too,
    // so that index and COMPILERPATH name the same compiler, with "fbc" for an empty first path.
    if (G_TIDE.ACTIVECOMPILERIDX == 1 && !G_TIDE.COMPILERPATH2.empty()) {
        G_TIDE.COMPILERPATH = G_TIDE.COMPILERPATH2;
    } else {
        G_TIDE.ACTIVECOMPILERIDX = 0;
        G_TIDE.COMPILERPATH = G_TIDE.COMPILERPATH1.empty() ? "fbc" : G_TIDE.COMPILERPATH1;
    }
}

}  // namespace

// ---------------------------------------------------------------- reading

void SUBIDEPREFSSETDEFAULTS() {
    // Gives each setting of the table a value, so a file that lacks a key, or no file at all,
    // still leaves a usable state.
    for (const auto& section : key_sections())
        for (const auto& k : section.keys) set_default(k);
    G_TIDE.COMPILERPATH = "fbc";
    for (intptr_t i = 0; i < DEFAULT_PRESET_COUNT; ++i) G_TIDE.BUILDPRESETS[i] = DEFAULT_PRESETS[i];
    G_TIDE.BUILDPRESETCOUNT = DEFAULT_PRESET_COUNT;
    G_TIDE.ACTIVEBUILDPRESET = 0;
    G_TIDE.RECENTFILECOUNT = 0;
    G_TIDE.RECENTPROJECTCOUNT = 0;
    G_TIDE.RECENTFILES.fill("");
    G_TIDE.RECENTPROJECTS.fill("");
    G_TIDE.TBITEMCOUNT = 0;
    G_TIDE.TBCUSTOMIZED = false;
    SUBIDECLEARGLOBALINCLUDEDIRS();
    SUBIDECLEARGLOBALLIBDIRS();
    for (int i = 0; i < KEYWORD_SWITCH_GROUPS; ++i) G_TIDE.KWHIGHLIGHT[i] = G_TIDE.KWAUTOCOMPLETE[i] = true;
    // The font comes from the active theme and not from the key table, so the theme has to be in
    // place before this call.
    G_TIDE.EDITORFONT = G_TIDE.ACTIVETHEME.EDITORFONT;
}

// Applies the text on top of the present state and resets nothing. Recent files and projects are
// added behind those already listed, so a full load calls SUBIDEPREFSSETDEFAULTS first.
void SUBIDEPREFSAPPLYINITEXT(const std::string& text) {
    ReadState st;
    for (const auto& line : FNINISPLITLINES(text)) read_line(st, line);
    finish_read(st);
}

void SUBLOADIDEPREFERENCESFROMINI() {
    G_BIDEPREFSREADBLOCKED = false;
    SUBIDEPREFSSETDEFAULTS();
#ifdef _WIN32
    // Between the common defaults and the file, so that it can override the former and the user's
    // own settings still win.
    SUBWINAPPLYSETTINGDEFAULTS();
#endif
    std::string ini = FNTHEMEGETBASECONFIGDIR() + "/ide.ini";
    std::string chosen = ini;
    // The backup is used only when ide.ini is missing. One that exists but cannot be read is not
    // replaced by the backup; it blocks saving instead.
    if (!FNFSFILEEXISTS(ini) && FNFSFILEEXISTS(ini + ".bak")) chosen = ini + ".bak";
    s_read_path = FNFSFILEEXISTS(chosen) ? chosen : "";
    std::string text;
    if (!FNIDEREADFILE(chosen, text)) {
        // A missing file is a normal first start and leaves saving possible. A file that exists
        // but fails to read sets the block.
        if (FNFSFILEEXISTS(chosen)) G_BIDEPREFSREADBLOCKED = true;
        return;
    }
    SUBIDEPREFSAPPLYINITEXT(text);
}

// ---------------------------------------------------------------- writing

static void put(std::string& out, const std::string& key, const std::string& value) {
    // Every value in the file passes through here, so one_line needs to be applied in this single
    // place.
    out += key;
    out += '=';
    out += one_line(value);
    out += '\n';
}

static void put_header(std::string& out, const char* header) {
    if (!out.empty()) out += '\n';
    out += header;
    out += '\n';
}

template <typename List>
static void put_list(std::string& out, const char* header, const char* key, const List& list, intptr_t count) {
    put_header(out, header);
    // Limits the count to the size of the list, so a wrong count cannot read past its end. The
    // Count line is for information: the reader has no case for it and counts the entries itself.
    intptr_t n = std::max<intptr_t>(0, std::min<intptr_t>(count, (intptr_t)list.size()));
    put(out, "Count", std::to_string(n));
    for (intptr_t i = 0; i < n; ++i) put(out, key + std::to_string(i), FNNORMALIZESLASHES(list[i]));
}

std::string FNIDEPREFSFORMATINITEXT() {
    // Builds the text from G_TIDE without touching the disk. Shortcut and help settings are not
    // part of it; compose_prefs_write lets their modules add them.
    std::string out;
    for (const auto& section : key_sections()) {
        put_header(out, section.header);
        for (const auto& k : section.keys) put(out, k.key, write_value(k));
    }
    put_header(out, "[BuildPresets]");
    intptr_t presets = std::clamp<intptr_t>(G_TIDE.BUILDPRESETCOUNT, 0, BUILD_PRESET_CAPACITY);
    put(out, "Count", std::to_string(presets));
    for (intptr_t i = 0; i < presets; ++i)
        put(out, "Preset" + std::to_string(i), G_TIDE.BUILDPRESETS[i].NAME + "|" + G_TIDE.BUILDPRESETS[i].FLAGS);
    put_list(out, "[IncludeDirs]", "IncludeDir", G_TIDE.INCLUDEDIRS, G_TIDE.INCLUDEDIRCOUNT);
    put_list(out, "[LibDirs]", "LibDir", G_TIDE.LIBDIRS, G_TIDE.LIBDIRCOUNT);
    put_list(out, "[RecentFiles]", "RecentFile", G_TIDE.RECENTFILES, G_TIDE.RECENTFILECOUNT);
    put_list(out, "[RecentProjects]", "RecentProject", G_TIDE.RECENTPROJECTS, G_TIDE.RECENTPROJECTCOUNT);
    put_header(out, "[Toolbar]");
    put(out, "Customized", G_TIDE.TBCUSTOMIZED ? "1" : "0");
    intptr_t items = std::clamp<intptr_t>(G_TIDE.TBITEMCOUNT, 0, TOOLBAR_ITEM_CAPACITY);
    put(out, "Count", std::to_string(items));
    for (intptr_t i = 0; i < items; ++i) {
        const TTOOLBARITEMCONFIG& it = G_TIDE.TBITEMS[i];
        put(out, "Item" + std::to_string(i),
            it.ACTIONID + "|" + FNNORMALIZESLASHES(it.ICONFILE) + "|" + it.TOOLTIP);
    }
    put_header(out, "[Keywords]");
    for (int i = 0; i < KEYWORD_SWITCH_GROUPS; ++i) {
        put(out, "Kw" + std::to_string(i) + "Highlight", G_TIDE.KWHIGHLIGHT[i] ? "1" : "0");
        put(out, "Kw" + std::to_string(i) + "AutoComplete", G_TIDE.KWAUTOCOMPLETE[i] ? "1" : "0");
    }
    // SUBIDEPREFSAPPLYINITEXT passes over this key, as neither read_entry nor the key table knows
    // it.
    put_header(out, "[Theme]");
    put(out, "ActiveTheme", G_TIDE.ACTIVETHEME.NAME);
    return out;
}

static void log_save_failure(const std::string& path) {
    SUBLOGOUTPUT(FNLANGFMT1("LOG_SETTINGS_SAVE_FAILED", "Could not write the settings file: %1", path));
}

namespace {
// One write of ide.ini: the previous file becomes the backup, then the new text replaces it.
struct TPREFSWRITE {
    // Path and text are finished before the write starts, so the worker has no need to look at
    // G_TIDE while the GUI thread changes it.
    std::string INI, TEXT;
    bool UNREADABLE{false}, BAKFAILED{false}, FAILED{false};
    // Set last by the worker, so a reader that sees true with acquire order also sees the three
    // result flags.
    std::atomic<bool> DONE{false};
};

// The coalesced write runs on a thread of its own: syncing the two files can wait on the disk far
// longer than a frame. One at a time; whatever writes or reads the file waits for it first.
struct TBACKGROUNDWRITE {
    std::thread THREAD;
    std::unique_ptr<TPREFSWRITE> JOB;
    // Destroying a std::thread that is still joinable ends the program through std::terminate. The
    // join also comes before JOB is freed, to which the worker holds a plain pointer.
    ~TBACKGROUNDWRITE() {  // a process ending without the shut-down flush
        if (THREAD.joinable()) THREAD.join();
    }
};
TBACKGROUNDWRITE s_background;

// The order matters: the old text is safe in the .bak before ide.ini is replaced. Results go into
// w and nothing is logged, which lets the same function serve the direct save and the worker.
void write_prefs_files(TPREFSWRITE& w) {
    if (FNFSFILEEXISTS(w.INI)) {
        // A file we cannot read is never replaced.
        std::string old;
        if (!FNIDEREADFILE(w.INI, old)) {
            w.UNREADABLE = true;
            return;
        }
        // A failed backup is noted for the report but does not stop the new settings from being
        // written.
        w.BAKFAILED = !FNFSWRITEFILEATOMIC(w.INI + ".bak", old, w.INI + ".tmp", w.INI);
    }
    w.FAILED = !FNFSWRITEFILEATOMIC(w.INI, w.TEXT, w.INI + ".tmp");
}

void report_prefs_write(const TPREFSWRITE& w) {
    if (w.UNREADABLE || w.FAILED) log_save_failure(w.INI);
    if (w.BAKFAILED) log_save_failure(w.INI + ".bak");
}

// Each step takes the text of the one before and returns it with its own part applied. This reads
// live settings, so it runs before a thread is started and not inside it.
void compose_prefs_write(TPREFSWRITE& w) {
    w.INI = FNTHEMEGETBASECONFIGDIR() + "/ide.ini";
    w.TEXT = FNHELPAPPLYTOINITEXT(FNSHORTCUTSAPPLYTOINITEXT(FNIDEPREFSFORMATINITEXT()));
}

// Joins first, because the worker uses the job until it ends. Moving the job out empties JOB, so
// its result is reported once however many callers come here. Without a job it does nothing.
void end_background_write() {
    if (s_background.THREAD.joinable()) s_background.THREAD.join();
    std::unique_ptr<TPREFSWRITE> job = std::move(s_background.JOB);
    if (job) report_prefs_write(*job);
}

// May run late: if someone has already waited for the write that queued it, JOB is empty or
// belongs to a newer write. The DONE test keeps it from blocking the GUI on that newer one.
gboolean FNIDLEENDPREFSWRITE(gpointer) {
    if (s_background.JOB && s_background.JOB->DONE.load(std::memory_order_acquire)) end_background_write();
    return G_SOURCE_REMOVE;
}

void background_write_body(TPREFSWRITE* w) {
    write_prefs_files(*w);
    // Comes after the last change to the job and before the idle callback is queued, since that
    // callback does nothing while DONE is false.
    w->DONE.store(true, std::memory_order_release);
    g_idle_add(FNIDLEENDPREFSWRITE, nullptr);
}
}  // namespace

static void wait_for_background_write() { end_background_write(); }

void SUBSAVEIDEPREFERENCESTOINI() {
    // Whatever a coalesced write would have written is in this one.
    if (s_save_timer) g_source_remove(s_save_timer);
    s_save_timer = 0;
    // Both writers use the same .tmp name, and an older text must not land on top of this one, so
    // the running write has to end first.
    wait_for_background_write();
    if (G_BIDEPREFSREADBLOCKED) return;
    TPREFSWRITE w;
    compose_prefs_write(w);
    write_prefs_files(w);
    report_prefs_write(w);
}

static gboolean FNIDLESAVEIDEPREFERENCES(gpointer) {
    if (s_background.JOB) return G_SOURCE_CONTINUE;  // the last write is still going: this one after it
    // The timer ends with this call, so its id must not be kept: SUBSAVEIDEPREFERENCESTOINI would
    // try to remove a source that is gone. From here on a new change can start a new timer.
    s_save_timer = 0;
    if (G_BIDEPREFSREADBLOCKED) return G_SOURCE_REMOVE;
    auto job = std::make_unique<TPREFSWRITE>();
    compose_prefs_write(*job);
    // The worker may be done before JOB is set on the next line. That does no harm, because its
    // idle callback has to wait until this one returns to the main loop.
    s_background.THREAD = std::thread(background_write_body, job.get());
    s_background.JOB = std::move(job);
    return G_SOURCE_REMOVE;
}

void SUBIDEPREFSSAVESOON() {
    // Further calls while the timer runs add nothing and do not prolong the delay. Their changes
    // are still saved, because the text is composed when the timer fires.
    if (G_BIDEPREFSREADBLOCKED || s_save_timer) return;
    // Low priority and a short delay: a batch of opens or saves ends before the one write starts.
    s_save_timer = g_timeout_add_full(G_PRIORITY_LOW, IDE_PREFS_SAVE_DELAY_MS, FNIDLESAVEIDEPREFERENCES, nullptr,
                                      nullptr);
}

// Waits for a running write, so false means that the last change has been dealt with and not
// merely handed to the worker.
bool FNIDEPREFSSAVEPENDING() {
    wait_for_background_write();
    return s_save_timer != 0;
}

void SUBIDEPREFSFLUSHPENDINGSAVE() {
    // A waiting timer is turned into a save at once, which itself waits for a running write.
    // Without a timer only that write has to be waited for.
    if (s_save_timer) SUBSAVEIDEPREFERENCESTOINI();
    else wait_for_background_write();
}

// The load itself logs nothing, and SUBLOGOUTPUT drops lines while there is no Log page. So this
// is a step of its own, to be called once the page exists.
void SUBIDEPREFSLOGREADPROBLEM() {
    if (!G_BIDEPREFSREADBLOCKED) return;
    SUBLOGOUTPUT(FNLANGFMT1("LOG_SETTINGS_UNREADABLE",
                            "Could not read the settings file: %1; settings will not be saved this session.",
                            s_read_path));
}

// ---------------------------------------------------------------- recent lists

static std::string recent_form(const std::string& path) { return FNNORMALIZESLASHES(FNTRIMBLANKS(path)); }

static void refresh_recent_files() {
    SUBREFRESHRECENTMENUS();
    SUBREFRESHSHOWNWELCOMEPAGE();
    SUBIDEPREFSSAVESOON();
}

static void refresh_recent_projects() {
    SUBREFRESHRECENTMENUS();
    SUBREFRESHPROJECTTREE();
    SUBREFRESHSHOWNWELCOMEPAGE();
    SUBIDEPREFSSAVESOON();
}

// The caller passes form already in the shape recent_form gives. Stored entries are brought to it
// here, since those read from the file were added by another route.
static intptr_t find_recent(const std::string* list, intptr_t count, const std::string& form) {
    for (intptr_t i = 0; i < count; ++i)
        if (FNPATHSEQUAL(recent_form(list[i]), form)) return i;
    return -1;
}

// Returns true when the list changed in a way that is shown and saved.
static bool add_recent(std::string* list, intptr_t& count, intptr_t capacity, const std::string& path) {
    std::string form = recent_form(path);
    if (form.empty()) return false;
    intptr_t found = find_recent(list, count, form);
    // Already in front: the new spelling is stored, but menus and file are left alone because the
    // order is unchanged.
    if (found == 0) {
        list[0] = form;
        return false;
    }
    // Entries 0 to last - 1 move down by one. Adding C to A, B, C finds it at 2 and gives C, A, B.
    // Adding D to that full list of three sets last to 2, so the final entry drops out and the
    // count stays 3.
    intptr_t last = found > 0 ? found : std::min(count, capacity - 1);
    for (intptr_t i = last; i > 0; --i) list[i] = list[i - 1];
    list[0] = form;
    if (found < 0) count = last + 1;
    return true;
}

static bool remove_recent(std::string* list, intptr_t& count, const std::string& path) {
    intptr_t found = find_recent(list, count, recent_form(path));
    if (found < 0) return false;
    for (intptr_t i = found; i + 1 < count; ++i) list[i] = list[i + 1];
    // After the others have moved up, the last slot still holds a second copy; it is emptied so
    // that nothing stale remains behind the count.
    list[--count].clear();
    return true;
}

void SUBADDRECENTFILE(const std::string& path) {
    if (add_recent(G_TIDE.RECENTFILES.data(), G_TIDE.RECENTFILECOUNT, RECENT_FILES_CAPACITY, path))
        refresh_recent_files();
}

void SUBREMOVERECENTFILE(const std::string& path) {
    if (remove_recent(G_TIDE.RECENTFILES.data(), G_TIDE.RECENTFILECOUNT, path)) refresh_recent_files();
}

void SUBADDRECENTPROJECT(const std::string& path) {
    if (add_recent(G_TIDE.RECENTPROJECTS.data(), G_TIDE.RECENTPROJECTCOUNT, RECENT_PROJECTS_CAPACITY, path))
        refresh_recent_projects();
}

void SUBREMOVERECENTPROJECT(const std::string& path) {
    if (remove_recent(G_TIDE.RECENTPROJECTS.data(), G_TIDE.RECENTPROJECTCOUNT, path)) refresh_recent_projects();
}

void SUBCLEARRECENTFILES() {
    // Fills the whole array and not just the used part, so the slots behind the new count are
    // empty too.
    G_TIDE.RECENTFILES.fill("");
    G_TIDE.RECENTFILECOUNT = 0;
    refresh_recent_files();
}

void SUBCLEARRECENTPROJECTS() {
    G_TIDE.RECENTPROJECTS.fill("");
    G_TIDE.RECENTPROJECTCOUNT = 0;
    refresh_recent_projects();
}
