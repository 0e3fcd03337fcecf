// External tools: the table and tools.ini, macros and argument vectors, runs, the Tools menu and its dialog.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

struct TEDITORTAB;

constexpr int EXTTOOL_CAPACITY = 32;

// One external tool. OUTPUTMODE: 0 Log, 1 detached, 2 replace selection; SAVEMODE: 0 none, 1 current, 2 all.
struct TEXTERNALTOOL {
    std::string NAME;
    std::string COMMAND;
    std::string ARGS;
    std::string WORKDIR;
    int64_t OUTPUTMODE{0};
    int64_t SAVEMODE{0};
    bool RUNINTERMINAL{false};
    bool RELOADAFTER{false};
    std::string SHORTCUT;
};

// The table and tools.ini.
std::string FNEXTTOOLSGETINIPATH();
void SUBEXTTOOLSLOADFROMINI();
// False when the file could not be written (the table keeps its tools either way).
bool SUBEXTTOOLSSAVETOINI();
intptr_t FNEXTTOOLSGETCOUNT();
bool FNEXTTOOLSGETBYINDEX(intptr_t index, TEXTERNALTOOL& tool);
// Index of the first tool bound to the binding text, -1 for none.
intptr_t FNEXTTOOLSFINDBYSHORTCUT(const std::string& binding);
void SUBEXTTOOLINITDEFAULT(TEXTERNALTOOL& tool);
// Replaces the table (at most EXTTOOL_CAPACITY tools are taken).
void SUBEXTTOOLSSETTABLE(const TEXTERNALTOOL* tools, intptr_t count);
// The pure halves of reading and writing: a file's text to tools (returns the count) and back.
intptr_t FNEXTTOOLSPARSEINI(const std::string& text, TEXTERNALTOOL* tools);
std::string FNEXTTOOLSSERIALIZEINI(const TEXTERNALTOOL* tools, intptr_t count);
// The label a tool shows: its trimmed name, or the default name when that is empty.
std::string FNEXTTOOLDISPLAYNAME(const TEXTERNALTOOL& tool);

// Macros. Value slots in the order the dialog offers them.
enum EEXTMACRO {
    EXTMACRO_FILEPATH, EXTMACRO_FILEDIR, EXTMACRO_FILENAME, EXTMACRO_FILENAMENOEXT, EXTMACRO_FILEEXT,
    EXTMACRO_PROJECTPATH, EXTMACRO_PROJECTDIR, EXTMACRO_PROJECTNAME, EXTMACRO_TARGETPATH,
    EXTMACRO_COMPILERPATH, EXTMACRO_COMPILERDIR, EXTMACRO_LINE, EXTMACRO_COL, EXTMACRO_SELECTEDTEXT,
    EXTMACRO_COUNT
};
struct TEXTMACROVALUES {
    std::string VALUE[EXTMACRO_COUNT];
};
// The macro text ("$(FilePath)") and its description (translated) of a slot.
std::string FNEXTTOOLSMACROTEXT(int slot);
std::string FNEXTTOOLSMACRODESCRIPTION(int slot);
// The values of the moment for a tab (null: the active tab, which may be null too).
TEXTMACROVALUES FNEXTTOOLSGATHERMACROVALUES(TEDITORTAB* tab);
// Text with every known macro replaced by its value; unknown ones stay as written.
std::string FNEXTTOOLSEXPANDWITHVALUES(const std::string& text, const TEXTMACROVALUES& values);
std::string FNEXTTOOLSEXPANDMACROS(const std::string& text, TEDITORTAB* tab);
// Splits a tool's own text into words by shell quoting rules and expands macros inside each word: a value
// never splits, joins or quotes words. A word that is only unquoted macros with empty values vanishes.
// False (and an error text) for an unmatched quote.
bool FNEXTTOOLSSPLITEXPAND(const std::string& text, const TEXTMACROVALUES& values, std::vector<std::string>& words,
                           std::string* error = nullptr);
// The argument vector of a tool: the command (one word unless it begins with a quote) and the arguments.
bool FNEXTTOOLSBUILDARGV(const std::string& command, const std::string& args, const TEXTMACROVALUES& values,
                         std::vector<std::string>& argv, std::string* error = nullptr);
std::string FNEXTTOOLSBUILDFULLCOMMANDLINE(const std::string& command, const std::string& args);
std::string FNEXTTOOLSGETFILENAMENOEXT(const std::string& path);

// Runs.
void SUBEXTTOOLSRUNBYINDEX(intptr_t index);
void SUBEXTTOOLSSTOPRUNNING();
bool FNEXTTOOLSISRUNNING();
void SUBEXTTOOLSSETSTOPSENSITIVE(bool sensitive);
bool FNEXTTOOLSISTABSTILLOPEN(uint64_t serial);
// Splits output bytes into lines: CR dropped, each complete line (and with flush the rest) passed on.
void SUBEXTTOOLSSPLITCHUNK(std::string& buffer, const std::string& chunk, bool flush,
                           const std::function<void(const std::string&)>& line);
std::string FNEXTTOOLSDECODEOUTPUTTOUTF8(const std::string& bytes);
// The shell text a terminal runs for a tool's argument vector: every word single-quoted, then the wait.
std::string FNEXTTOOLSTERMINALSCRIPT(const std::vector<std::string>& argv);

// The Tools menu and the dialog.
void SUBREFRESHTOOLSMENU();
void SUBSHOWEXTERNALTOOLSDIALOG();
