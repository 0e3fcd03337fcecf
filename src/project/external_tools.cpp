// The tools table with tools.ini, macro values and the argument vectors made from a tool's text.
#include "project/external_tools.h"

#include <cstdlib>
#include <cstring>

#include <glib.h>

#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "project/project_builder.h"
#include "project/project_core.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#include "platform/windows/win_glue.h"
#endif

// Only the first G_IEXTTOOLCOUNT slots are valid; the ones behind them can still hold earlier
// tools.
static TEXTERNALTOOL G_AEXTTOOLS[EXTTOOL_CAPACITY];
static intptr_t G_IEXTTOOLCOUNT = 0;

// ---------------------------------------------------------------------------
// The table

void SUBEXTTOOLINITDEFAULT(TEXTERNALTOOL& tool) {
    // Resets every field first, because slots are reused when tools.ini is loaded again.
    tool = TEXTERNALTOOL();
    tool.NAME = FNLANGSTR("EXT_TOOL_DEFAULT_NAME", "New Tool");
    tool.WORKDIR = "$(FileDir)";
}

std::string FNEXTTOOLDISPLAYNAME(const TEXTERNALTOOL& tool) {
    std::string n = FNTRIMBLANKS(tool.NAME);
    return n.empty() ? FNLANGSTR("EXT_TOOL_DEFAULT_NAME", "New Tool") : n;
}

intptr_t FNEXTTOOLSGETCOUNT() { return G_IEXTTOOLCOUNT; }

bool FNEXTTOOLSGETBYINDEX(intptr_t index, TEXTERNALTOOL& tool) {
    if (index < 0 || index >= G_IEXTTOOLCOUNT) return false;
    // Hands out a copy: changes to it reach the table only through SUBEXTTOOLSSETTABLE.
    tool = G_AEXTTOOLS[index];
    return true;
}

intptr_t FNEXTTOOLSFINDBYSHORTCUT(const std::string& binding) {
    std::string want = FNTRIMBLANKS(binding);
    // Without this test an empty binding would match the first tool that has no shortcut. When two
    // tools share a shortcut, the one earlier in the table wins.
    if (want.empty()) return -1;
    for (intptr_t i = 0; i < G_IEXTTOOLCOUNT; ++i)
        if (FNTRIMMEDEQUALNOCASE(G_AEXTTOOLS[i].SHORTCUT, want)) return i;
    return -1;
}

// Changes the table in memory only, and entries beyond EXTTOOL_CAPACITY are dropped;
// SUBEXTTOOLSSAVETOINI writes the file.
void SUBEXTTOOLSSETTABLE(const TEXTERNALTOOL* tools, intptr_t count) {
    if (count < 0) count = 0;
    if (count > EXTTOOL_CAPACITY) count = EXTTOOL_CAPACITY;
    for (intptr_t i = 0; i < count; ++i) G_AEXTTOOLS[i] = tools[i];
    G_IEXTTOOLCOUNT = count;
}

// ---------------------------------------------------------------------------
// tools.ini

std::string FNEXTTOOLSGETINIPATH() {
#ifdef _WIN32  // the configuration folder in the user's profile
    return FNWINCONFIGFILEPATH(WINCFG_TOOLSINI);
#else
    const char* home = getenv("HOME");
    // An unset or empty HOME falls back to the current folder.
    std::string h = FNNORMALIZESLASHES(FNOSTOUTF8PATH(home && *home ? home : "."));
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    // The result is in the system's own encoding, so SUBEXTTOOLSSAVETOINI converts it to UTF-8
    // before taking its folder.
    return FNUTF8TOOSPATH(h + "/.Zunvar/tools.ini");
#endif
}

// Leading digits (with a sign) as a number; 0 when the text does not start with one.
static int64_t leading_integer(const std::string& text) { return (int64_t)strtoll(text.c_str(), nullptr, 10); }

// Keys must arrive in lower case; unknown ones are ignored.
static void apply_ini_key(TEXTERNALTOOL& t, const std::string& key, const std::string& value) {
    if (key == "name") t.NAME = value;
    else if (key == "command") t.COMMAND = value;
    else if (key == "args") t.ARGS = value;
    else if (key == "workdir") t.WORKDIR = value;
    else if (key == "shortcut") t.SHORTCUT = value;
    else if (key == "outputmode" || key == "savemode") {
        // Values outside 0 to 2 and text without a number both become 0: "7" and "abc" give mode
        // 0.
        int64_t v = leading_integer(value);
        (key == "outputmode" ? t.OUTPUTMODE : t.SAVEMODE) = (v >= 0 && v <= 2) ? v : 0;
    } else if (key == "runinterminal" || key == "reloadafter") {
        // Any nonzero number or "true" in any case switches the option on; "yes" reads as 0 and
        // leaves it off.
        bool on = leading_integer(value) != 0 || FNASCIILOWER(value) == "true";
        (key == "runinterminal" ? t.RUNINTERMINAL : t.RELOADAFTER) = on;
    }
}

// Fills tools from slot 0 and returns how many were read. The array needs room for
// EXTTOOL_CAPACITY entries, as the text alone decides how many are used.
intptr_t FNEXTTOOLSPARSEINI(const std::string& text, TEXTERNALTOOL* tools) {
    intptr_t count = 0, current = -1;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        // The trimming also removes the carriage return of files with CR LF line ends.
        std::string line = FNTRIMWHITE(text.substr(pos, nl - pos));
        pos = nl + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            std::string name = FNASCIILOWER(FNTRIMBLANKS(line.substr(1, line.size() - 2)));
            // Keys after a foreign section, or after a tool beyond the capacity, are thus dropped
            // and do not overwrite the tool before it.
            current = -1;
            // The number behind "tool_" is not read; the order in the file gives the slot, so a
            // leading [Tool_5] becomes slot 0.
            if (name.rfind("tool_", 0) == 0 && count < EXTTOOL_CAPACITY) {
                // The defaults go in first, so a tool without a WorkDir key keeps "$(FileDir)".
                SUBEXTTOOLINITDEFAULT(tools[count]);
                current = count++;
            }
            continue;
        }
        size_t eq = line.find('=');
        if (current < 0 || eq == std::string::npos || eq == 0) continue;
        // Only the first "=" separates key and value: "Args=--std=c99" gives the value
        // "--std=c99".
        apply_ini_key(tools[current], FNASCIILOWER(FNTRIMBLANKS(line.substr(0, eq))), FNTRIMBLANKS(line.substr(eq + 1)));
    }
    return count;
}

std::string FNEXTTOOLSSERIALIZEINI(const TEXTERNALTOOL* tools, intptr_t count) {
    std::string out = "; Zunvar External Tools Configuration\n";
    for (intptr_t i = 0; i < count; ++i) {
        const TEXTERNALTOOL& t = tools[i];
        // The number is the position at the time of saving, so it changes when tools are
        // reordered.
        out += "\n[Tool_" + std::to_string((long long)i) + "]\n";
        out += "Name=" + t.NAME + "\n";
        out += "Command=" + t.COMMAND + "\n";
        out += "Args=" + t.ARGS + "\n";
        out += "WorkDir=" + t.WORKDIR + "\n";
        out += "OutputMode=" + std::to_string((long long)t.OUTPUTMODE) + "\n";
        out += "SaveMode=" + std::to_string((long long)t.SAVEMODE) + "\n";
        out += std::string("RunInTerminal=") + (t.RUNINTERMINAL ? "1" : "0") + "\n";
        out += std::string("ReloadAfter=") + (t.RELOADAFTER ? "1" : "0") + "\n";
        out += "Shortcut=" + t.SHORTCUT + "\n";
    }
    return out;
}

void SUBEXTTOOLSLOADFROMINI() {
    // Cleared before reading, so a file that is absent or unreadable leaves an empty table and not
    // the previous one.
    G_IEXTTOOLCOUNT = 0;
    std::string text;
    if (!FNFSREADWHOLEFILE(FNEXTTOOLSGETINIPATH(), text)) return;
    G_IEXTTOOLCOUNT = FNEXTTOOLSPARSEINI(text, G_AEXTTOOLS);
}

bool SUBEXTTOOLSSAVETOINI() {
    std::string path = FNOSTOUTF8PATH(FNEXTTOOLSGETINIPATH());
    std::string dir = FNEXTRACTDIR(path);
    // The first save may find no configuration folder yet.
    if (!dir.empty()) FNFSMAKEDIRRECURSIVE(dir);
    return FNFSWRITEFILEATOMIC(FNUTF8TOOSPATH(path), FNEXTTOOLSSERIALIZEINI(G_AEXTTOOLS, G_IEXTTOOLCOUNT));
}

// ---------------------------------------------------------------------------
// Macros

namespace {
struct TMACRODEF {
    const char* NAME;  // lower case, as matched
    const char* TEXT;
    const char* KEY;
    const char* ENGLISH;
};
// The position in this array is the slot that macro_at returns and that indexes
// TEXTMACROVALUES.VALUE, so the rows must stay in the order of the EXTMACRO_ constants.
const TMACRODEF MACROS[EXTMACRO_COUNT] = {
    {"filepath", "$(FilePath)", "EXT_MACRO_FILE_PATH", "Active File Full Path"},
    {"filedir", "$(FileDir)", "EXT_MACRO_FILE_DIR", "Active File Directory"},
    {"filename", "$(FileName)", "EXT_MACRO_FILE_NAME", "Active File Name (with ext)"},
    {"filenamenoext", "$(FileNameNoExt)", "EXT_MACRO_FILE_NO_EXT", "Active File Name (no ext)"},
    {"fileext", "$(FileExt)", "EXT_MACRO_FILE_EXT", "Active File Extension"},
    {"projectpath", "$(ProjectPath)", "EXT_MACRO_PROJ_PATH", "Project File Path (.fbp)"},
    {"projectdir", "$(ProjectDir)", "EXT_MACRO_PROJ_DIR", "Project Directory"},
    {"projectname", "$(ProjectName)", "EXT_MACRO_PROJ_NAME", "Project Name"},
    {"targetpath", "$(TargetPath)", "EXT_MACRO_TARGET_PATH", "Target Binary Path"},
    {"compilerpath", "$(CompilerPath)", "EXT_MACRO_COMP_PATH", "Active Compiler Path (fbc)"},
    {"compilerdir", "$(CompilerDir)", "EXT_MACRO_COMP_DIR", "Active Compiler Directory"},
    {"line", "$(Line)", "EXT_MACRO_LINE", "Cursor Line (1-based)"},
    {"col", "$(Col)", "EXT_MACRO_COL", "Cursor Column (1-based)"},
    {"selectedtext", "$(SelectedText)", "EXT_MACRO_SEL_TEXT", "Selected Text"},
};

// A known macro starting at i: its slot and the position after its ")"; -1 when there is none.
int macro_at(const std::string& text, size_t i, size_t& end) {
    if (i + 1 >= text.size() || text[i] != '$' || text[i + 1] != '(') return -1;
    size_t close = text.find(')', i + 2);
    if (close == std::string::npos) return -1;
    // Blanks and case do not matter: "$( filedir )" means "$(FileDir)".
    std::string name = FNASCIILOWER(FNTRIMBLANKS(text.substr(i + 2, close - i - 2)));
    for (int k = 0; k < EXTMACRO_COUNT; ++k)
        if (name == MACROS[k].NAME) {
            end = close + 1;
            return k;
        }
    // An unknown name is no error. The callers then copy the "$" as ordinary text, so "$(HOME)"
    // stays as written.
    return -1;
}
}  // namespace

std::string FNEXTTOOLSMACROTEXT(int slot) { return slot >= 0 && slot < EXTMACRO_COUNT ? MACROS[slot].TEXT : ""; }

std::string FNEXTTOOLSMACRODESCRIPTION(int slot) {
    return slot >= 0 && slot < EXTMACRO_COUNT ? FNLANGSTR(MACROS[slot].KEY, MACROS[slot].ENGLISH) : "";
}

std::string FNEXTTOOLSGETFILENAMENOEXT(const std::string& path) {
    std::string name = FNEXTRACTFILENAME(path);
    size_t dot = name.rfind('.');
    // A dot in first place begins a hidden file's name and no extension: ".bashrc" stays whole,
    // while "a.tar.gz" gives "a.tar".
    return dot != std::string::npos && dot >= 1 ? name.substr(0, dot) : name;
}

static std::string selected_text(GtkWidget* sci) {
    // SCI_GETSELTEXT copies every selection, so the buffer is sized by what it says it needs.
    sptr_t need = FNSCI(sci, SCI_GETSELTEXT, 0, 0);
    if (need <= 0) return "";
    // One byte more than asked for, as room for the terminating zero.
    std::string buf((size_t)need + 1, '\0');
    sptr_t got = FNSCI(sci, SCI_GETSELTEXT, 0, (sptr_t)&buf[0]);
    // An implausible second answer falls back to the first. Zero bytes at the end are removed
    // below, so it does not matter whether the length counts the terminator.
    size_t len = (size_t)(got > 0 && got <= need ? got : need);
    buf.resize(len);
    while (!buf.empty() && buf.back() == '\0') buf.pop_back();
    return buf;
}

#ifdef _WIN32
static void gather_target(TEXTMACROVALUES& v, TEDITORTAB* tab) { v.VALUE[EXTMACRO_TARGETPATH] = FNEXTTOOLSTARGETPATH(tab); }
#else
// With a project loaded the target is its output name, or else the project's name; otherwise it is
// the active file without its extension. With neither, the value stays empty.
static void gather_target(TEXTMACROVALUES& v, const std::string& file_path) {
    std::string& target = v.VALUE[EXTMACRO_TARGETPATH];
    if (G_TIDE.PROJLOADED) {
        std::string base = FNTRIMBLANKS(G_TIDE.PROJOUTPUTNAME);
        if (base.empty()) base = G_TIDE.PROJNAME;
        std::string out_dir = FNPROJECTGETACTIVEOUTPUTDIR();
        bool relative = !FNPATHABSOLUTE(FNNORMALIZESLASHES(base));
        // The output folder goes only in front of a relative name: "bin" and "app" give "bin/app"
        // under the project folder, while an absolute name is used alone.
        target = FNRESOLVEPROJECTPATH(!out_dir.empty() && relative ? out_dir + "/" + base : base);
    } else if (!file_path.empty()) {
        std::string dir = FNEXTRACTDIR(file_path);
        std::string stem = FNEXTTOOLSGETFILENAMENOEXT(file_path);
        target = FNTONATIVEPATH(dir.empty() ? stem : dir + "/" + stem);
    }
}
#endif

static void gather_compiler(TEXTMACROVALUES& v) {
    std::string c = FNTRIMBLANKS(G_TIDE.COMPILERPATH);
    if (c.empty()) c = "fbc";
    bool has_sep = c.find_first_of("/\\") != std::string::npos;
    if (!has_sep) {
        // A bare name is looked up in PATH. If that fails the name stays as it is, and the
        // compiler folder stays empty because there is no separator to cut at.
        gchar* found = g_find_program_in_path(c.c_str());
        if (found) c = FNTONATIVEPATH(FNOSTOUTF8PATH(found));
        g_free(found);
    } else {
        c = FNTONATIVEPATH(c);
    }
    v.VALUE[EXTMACRO_COMPILERPATH] = c;
    if (c.find_first_of("/\\") != std::string::npos) v.VALUE[EXTMACRO_COMPILERDIR] = FNTONATIVEPATH(FNEXTRACTDIR(c));
}

TEXTMACROVALUES FNEXTTOOLSGATHERMACROVALUES(TEDITORTAB* tab) {
    TEXTMACROVALUES v;
    // There may be no active tab either; then line and column keep "1" and the file values stay
    // empty.
    if (!tab) tab = FNGETACTIVEEDITORTAB();
    v.VALUE[EXTMACRO_LINE] = "1";
    v.VALUE[EXTMACRO_COL] = "1";
    std::string file_path;
    if (tab) {
        std::string name_source;
        if (!tab->FILEPATH.empty()) {
            file_path = FNTONATIVEPATH(tab->FILEPATH);
            v.VALUE[EXTMACRO_FILEPATH] = file_path;
            v.VALUE[EXTMACRO_FILEDIR] = FNTONATIVEPATH(FNEXTRACTDIR(file_path));
            name_source = file_path;
        } else {
            // An untitled tab still supplies a file name, but no path and no folder.
            name_source = tab->DISPLAYNAME;
        }
        v.VALUE[EXTMACRO_FILENAME] = FNEXTRACTFILENAME(name_source);
        v.VALUE[EXTMACRO_FILENAMENOEXT] = FNEXTTOOLSGETFILENAMENOEXT(name_source);
        v.VALUE[EXTMACRO_FILEEXT] = FNEXTRACTFILEEXT(v.VALUE[EXTMACRO_FILENAME]);
        GtkWidget* sci = tab->SCIWIDGET;
        if (sci && FNISSCINTILLAWIDGET(sci)) {
            // Scintilla counts lines and columns from 0, hence the + 1 below. SCI_GETCOLUMN takes
            // tab widths into account, so the column is the one seen on screen and not a byte
            // count.
            sptr_t caret = FNSCI(sci, SCI_GETCURRENTPOS);
            v.VALUE[EXTMACRO_LINE] = std::to_string((long long)FNSCI(sci, SCI_LINEFROMPOSITION, (uptr_t)caret) + 1);
            v.VALUE[EXTMACRO_COL] = std::to_string((long long)FNSCI(sci, SCI_GETCOLUMN, (uptr_t)caret) + 1);
            if (FNSCI(sci, SCI_GETSELECTIONEND) - FNSCI(sci, SCI_GETSELECTIONSTART) > 0)
                v.VALUE[EXTMACRO_SELECTEDTEXT] = selected_text(sci);
        }
    }
    if (G_TIDE.PROJLOADED) {
        v.VALUE[EXTMACRO_PROJECTPATH] = FNTONATIVEPATH(G_TIDE.PROJFILE);
        v.VALUE[EXTMACRO_PROJECTDIR] = FNTONATIVEPATH(G_TIDE.PROJDIR);
        v.VALUE[EXTMACRO_PROJECTNAME] = G_TIDE.PROJNAME;
    } else {
        // Without a project the active file's folder stands in, while project path and name stay
        // empty.
        v.VALUE[EXTMACRO_PROJECTDIR] = v.VALUE[EXTMACRO_FILEDIR];
    }
#ifdef _WIN32
    gather_target(v, tab);
#else
    gather_target(v, file_path);
#endif
    gather_compiler(v);
    return v;
}

std::string FNEXTTOOLSEXPANDWITHVALUES(const std::string& text, const TEXTMACROVALUES& values) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t end = 0;
        int k = macro_at(text, i, end);
        if (k >= 0) {
            // The inserted value is not scanned again, so selected text that contains "$(Line)"
            // stays as it is.
            out += values.VALUE[k];
            i = end;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string FNEXTTOOLSEXPANDMACROS(const std::string& text, TEDITORTAB* tab) {
    // Gathering the values queries the editor and may search PATH, so text without a macro skips
    // it.
    if (text.find("$(") == std::string::npos) return text;
    return FNEXTTOOLSEXPANDWITHVALUES(text, FNEXTTOOLSGATHERMACROVALUES(tab));
}

// ---------------------------------------------------------------------------
// Words

// Shell quoting as the GLib splitter reads it (blanks separate words; single quotes keep everything;
// double quotes keep all but \$ \` \" \\ and \newline; a backslash outside quotes takes the next
// character; "#" starting a word comments to the end of the line), with macros expanded where they are
// written, inside quotes too. A value is copied into its word as it is.
bool FNEXTTOOLSSPLITEXPAND(const std::string& text, const TEXTMACROVALUES& values, std::vector<std::string>& words,
                           std::string* error) {
    words.clear();
    std::string word;
    bool in_word = false;  // a word has begun (a character, a quote or a non-empty value)
    char quote = 0;
    // Does nothing between words, so a run of blanks produces no empty words.
    auto finish = [&] {
        if (in_word) words.push_back(word);
        word.clear();
        in_word = false;
    };
    for (size_t i = 0; i < text.size();) {
        size_t end = 0;
        int k = macro_at(text, i, end);
        if (k >= 0) {
            // Blanks and quotes in a value do not split it. With the path "/a b.bas" and nothing
            // selected, -f $(FilePath) "$(SelectedText)" gives three words: "-f", "/a b.bas" and
            // an empty one.
            word += values.VALUE[k];
            // An empty value outside quotes starts no word, so such an argument disappears
            // altogether.
            if (!values.VALUE[k].empty()) in_word = true;
            i = end;
            continue;
        }
        char c = text[i];
        if (quote == '\'') {
            if (c == '\'') quote = 0;
            else word += c;
            ++i;
        } else if (quote == '"') {
            if (c == '"') {
                quote = 0;
                ++i;
            } else if (c == '\\' && i + 1 < text.size() && strchr("$`\"\\\n", text[i + 1])) {
                // A backslash before a line feed joins the two lines, so both characters vanish.
                if (text[i + 1] != '\n') word += text[i + 1];
                i += 2;
            } else {
                word += c;
                ++i;
            }
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            finish();
            ++i;
        } else if (c == '#' && !in_word) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '\'' || c == '"') {
            quote = c;
            // The quote alone begins a word, so "" yields an empty argument.
            in_word = true;
            ++i;
        } else if (c == '\\') {
            if (i + 1 < text.size()) {
                if (text[i + 1] != '\n') {
                    word += text[i + 1];
                    in_word = true;
                }
                i += 2;
            } else {
                word += c;  // a lone backslash at the end stays
                in_word = true;
                ++i;
            }
        } else {
            word += c;
            in_word = true;
            ++i;
        }
    }
    if (quote) {
        if (error) *error = FNLANGSTR("EXT_ERR_UNMATCHED_QUOTE", "unmatched quote");
        // The caller gets no half-split list along with the error.
        words.clear();
        return false;
    }
    // The last word has no blank behind it to end it.
    finish();
    return true;
}

bool FNEXTTOOLSBUILDARGV(const std::string& command, const std::string& args, const TEXTMACROVALUES& values,
                         std::vector<std::string>& argv, std::string* error) {
    argv.clear();
    std::string cmd = FNTRIMBLANKS(command);
    // A command that starts with a quote is split into words and may carry arguments of its own.
    // Any other is one program path, blanks included, so /opt/my tool/run needs no quotes.
    if (!cmd.empty() && (cmd[0] == '"' || cmd[0] == '\'')) {
        if (!FNEXTTOOLSSPLITEXPAND(cmd, values, argv, error)) return false;
    } else if (!cmd.empty()) {
        argv.push_back(FNEXTTOOLSEXPANDWITHVALUES(cmd, values));
    }
    std::vector<std::string> rest;
    if (!FNEXTTOOLSSPLITEXPAND(FNTRIMBLANKS(args), values, rest, error)) {
        argv.clear();
        return false;
    }
    argv.insert(argv.end(), rest.begin(), rest.end());
    // The first word can be empty when the command is a macro without a value, such as
    // $(TargetPath). With a blank command, the first word of args becomes the program.
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = FNLANGSTR("EXT_ERR_NO_PROGRAM", "no program to run");
        argv.clear();
        return false;
    }
    return true;
}

std::string FNEXTTOOLSBUILDFULLCOMMANDLINE(const std::string& command, const std::string& args) {
    std::string cmd = FNTRIMBLANKS(command);
    // Quotes a command that contains a space, so the joined text still shows where the program
    // ends: my tool with -x gives "my tool" -x. Macros are left unexpanded.
    if (cmd.find(' ') != std::string::npos && !cmd.empty() && cmd[0] != '"' && cmd[0] != '\'') cmd = "\"" + cmd + "\"";
    std::string a = FNTRIMBLANKS(args);
    if (!a.empty()) cmd += " " + a;
    return cmd;
}

std::string FNEXTTOOLSTERMINALSCRIPT(const std::vector<std::string>& argv) {
    std::string s;
    // Each word is quoted separately, so the shell passes it on as one argument and does not
    // interpret its characters.
    for (const std::string& w : argv) s += (s.empty() ? "" : " ") + FNQUOTEPOSIXSHELLARG(w);
    // The ";" makes the pause follow even when the tool fails, so its output can still be read.
    // The script needs a shell whose read knows -p, such as bash.
    return s + "; echo ''; read -p 'Press Enter to close...' _";
}
