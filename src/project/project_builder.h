// Compiler command lines, compiling files and projects, and running the results in a terminal.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Shell words.
std::string FNQUOTEPOSIXSHELLARG(const std::string& text);
std::string FNESCAPEPOSIXPATH(const std::string& path);
// The text as one double-quoted shell word.
std::string FNDOUBLEQUOTESHELLWORD(const std::string& text);

// A compiler command: the text echoed to the Build Output and the argument vector actually run.
// Words (paths, names) are quoted in the text and kept whole in the vector; option texts appear in the
// text as written and are split into the vector with shell-word rules, never given to a shell.
struct TCOMMANDLINE {
    std::string TEXT;
    std::vector<std::string> ARGV;
    bool VALID{true};
    std::string ERROR;
};
void SUBCMDADDWORD(TCOMMANDLINE& cmd, const std::string& word);
void SUBCMDADDOPTIONS(TCOMMANDLINE& cmd, const std::string& options);
// Splits an option text with shell-word rules; false (and an error text) for unbalanced quotes.
bool FNSPLITSHELLWORDS(const std::string& text, std::vector<std::string>& out, std::string* error = nullptr);

// Command-line pieces.
std::string FNGETTARGETFLAG(intptr_t target_type);
std::string FNGETPROJECTEFFECTIVECOMPILERFLAGS();
std::string FNGETTOOLBARSELECTEDFLAGS();
std::string FNENSUREDEBUGFLAG(const std::string& flags);
std::string FNGETSINGLEFILEEXEPATH(const std::string& source_path);
std::string FNRESOLVESINGLEFILERESOURCEARGS(const std::string& source_path);
std::string FNGETPROJECTOUTPUTRELPATH();
std::string FNGETPROJECTOUTPUTFULLPATH();
std::string FNGETOBJFILENAMEFORMODULE(const std::string& object_folder, const std::string& module_path);
std::string FNCOLLECTPROJECTDIRECTMODULEARGS(std::string& main_option, intptr_t& module_count);
std::string FNCOLLECTPROJECTLINKRESOURCES();
void SUBBUILDERAPPENDUNIQUERUNPATHPART(std::string& list, const std::string& part, const std::string& separator);

// The compiler program of the settings (trimmed, "fbc" when empty).
std::string FNGETCOMPILERPROGRAM();
// In a freshly forked child, before exec: default SIGPIPE, an empty signal mask and no
// descriptor above 2 but keep_fd (only async-signal-safe calls).
void SUBCHILDPREPAREFOREXEC(int keep_fd = -1);
// How FNSPAWNPROGRAM starts a child.
struct TSPAWNOPTIONS {
    int STDOUTFD{-1};             // -1: inherited
    int STDERRFD{-1};             // -1: inherited; may be STDOUTFD
    bool STDINNULL{true};         // stdin from /dev/null, else inherited
    const char* WORKDIR{nullptr}; // the child's folder (native); null or empty: the IDE's own, which never changes
    bool NEWGROUP{false};         // leader of a new process group
    bool DETACH{false};           // not a child of the IDE: adopted by init, nothing to reap; returns 0
};
// Starts program (a path) with argv; the pid, or -1 with the errno of what failed (fork, chdir, exec).
pid_t FNSPAWNPROGRAM(const std::string& program, const std::vector<std::string>& argv, const TSPAWNOPTIONS& options,
                     int* error = nullptr);
// Joins the run threads; those still waiting for their terminal stop waiting (the program goes on).
void SUBBUILDERSHUTDOWN();
// Runs the compiler (args: its arguments; the program is put first) and lists its output; true on exit 0.
// Whether a build (or a Quick Run's compile) is running.
bool FNBUILDERISBUSY();
// While a build runs: writes the refusal to the Log page and returns true.
bool FNBUILDERREFUSEWHILEBUSY();
// The toolbar's build, run and debug buttons are insensitive while a build runs.
void SUBBUILDERSYNCACTIONSENSITIVITY();
// Whether a source that Build and Debug would compile now is newer than the program (or it is missing).
bool FNDEBUGTARGETOLDERTHANSOURCES(const std::string& exe);
bool FNRUNCOMPILERPIPE(const std::string& compiler, const TCOMMANDLINE& args);

// The tab being quick-run, while such a compile runs.
struct TQUICKRUNTARGET {
    uint64_t TABSERIAL{0};
    std::string DISPLAYNAME;
    std::string FILEPATH;
    std::string TEMPSOURCE;
};
bool FNBUILDERGETQUICKRUNTAB(TQUICKRUNTARGET& out);

// Single-file build.
void SUBBUILDCURRENTFILE(bool run_after);
// The build of one saved source, from a copy of its path and tab name; true on success.
bool FNBUILDSOURCEFILE(const std::string& source_path, const std::string& tab_name, bool run_after);

// Project build.
bool FNBUILDPROJECTINTERNAL(bool force_full, bool run_after, bool debug_build);
void SUBBUILDPROJECT(bool force_full, bool run_after);

// Running programs.
struct TRUNREQUEST {
    std::string EXEPATH;
    std::string ARGS;           // shell words; each reaches the program as one argument
    std::string WORKDIR;
    std::string SEARCHPATH;
    std::string EXTRATEMPFILE;
    bool DELETEEXE{false};
    bool ISGUI{false};
    bool KEEPCONSOLEOPEN{false};
    std::string TERMINALPATH;
};
void SUBRUNCURRENTFILEBINARY();
void SUBRUNPROJECTBINARY();
void SUBLAUNCHEXECUTABLEINTERMINAL(const std::string& exe, bool is_gui, const std::string& extra_temp_file,
                                   bool delete_exe, bool use_project_settings);
void SUBSTARTEXETHREAD(TRUNREQUEST* request);
std::string FNDETECTLINUXTERMINAL(const std::string& setting);
// The terminal's argument vector that runs shell_text with sh -c (the terminal setting may carry options).
std::vector<std::string> FNTERMINALARGVFORSHELLTEXT(const std::string& terminal_setting, const std::string& shell_text);
std::string FNBUILDMERGEDRUNPATH(const std::string& project_search, bool project_run);

// What a run does, composed from a request without touching anything (the run thread's plan).
struct TRUNPLAN {
    std::string SCRIPTPATH;     // empty when no script is written
    std::string SCRIPTTEXT;
    std::vector<std::string> TERMINALARGV;
    std::string COMMANDTEXT;    // the terminal command as a shell would read it (for reference)
    bool SCRIPTCLEANS{false};   // the script/command removes the request's temporary files itself
    bool VALID{true};           // false when the arguments cannot be split into words (nothing runs)
    std::string ERROR;
};
// script_path: the name the script was created under (empty: the usual name in the executable's folder).
// The program and each of its arguments (split with shell-word rules) are quoted words in the command.
TRUNPLAN FNCOMPOSERUNPLAN(const TRUNREQUEST& request, const std::string& script_path = "");
