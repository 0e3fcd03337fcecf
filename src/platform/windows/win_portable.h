// The Windows layer's pure parts: command lines, batch text, pipe lines, wide text, folders, drives.
// No Win32 and no GLib here: the Linux build compiles this too and tests it natively.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---- Command lines ----
// One word as CommandLineToArgvW (and the C run time) splits it back: untouched when it needs no quotes,
// otherwise in double quotes with the backslashes before a quote (or before the closing quote) doubled.
std::string FNWINQUOTEARG(const std::string& word);
// The words quoted and joined with one blank.
std::string FNWINJOINARGV(const std::vector<std::string>& argv);
// Every "/" turned into "\".
std::string FNWINBACKSLASHES(const std::string& path);
// UTF-8 text of the compiler's echo line: the program in double quotes, then the argument text as given.
std::string FNWINCOMPILERECHO(const std::string& compiler, const std::string& arguments);

// ---- cmd.exe text ----
// Text for a batch line read by cmd.exe: "%" doubled everywhere; outside double quotes every one of
// & | < > ^ ( ) gets a caret, so the text never starts a second command. False for CR, LF or NUL.
bool FNWINCMDESCAPEBATCH(const std::string& text, std::string& out);
// One piece of a tool's command line: the tool's own text, or a macro's value.
struct TWINCMDPIECE {
    std::string TEXT;
    bool VALUE{false};
};
// The pieces joined for "cmd /K": the tool's own text as written; in a value, outside double quotes
// & | < > ^ ( ) get a caret. A value holding a double quote, a "%" (cmd expands it even inside quotes
// and a command line has no escape for it) or a line break cannot be made safe: false with bad = that value.
bool FNWINCMDJOINPIECES(const std::vector<TWINCMDPIECE>& pieces, std::string& out, std::string& bad);
// A mark standing for value k while a text is expanded, and the marked text cut back into pieces.
std::string FNWINVALUEMARK(int k);
std::vector<TWINCMDPIECE> FNWINPIECESFROMMARKED(const std::string& marked, const std::vector<std::string>& values);

// ---- The console batch ----
struct TWINBATCHINPUT {
    std::string SEARCHPATH;  // extra folders, ";"-joined, "\" form; empty: no PATH line
    std::string WORKDIR;     // "\" form
    std::string EXEPATH;     // "\" form
    std::string ARGS;        // the trimmed argument text as given
};
// Rows 1 to 5 of the batch (UTF-8, before the OEM conversion); false when a value cannot go into a batch.
bool FNWINBATCHROWS(const TWINBATCHINPUT& in, std::string& rows);
// The bytes written: the converted rows cut at 8,191 bytes, then CRLF and "pause" without a line end.
std::string FNWINBATCHFINISH(const std::string& converted_rows);
inline constexpr size_t WIN_BATCH_ROWS_LIMIT = 8191;

// ---- Pipe output ----
// Appends the chunk without its carriage returns and hands each line that a line feed ends to line;
// with flush a non-empty rest goes too. The buffer keeps what follows the last line feed; with a
// limit, a rest that reaches it goes as a line of its own, so a stream without line feeds is not held.
void SUBSPLITPIPECHUNKTOLINES(std::string& buffer, const std::string& chunk, bool flush,
                              const std::function<void(const std::string&)>& line, size_t limit = 0);
// The chunk cut at its first zero byte.
std::string FNWINCUTATZERO(const char* bytes, size_t count);
bool FNWINISVALIDUTF8(const std::string& bytes);
// UTF-16 code units to UTF-8; false for an unpaired surrogate.
bool FNWINUTF16TOUTF8(const std::u16string& units, std::string& out);

// ---- Debugger ----
bool FNDBGISWSTRINGGDBTYPE(const std::string& type);
std::string FNDBGWSTRADDREXPR(const std::string& expression, bool is_pointer);
std::string FNDBGDECODEWSTRMEMORY(const std::string& reply, bool with_address);
// The program's process id from a "=thread-group-started" line; 0 for any other line.
uint32_t FNWINMIINFERIORPID(const std::string& line);
// The CLI text that sets the program's PATH: the folders, ";" and the IDE's PATH, every "\" made "/".
// Empty when there are no folders.
std::string FNWINDBGPATHCLITEXT(const std::string& folders, const std::string& ide_path);
// The -data-read-memory-bytes command of a wide-text request, the address given already MI-quoted.
std::string FNWINDBGWSTRREADCOMMAND(const char* token, const std::string& quoted_address);

// ---- Folders ----
struct TWINPROFILEENV {
    std::string USERPROFILE, HOMEDRIVE, HOMEPATH, APPDATA;
    std::string CURRENTDIR;  // the process's current folder
};
// The home folder ("/" form; may end with "/").
std::string FNWINHOMEFROMENV(const TWINPROFILEENV& env);
// The explorer's home: trailing "/" removed except on a drive root ("C:/").
std::string FNWINEXPLHOMEFROMENV(const TWINPROFILEENV& env);
enum EWINCONFIGPATH {
    WINCFG_DEBUGGERINI, WINCFG_THEMEDIR, WINCFG_SHORTCUTSINI, WINCFG_LANGINI, WINCFG_KEYWORDSDIR,
    WINCFG_SYSCACHEFILE, WINCFG_HELPINI, WINCFG_TOOLSINI, WINCFG_PLUGINBASE
};
// A path inside the configuration folder, in the form its owner returns (slot: the cache file's number).
std::string FNWINCONFIGPATH(int kind, const std::string& home, int slot = 0);
// The folder FNWINCONFIGPATH(kind) asks to exist ("" for none), "\" form.
std::string FNWINCONFIGFOLDERTOMAKE(int kind, const std::string& home);

// ---- Drives ----
// "A:/" to "Z:/" for the set bits of the mask; selected: the entry of the current folder's drive, else 0.
std::vector<std::string> FNWINDRIVELIST(uint32_t mask, const std::string& current_dir, int& selected);

// ---- The builder's Windows values ----
// The program a single source builds: beside it, with ".exe", in "\" form.
std::string FNWINSINGLEFILEEXEPATH(const std::string& source_path);
// A project's output: OutputName, else Name, with ".exe" for target types 0, 1 and 4 unless it has it.
std::string FNWINPROJECTOUTPUTRELPATH(const std::string& output_name, const std::string& name, int64_t target_type);
// Project items the linker takes: ".rc", ".res", ".o", ".obj", ".a", ".lib" (any case).
bool FNWINISLINKINPUT(const std::string& path);
inline constexpr const char* WIN_QUICKRUN_EXE = "FBTEMP.exe";

// ---- $(TargetPath) ----
struct TWINTARGETINPUT {
    bool PROJLOADED{false};
    std::string PROJOUTPUTNAME, PROJNAME, PROJDIR;
    int64_t PROJTARGETTYPE{0};
    std::string OUTPUTDIR;  // the project's active output folder
    std::string FILEPATH;   // the tab's file, empty without one
};
std::string FNWINTARGETPATH(const TWINTARGETINPUT& in);
