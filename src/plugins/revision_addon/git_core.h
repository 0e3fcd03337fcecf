// Git plug-in: records, the git runner, path helpers and the parsers of git's outputs.
// Nothing here touches a widget; it runs on the worker thread and in tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
// A console line split by shell-word rules (nothing expanded); false for an unclosed quote.
bool FNGITSPLITCONSOLE(const std::string& text, TGITCMD& cmd);

// Runs git once, without a shell, a terminal or standard input; output is stdout, then stderr.
// -1 when git cannot start (or the folder is gone), 1 when a signal ended it.
int64_t FNGITEXECSYNCRAW(const std::string& git_path, const std::string& work_dir, const std::vector<std::string>& args,
                         std::string& output, bool convert);
void SUBGITAPPENDTASKLOG(TGITASYNCTASK* task, const std::string& args, const std::string& output, int64_t exit_code);

std::string FNPLGQUOTEARG(const std::string& text);
std::string FNPLGNORMALIZELINEENDINGS(const std::string& text);
std::string FNPLGOSTOUTF8STR(const std::string& text);
std::string FNPLGUTF8TOOSSTR(const std::string& text);
std::string FNPLGEXTRACTPARENTDIR(const std::string& path);
std::string FNGITMAKESAFETEMPFILENAME(const std::string& prefix, const std::string& path);
// Replaces the file through a temporary one beside it: a link planted at the name is replaced,
// never followed. False when nothing could be written.
bool FNGITWRITEBINARYFILE(const std::string& path, const std::string& bytes);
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
