// The Windows layer's Win32 parts: processes and pipes, the GDB transport, tools, stamps, folders, help.
// No GTK here: the GUI is reached through the hooks, which the GTK glue (or a test) installs once,
// before any of these functions runs.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/windows/win_portable.h"

struct TRUNREQUEST;

struct TWINHOOKS {
    // Runs the function later on the GUI thread; callable from any thread.
    std::function<void(std::function<void()>)> POST;
    // A Build Output row (kind 0 classify, 1 error), a Log line, pending GUI events served: GUI thread only.
    std::function<void(const std::string&, int)> BUILDLINE;
    std::function<void(const std::string&)> LOG;
    std::function<void()> PUMP;
    // A translated text by key, with its English default.
    std::function<std::string(const char*, const char*)> LANGTEXT;
    // One line of the current GDB session, on the GUI thread.
    std::function<void(const std::string&)> GDBLINE;
};
void SUBWINSETHOOKS(const TWINHOOKS& hooks);

// Texts with "%1" replaced, through the LANGTEXT hook.
std::string FNWINTEXTFMT1(const char* key, const char* english, const std::string& arg);

// ---- Strings and the environment, all read wide ----
std::wstring FNWINWIDE(const std::string& utf8);
std::string FNWINUTF8(const std::wstring& wide);
std::string FNWINGETENV(const char* name);
std::string FNWINCURRENTDIR();
// Compiler and tool output: a byte order mark or valid UTF-8 kept, other bytes read as code page 866.
std::string FNWINDECODEOEMOUTPUT(const std::string& bytes);

// ---- Files ----
bool FNWINFILEEXISTS(const std::string& path);
bool FNWINDIREXISTS(const std::string& path);
bool FNWINREMOVEFILE(const std::string& path);
bool FNWINMAKEDIRS(const std::string& path);
int64_t FNGETFILEDISKTIMESTAMP(const std::string& path);
// The last write in local time, as days since 1899-12-30 (the fraction the time of day); 0 when unknown.
double FNWINFILELOCALDAYS(const std::string& path);
// Returns when the file exists or after 2 seconds, checking every 20 ms.
void SUBWAITFORFILE(const std::string& path);
// open() of a UTF-8 name, in binary mode and not inherited by children (what O_CLOEXEC gives on POSIX).
int FNWINOPENFILE(const std::string& path, int flags, int mode = 0666);
// Renames unless the new name is taken, by a file or a folder; a change of case only is a rename.
bool FNWINRENAMENOREPLACE(const std::string& from, const std::string& to);
// The volume and file index of a file or folder: one key per real one, whichever name leads to it.
bool FNWINFILEIDENTITY(const std::string& path, uint64_t& volume, uint64_t& index);
// The folder of the program's own file, UTF-8 in "/" form.
std::string FNWINEXEDIR();
// A whole file mapped read-only by its UTF-8 name (an empty one: true with no view); false when it cannot be
// opened or mapped. The view stays valid until SUBWINUNMAPFILE, whatever happens to the name meanwhile.
bool FNWINMAPFILE(const std::string& path, const void*& base, size_t& size);
void SUBWINUNMAPFILE(const void* base);
// A plug-in library by its UTF-8 path (null when it does not load), one of its exports, and its release.
void* FNWINLOADLIBRARY(const std::string& path);
void* FNWINLIBRARYSYMBOL(void* library, const char* name);
void SUBWINFREELIBRARY(void* library);

// ---- Processes ----
// The end of a child: false for a null handle, a failed exit-code read or a code other than 0.
bool FNWAITCHILDEXITOK(void* process);
// The console branch of the run thread: writes and runs the batch, reads the request, does not free it.
// False when shut-down came before the console ended.
bool SUBRUNINCONSOLEBATCH(TRUNREQUEST* request);
// At shut-down, before the run threads are joined: they stop waiting for their programs.
void SUBWINSTOPRUNWAITS();
// The compiler run (FNRUNCOMPILERPIPE) and the run thread (SUBSTARTEXETHREAD) keep the builder's
// declarations in project/project_builder.h.

// ---- Programs run from an argument list ----
struct TWINARGVRESULT {
    int64_t EXITCODE{-1};
    std::string OUTPUT, ERRORS;  // raw bytes of stdout and stderr, zero bytes kept
    bool LAUNCHFAILED{false};
};
// Runs argv[0] (a path, or a name looked up as CreateProcessW does) with the words quoted so the program
// reads them back unchanged, in workdir (empty: the IDE's own; a missing folder: not started), stdin at end
// of file, no console window, the IDE's environment with the given variables set. Waits for its end on the
// calling thread.
TWINARGVRESULT FNWINRUNARGV(const std::vector<std::string>& argv, const std::string& workdir,
                            const std::vector<std::pair<std::string, std::string>>& variables);

// ---- External tools ----
struct TWINTOOLRESULT {
    int64_t EXITCODE{-1};
    std::string OUTPUT;  // raw bytes, when captured
    bool LAUNCHFAILED{false};
};
// Runs a captured tool to its end on the calling worker thread. With capture the output bytes are kept,
// otherwise each raw line goes to line (on this thread). Stdin is at end of file; stderr joins stdout.
TWINTOOLRESULT FNWINRUNCAPTUREDTOOL(const std::string& command_line, const std::string& workdir, bool capture,
                                    const std::function<void(const std::string&)>& line);
// Ends the running captured tool and its process tree; nothing when none runs.
void SUBWINSTOPCAPTUREDTOOL();
// Starts a tool nobody waits for, in a console of its own (cmd /K) when asked; false after a Log line.
bool FNWINSTARTDETACHEDTOOL(const std::string& command, const std::string& command_line, const std::string& workdir,
                            bool console);

// ---- GDB ----
// Starts GDB for a new session: the program with --interpreter=mi3 -q, on two pipes with a reader thread.
bool FNWINGDBSTART(const std::string& program);
// Queues one command (a line feed is added); a writer thread sends it, so the GUI thread never blocks.
void SUBWINGDBSEND(const std::string& command);
// Breaks into the debugged program (its pid comes from GDB's thread-group notification).
void SUBWINGDBINTERRUPT();
void SUBWINGDBINTERRUPTPID(uint32_t pid);
// Ends the session: lines it still has under way are dropped, GDB is terminated.
void SUBWINGDBSTOP(bool program_running);
bool FNWINGDBACTIVE();
uint32_t FNWINGDBINFERIORPID();
// Waits for the sessions' threads (program end).
void SUBWINGDBSHUTDOWN();

// ---- Folders and drives ----
// The home folder ("/" form) and the explorer's home, from the profile variables read wide.
std::string FNWINUSERHOMEDIR();
std::string FNEXPLGETUSERHOMEDIR();
// A path of the configuration folder in its owner's form (EWINCONFIGPATH), creating folders as its owner does.
std::string FNWINCONFIGFILEPATH(int kind, int slot = 0);
uint32_t FNWINLOGICALDRIVES();

// ---- CHM help through the HTML Help control ----
void SUBHELPHTMLHELPOPEN(const std::string& help_file, const std::string& keyword);
void SUBHELPHTMLHELPSHUTDOWN();

// ---- Folder walks and file status (the backup store's POSIX calls) ----
// The entries of a folder other than "." and "..", UTF-8; false when it cannot be listed.
bool FNWINLISTDIR(const std::string& path, std::vector<std::string>& names);
struct TWINFILESTATUS {
    bool ISDIR{false};
    bool ISLINK{false};  // a reparse point (symbolic link or junction) itself; only when not followed
    int64_t SIZE{0};
    int64_t WRITETIME{0};  // last write, 100 ns units since 1601
    uint64_t VOLUME{0}, INDEX{0};  // identity, only when followed
};
// The status of a file or folder; follow reads what a link leads to, otherwise the link itself.
bool FNWINFILESTATUS(const std::string& path, bool follow, TWINFILESTATUS& status);
// Makes one folder; false when it exists already or cannot be made.
bool FNWINMAKEDIR(const std::string& path);
// Removes an empty folder, or a link to a folder (its target is not entered).
bool FNWINREMOVEDIR(const std::string& path);
// The final path of an existing file or folder, links resolved, "/" form; "" when it cannot be had.
std::string FNWINREALPATH(const std::string& path);
// Bytes in the ANSI code page as UTF-8; false when they are not valid in it.
bool FNWINACPTOUTF8(const std::string& bytes, std::string& out);

// ---- Programs run from an argument list, one output stream ----
// FNWINRUNARGV with stderr written into the stdout pipe: OUTPUT holds both in the order the program
// wrote them, ERRORS stays empty.
TWINARGVRESULT FNWINRUNARGVMERGED(const std::vector<std::string>& argv, const std::string& workdir,
                                  const std::vector<std::pair<std::string, std::string>>& variables);
