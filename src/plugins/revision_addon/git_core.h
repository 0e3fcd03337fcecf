// Git plug-in: records, the git runner, path helpers, the tasks' file calls and the parsers of git's
// outputs. Nothing here touches a widget; it runs on the worker thread and in tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum : uint64_t {
    GITTASK_INIT = 1,
    GITTASK_REFRESH,
    GITTASK_CHECKOUT,
    GITTASK_NEWBRANCH,
    GITTASK_STAGE,
    GITTASK_UNSTAGE,
    GITTASK_STAGEALL,
    GITTASK_UNSTAGEALL,
    GITTASK_DISCARD,
    GITTASK_COMMIT,
    GITTASK_COMMITPUSH,
    GITTASK_PULL,
    GITTASK_PUSH,
    GITTASK_FETCH,
    GITTASK_COMMITFILES,
    GITTASK_DIFFWORKING,
    GITTASK_DIFFCOMMITFILE,
    GITTASK_CONSOLE,
};

// Trimmed of spaces (tabs stay).
std::string FNGITTRIM(const std::string& s);

struct TGITCHANGEITEM {
    std::string STATUS;
    std::string PATH;
    std::string ORIGPATH;
    bool UNTRACKED{false};
};

struct TGITCOMMITITEM {
    std::string HASH;
    std::string SHORTHASH;
    std::string SUBJECT;
    std::string AUTHOR;
    std::string DATE;
};

struct TGITCOMMITFILEITEM {
    std::string STATUS;
    std::string PATH;
};

struct TGITASYNCTASK {
    uint64_t KIND{0};
    std::string WORKDIR;
    std::string GITPATH;
    std::string ARG1;
    std::string ARG2;
    bool FLAG{false};
    std::string USERNAME;
    std::string USEREMAIL;
    std::string TEMPDIR;
    std::string LOG;
    int64_t EXITCODE{0};
    bool SUCCESS{false};
    bool HASSTATUS{false};
    std::string BRANCH{"HEAD"};
    int32_t AHEAD{0};
    int32_t BEHIND{0};
    std::vector<std::string> BRANCHES;
    std::vector<TGITCHANGEITEM> STAGED;
    std::vector<TGITCHANGEITEM> CHANGES;
    bool HASLOG{false};
    std::vector<TGITCOMMITITEM> COMMITS;
    bool HASFILES{false};
    std::vector<TGITCOMMITFILEITEM> FILES;
    std::string DIFFLEFT;
    std::string DIFFRIGHT;
    // The commit whose files a refresh also fetches: the selected one while it is in the history.
    std::string SELHASH;
};

void SUBFREEGITASYNCTASK(TGITASYNCTASK* task);

// One git command: the argument vector after the program and its "-c core.quotepath=false", and
// the text the Git Console shows for it.
struct TGITCMD {
    std::vector<std::string> ARGS;
    std::string TEXT;
    // Paths are taken as names, not patterns (off for console lines, which keep git's own rules).
    bool LITERAL{true};
};
// Literal words, then arguments that the text shows quoted ("add -- \"a b.bas\"").
TGITCMD FNGITCMD(const std::vector<std::string>& words, const std::vector<std::string>& quoted = {});
// A console line split into words by FNGITSPLITWORDS; false when it cannot be split.
bool FNGITSPLITCONSOLE(const std::string& text, TGITCMD& cmd);
// Words by the system's rules, nothing expanded: shell-word rules on POSIX, on Windows the C run time's,
// by which git splits its own command line there. False for an unclosed quote.
bool FNGITSPLITWORDS(const std::string& text, std::vector<std::string>& words);
// The C run time's splitting of the words after a program's name, as CommandLineToArgvW does it, except
// that an unclosed quote gives false.
bool FNGITSPLITWINWORDS(const std::string& text, std::vector<std::string>& words);
// The words that start git: the program (trimmed, "git" when empty; split when written in quotes), the
// option "-c core.quotepath=false", then args. False when a quoted program cannot be split.
bool FNGITBUILDARGV(const std::string& git_path, const std::vector<std::string>& args, std::vector<std::string>& argv);

// Runs git once, without a shell, a terminal or standard input (and without a console window on
// Windows). Output is stdout, then stderr; on Windows the two share one pipe and arrive as written.
// -1 when git cannot start (or the folder is gone), 1 when a signal ended it.
int64_t FNGITEXECSYNCRAW(const std::string& git_path, const std::string& work_dir, const std::vector<std::string>& args,
                         std::string& output, bool convert);
void SUBGITAPPENDTASKLOG(TGITASYNCTASK* task, const std::string& args, const std::string& output, int64_t exit_code);

std::string FNPLGQUOTEARG(const std::string& text);
std::string FNPLGNORMALIZELINEENDINGS(const std::string& text);
// Valid UTF-8 as it is, else from the locale's character set (the ANSI code page on Windows), else
// FNGITKEEPTEXTBYTES.
std::string FNPLGOSTOUTF8STR(const std::string& text);
// Tab, line feed, carriage return and bytes 32 to 127 kept, every other byte "?": the length stays.
std::string FNGITKEEPTEXTBYTES(const std::string& text);
std::string FNPLGUTF8TOOSSTR(const std::string& text);
std::string FNPLGEXTRACTPARENTDIR(const std::string& path);
std::string FNGITMAKESAFETEMPFILENAME(const std::string& prefix, const std::string& path);

// ---- The tasks' file calls (git_files.cpp), on each system's own calls ----
// Replaces the file through a temporary one beside it: a link planted at the name is replaced,
// never followed. False when nothing could be written.
bool FNGITWRITEBINARYFILE(const std::string& path, const std::string& bytes);
// A new file from a template whose "XXXXXX" becomes a name nobody holds; path receives the name.
// False, with nothing left behind, when it cannot be made or written.
bool FNGITWRITEUNIQUEFILE(const std::string& tmpl, const std::string& bytes, std::string& path);
// Creates the file only when nothing is at the name (a file, folder or link stays as it is).
bool FNGITCREATENEWFILE(const std::string& path, const std::string& bytes);
// A folder, links followed.
bool FNGITISFOLDER(const std::string& path);
// A folder itself, not a link to one.
bool FNGITISPLAINFOLDER(const std::string& path);
// Anything at the name, a dangling link too.
bool FNGITPATHEXISTS(const std::string& path);
// Removes a file or a link (never what it leads to); error receives the system's message line.
// True when nothing is left at the name.
bool FNGITREMOVEENTRY(const std::string& path, std::string& error);
// Removes a folder with everything in it; links inside are removed, never followed.
void SUBGITREMOVETREE(const std::string& path);
bool FNGITMAKEDIRS(const std::string& path);
// A new folder of this process's own in the system's temporary folder ("zunvar-git-" and a unique
// tail), "/" separators; empty when none can be made.
std::string FNGITMAKEPRIVATETEMPDIR();
// The folder for diff copies and message files: TempDir when it is usable, else a private one made once.
std::string FNGITTASKTEMPDIR(const std::string& setting);
void SUBGITREMOVEPRIVATETEMPDIR();

// ---- One task's git commands (git_steps.cpp), on the worker thread ----
// The commands of the task's kind, the transcript and the outcome filled in.
void SUBGITRUNTASKKIND(TGITASYNCTASK* task);
// Whether the panel's state is fetched again after the task.
bool FNGITTASKREFRESHES(const TGITASYNCTASK* task);
// Status, branches, history and the files of the selected (or newest) commit.
void SUBGITREFRESHTASK(TGITASYNCTASK* task);

// git's C-style quoted name starting at text[pos] == '"': the decoded bytes; pos moves past the
// closing quote. False when the quote is not closed.
bool FNGITCUNQUOTE(const std::string& text, size_t& pos, std::string& out);

void SUBGITPARSEBRANCHHEADER(const std::string& line, TGITASYNCTASK* task);
void SUBGITPARSESTATUS(const std::string& output, TGITASYNCTASK* task);
void SUBGITPARSEBRANCHLIST(const std::string& output, TGITASYNCTASK* task);
void SUBGITPARSELOG(const std::string& output, int64_t exit_code, TGITASYNCTASK* task);
void SUBGITPARSECOMMITFILES(const std::string& output, TGITASYNCTASK* task);

// The history query's and the commit-files query's commands.
TGITCMD FNGITLOGCMD();
TGITCMD FNGITCOMMITFILESCMD(const std::string& hash);
