/*
 * Turns the editor's current file or its loaded project into compiler command lines, runs the
 * compiler while the GUI stays responsive, and starts the built program in a terminal. Settings
 * and project data come from the global G_TIDE. A command grows as echo text and argument words
 * side by side, and FNRUNCOMPILERPIPE lists the merged output line by line. A build entry point
 * first asks FNBUILDERREFUSEWHILEBUSY and then holds a TBUILDRUN for its whole duration. Launches
 * copy what they need into a TRUNREQUEST, which a separate thread composes, runs and frees;
 * SUBBUILDERSHUTDOWN joins those threads.
 */
#include "project/project_builder.h"
#include "project/project_builder_private.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <glib.h>
#include <glib/gstdio.h>
#ifndef _WIN32
#include <glib-unix.h>
#endif

#include "editor/gui_editor.h"
#include "editor/encoding_utils.h"
#include "plugins/host/plugin_manager.h"
#include "shell/ui_icons.h"
#include "project/callbacks.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/gui_toolbar.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#include "platform/windows/win_portable.h"
#endif

// Passed to execve by child_exec, so a spawned program gets the editor's own environment.
extern char** environ;

using namespace builder_private;

// Used when FNCOMPOSERUNPLAN gets no script path. Keep the three-character ".sh" ending:
// run_script_candidate cuts exactly that many characters off before it adds a number.
static const char* RUN_SCRIPT_NAME = "make_zunvar1221.sh";

// ---------------------------------------------------------------------------
// Shell words

std::string FNQUOTEPOSIXSHELLARG(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so an apostrophe closes the quote, adds an
        // escaped one and opens a new quote: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string FNESCAPEPOSIXPATH(const std::string& path) {
    static const char* special = " \t\n\\\"'`|&;<>()$*?[#~=%";
    std::string out;
    for (char c : path) {
        // strchr also finds the terminating zero of its search string, so a zero character in the
        // path would count as special without the second test.
        if (strchr(special, c) && c != '\0') out += '\\';
        out += c;
    }
    return out;
}

std::string FNDOUBLEQUOTESHELLWORD(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // These four characters keep a meaning inside double quotes, so each gets a backslash: a$b
        // becomes "a\$b". Blanks and apostrophes need none.
        if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out + "\"";
}

#ifndef _WIN32  // Windows: win_builder_words.cpp
// Splits by shell quoting rules without running a shell, so $NAME and * stay literal. On success
// out holds the words, possibly none; on failure out is empty, error (if given) receives GLib's
// message and the result is false.
bool FNSPLITSHELLWORDS(const std::string& text, std::vector<std::string>& out, std::string* error) {
    out.clear();
    // Blank text counts as zero words and succeeds, so an unset option field does not stop a
    // build.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return true;
    gint argc = 0;
    gchar** argv = nullptr;
    GError* err = nullptr;
    if (!g_shell_parse_argv(text.c_str(), &argc, &argv, &err)) {
        // Only blanks and comments: no words at all.
        bool empty = err && g_error_matches(err, G_SHELL_ERROR, G_SHELL_ERROR_EMPTY_STRING);
        if (error && err && !empty) *error = err->message;
        if (err) g_error_free(err);
        return empty;
    }
    for (gint i = 0; i < argc; ++i) out.push_back(argv[i]);
    g_strfreev(argv);
    return true;
}
#endif

// Puts one blank between pieces and skips empty ones, so the echoed command has no leading blank
// or gaps from unset options.
static void cmd_append_text(TCOMMANDLINE& cmd, const std::string& text) {
    if (text.empty()) return;
    if (!cmd.TEXT.empty()) cmd.TEXT += ' ';
    cmd.TEXT += text;
}

#ifndef _WIN32  // Windows: win_builder_words.cpp
// Adds one argument that is taken literally. TEXT gets the quoted form for the echo, ARGV the raw
// word for exec, and both must grow together or the listed command would differ from the one run.
// An empty word is kept, shown as ''.
void SUBCMDADDWORD(TCOMMANDLINE& cmd, const std::string& word) {
    cmd_append_text(cmd, FNQUOTEPOSIXSHELLARG(word));
    cmd.ARGV.push_back(word);
}
#endif

// Runs of blanks between words become one, as the shell reads them; quoted and escaped blanks stay.
static std::string single_blanks(const std::string& options) {
    std::string out;
    // Holds the quote character that is open, or 0 outside quotes. Only with 0 is a blank a
    // separator, so a   "b  c" becomes a "b  c" with the inner blanks intact.
    char quote = 0;
    bool separated = false;
    for (size_t i = 0; i < options.size(); ++i) {
        char c = options[i];
        bool blank = quote == 0 && (c == ' ' || c == '\t');
        if (blank) {
            if (!separated) out += ' ';
            separated = true;
            continue;
        }
        separated = false;
        out += c;
        // Outside single quotes a backslash takes the next character with it. Without this an
        // escaped blank would be read as a separator, and an escaped quote would open or close a
        // quoted part.
        if (quote != '\'' && c == '\\' && i + 1 < options.size())
            out += options[++i];
        else if (quote == 0 && (c == '\'' || c == '"'))
            quote = c;
        else if (quote != 0 && c == quote)
            quote = 0;
    }
    return out;
}

// Adds a text that may hold several options. The text joins the echo before it is split, so the
// user still sees options that cannot be split; such a text adds nothing to ARGV and clears VALID,
// which makes FNRUNCOMPILERPIPE refuse to start the compiler.
void SUBCMDADDOPTIONS(TCOMMANDLINE& cmd, const std::string& options) {
    std::string t = FNTRIMBLANKS(options);
    if (t.empty()) return;
    cmd_append_text(cmd, single_blanks(t));
    std::vector<std::string> words;
    std::string err;
    if (!FNSPLITSHELLWORDS(t, words, &err)) {
        cmd.VALID = false;
        // The first failure is kept; later ones leave the message alone but VALID stays false.
        if (cmd.ERROR.empty()) cmd.ERROR = t + ": " + err;
        return;
    }
    cmd.ARGV.insert(cmd.ARGV.end(), words.begin(), words.end());
}

// Pieces joined with one blank each (an empty piece leaves two blanks), then trimmed.
std::string builder_private::join_options(std::initializer_list<std::string> pieces) {
    std::string out;
    bool first = true;
    for (const std::string& p : pieces) {
        if (!first) out += ' ';
        out += p;
        first = false;
    }
    return FNTRIMWHITE(out);
}

// Only the flags are lowered, so option must be given in lower case. Blanks around both sides make
// it a whole-word test: " -g " is found in "-w all -g" but not in "-gen gcc". An option passed
// without them matches as plain text.
bool builder_private::contains_nocase_padded(const std::string& flags, const char* option) {
    return (" " + FNASCIILOWER(FNTRIMWHITE(flags)) + " ").find(option) != std::string::npos;
}

// ---------------------------------------------------------------------------
// Command-line pieces

std::string FNGETTARGETFLAG(intptr_t target_type) {
    // Type 4 adds no target switch, and an unlisted number counts as a console program. Elsewhere
    // 2 and 3 are treated as libraries: they need no main module and are not run.
    switch (target_type) {
        case 1: return "-s gui";
        case 2: return "-lib";
        case 3: return "-dll";
        case 4: return "";
        default: return "-s console";
    }
}

// True when the active configuration index may be used on PROJCONFIGS. It is checked against the
// count and the fixed capacity, so callers index the array without a test of their own.
static bool project_config_applies() {
    return G_TIDE.PROJLOADED && G_TIDE.PROJUSEBUILDCONFIGS && G_TIDE.PROJACTIVECONFIG >= 0 &&
           G_TIDE.PROJACTIVECONFIG < G_TIDE.PROJCONFIGCOUNT && G_TIDE.PROJACTIVECONFIG < PROJECT_CONFIG_CAPACITY;
}

// An active configuration's flags replace the project-wide ones; the two are not merged, so an
// empty configuration field means no flags at all.
std::string FNGETPROJECTEFFECTIVECOMPILERFLAGS() {
    if (project_config_applies()) return FNTRIMWHITE(G_TIDE.PROJCONFIGS[(size_t)G_TIDE.PROJACTIVECONFIG].COMPILERFLAGS);
    return FNTRIMWHITE(G_TIDE.PROJCOMPILERFLAGS);
}

// The flags of the chosen preset. An index out of range or a preset with blank flags falls back to
// the default flags.
std::string FNGETTOOLBARSELECTEDFLAGS() {
    intptr_t i = G_TIDE.ACTIVEBUILDPRESET;
    if (i >= 0 && i < G_TIDE.BUILDPRESETCOUNT && i < BUILD_PRESET_CAPACITY) {
        std::string f = FNTRIMWHITE(G_TIDE.BUILDPRESETS[(size_t)i].FLAGS);
        if (!f.empty()) return f;
    }
    return G_TIDE.DEFAULTFLAGS;
}

// Can be applied repeatedly without piling up switches: "-g -w all" stays as it is, while "-gen
// gcc" becomes "-g -gen gcc".
std::string FNENSUREDEBUGFLAG(const std::string& flags) {
    if (contains_nocase_padded(flags, " -g ")) return FNTRIMWHITE(flags);
    return FNTRIMWHITE("-g " + flags);
}

// The file name without its extension (a leading dot is not an extension).
static std::string strip_extension(const std::string& name) {
    size_t dot = name.rfind('.');
    // Only the last extension goes: "a.b.bas" gives "a.b", and ".bas" stays ".bas".
    return (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
}

// An empty folder leaves the name as given, without a leading slash that would turn a relative
// name into one at the root.
static std::string join_dir(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return FNTONATIVEPATH(dir.back() == '/' ? dir + name : dir + "/" + name);
}

#ifdef _WIN32
std::string FNGETSINGLEFILEEXEPATH(const std::string& source_path) { return FNWINSINGLEFILEEXEPATH(source_path); }

static bool is_link_input(const std::string& path) { return FNWINISLINKINPUT(path) && FNFSFILEEXISTS(path); }

// A word of an option text, quoted the way the options are split again.
static std::string option_word(const std::string& word) { return FNWINQUOTEARG(word); }
#else
// The program goes beside its source under the same name: /p/demo.bas builds /p/demo. A source
// without an extension gives its own path back, which compile_source_file checks for before
// compiling.
std::string FNGETSINGLEFILEEXEPATH(const std::string& source_path) {
    return join_dir(FNEXTRACTDIR(source_path), strip_extension(FNEXTRACTFILENAME(source_path)));
}

// Lets through object files, static libraries and shared libraries that exist on disk. Other
// entries are dropped without a message, so they do not reach the compiler's command line.
static bool is_link_input(const std::string& path) {
    std::string ext = FNEXTRACTFILEEXT(path);
    return (ext == ".o" || ext == ".a" || ext == ".so") && FNFSFILEEXISTS(path);
}

// For a word placed inside an option text. SUBCMDADDOPTIONS splits that text again, and the
// quoting makes '/a b/x.o' come out as one word instead of two.
static std::string option_word(const std::string& word) { return FNQUOTEPOSIXSHELLARG(word); }
#endif

// The target of a "'#resource ..." or "'#res ..." comment line, empty for none.
static std::string resource_directive_target(const std::string& raw_line) {
    std::string line = FNTRIMWHITE(raw_line);
    if (line.empty() || line[0] != '\'') return "";
    std::string body = line.substr(1);
    // Allows blanks between the apostrophe and the directive. When nothing but blanks is left,
    // find_first_not_of returns npos and the whole body is cleared.
    body.erase(0, body.find_first_not_of(' ') == std::string::npos ? body.size() : body.find_first_not_of(' '));
    // The lowered copy serves the comparison only; the target is cut from body, so the case of a
    // file name survives.
    std::string lower = FNASCIILOWER(body);
    std::string target;
    // The longer word is tried first because it also starts with #res. The short form must be
    // followed by the end, a blank, a tab or a quote, so a word such as #result is not taken for a
    // directive.
    if (lower.rfind("#resource", 0) == 0) target = body.substr(9);
    else if (lower.rfind("#res", 0) == 0 && (lower.size() == 4 || lower[4] == ' ' || lower[4] == '\t' || lower[4] == '"'))
        target = body.substr(4);
    else return "";
    target = FNTRIMWHITE(target);
    // The size test keeps a lone quote from counting as both the opening and the closing one,
    // which would ask substr for a negative length.
    if (target.size() > 1 && target.front() == '"' && target.back() == '"')
        target = target.substr(1, target.size() - 2);
    return FNNORMALIZESLASHES(FNTRIMWHITE(target));
}

std::string FNRESOLVESINGLEFILERESOURCEARGS(const std::string& source_path) {
    // Collects link inputs named in the source's own comment lines. An unreadable file gives an
    // empty text, and the build then goes on without extra inputs.
    FILE* f = g_fopen(FNUTF8TOOSPATH(source_path).c_str(), FOPEN_READ_NOINHERIT);
    if (!f) return "";
    std::string out, dir = FNEXTRACTDIR(source_path);
    char buf[4096];
    // Directives are looked for in the first 40 lines only; n counts whole source lines, not
    // buffer fills.
    for (int n = 0; n < 40 && fgets(buf, sizeof buf, f); ++n) {
        std::string line = buf;
        // A line longer than the buffer is one line: skip its rest.
        while (!line.empty() && line.back() != '\n' && fgets(buf, sizeof buf, f)) line += buf;
        std::string target = resource_directive_target(line);
        if (target.empty()) continue;
        // Relative targets belong to the source's folder, not to the editor's current directory.
        if (!FNPATHABSOLUTE(target) && !dir.empty()) target = dir + "/" + target;
        target = FNTONATIVEPATH(target);
        if (is_link_input(target)) out += " " + option_word(target);
    }
    fclose(f);
    return FNTRIMWHITE(out);
}

std::string FNGETPROJECTOUTPUTRELPATH() {
#ifdef _WIN32
    std::string name = FNWINPROJECTOUTPUTRELPATH(FNTRIMWHITE(G_TIDE.PROJOUTPUTNAME), G_TIDE.PROJNAME, G_TIDE.PROJTARGETTYPE);
#else
    std::string name = FNTRIMWHITE(G_TIDE.PROJOUTPUTNAME);
    // A project without an output name builds a program named after the project.
    if (name.empty()) name = G_TIDE.PROJNAME;
#endif
    name = FNNORMALIZESLASHES(name);
    std::string dir = FNPROJECTGETACTIVEOUTPUTDIR();
    // A relative name goes below the active output folder: "app" with folder "bin" gives
    // "bin/app". An absolute name ignores that folder.
    if (!dir.empty() && !FNPATHABSOLUTE(name)) name = dir + "/" + name;
    return name;
}

std::string FNGETPROJECTOUTPUTFULLPATH() { return FNRESOLVEPROJECTPATH(FNGETPROJECTOUTPUTRELPATH()); }

// Flattens the module path into one file name, so all object files fit in one folder: "src/my
// mod.bas" gives "src_my_mod_bas.o". Different paths can end up alike, as a/b.bas and a_b.bas do;
// object_files separates those. It also relies on the two-character ".o" ending.
std::string FNGETOBJFILENAMEFORMODULE(const std::string& object_folder, const std::string& module_path) {
    std::string name = FNNORMALIZESLASHES(module_path);
    for (char& c : name)
        if (c == '/' || c == '.' || c == ' ') c = '_';
    return join_dir(FNNORMALIZESLASHES(object_folder), name + ".o");
}

static std::string main_module_name() {
    return strip_extension(FNEXTRACTFILENAME(G_TIDE.PROJMAINFILE));
}

// A key for comparing paths only. Its case is folded, so it must not be used to open a file.
static std::string item_key(const std::string& path) { return FNASCIILOWER(FNNORMALIZESLASHES(FNTRIMWHITE(path))); }

// Builds the source list for a one-call build, quoted for a later split. main_option and
// module_count are reset first, so an early return leaves them empty and zero.
std::string FNCOLLECTPROJECTDIRECTMODULEARGS(std::string& main_option, intptr_t& module_count) {
    main_option.clear();
    module_count = 0;
    if (!G_TIDE.PROJLOADED || G_TIDE.PROJITEMCOUNT == 0) return "";
    std::string main_key = item_key(G_TIDE.PROJMAINFILE);
    std::string out;
    // The main file goes first and counts as a module even when it is not among the items. The
    // loop below skips an item with the same key, so it is not passed twice.
    if (!main_key.empty()) {
        out = option_word(FNRESOLVEPROJECTPATH(G_TIDE.PROJMAINFILE));
        module_count = 1;
    }
    for (intptr_t i = 0; i < G_TIDE.PROJITEMCOUNT; ++i) {
        const TPROJECTITEM& it = G_TIDE.PROJITEMS[(size_t)i];
        if (it.ROLE != PROJITEM_MODULE || item_key(it.PATH) == main_key) continue;
        out += " " + option_word(FNRESOLVEPROJECTPATH(it.PATH));
        module_count++;
    }
    // The compiler needs telling which module is the main one only when there are several.
    // Libraries, and projects without a main file, get no -m.
    if (module_count > 1 && G_TIDE.PROJTARGETTYPE != 2 && G_TIDE.PROJTARGETTYPE != 3 && !main_key.empty())
        main_option = "-m " + option_word(main_module_name());
    return FNTRIMWHITE(out);
}

// Gathers the resource items that can be linked; items is_link_input turns down are left out
// silently.
std::string FNCOLLECTPROJECTLINKRESOURCES() {
    if (!G_TIDE.PROJLOADED) return "";
    std::string out;
    for (intptr_t i = 0; i < G_TIDE.PROJITEMCOUNT; ++i) {
        const TPROJECTITEM& it = G_TIDE.PROJITEMS[(size_t)i];
        if (it.ROLE != PROJITEM_RESOURCE) continue;
        std::string p = FNRESOLVEPROJECTPATH(it.PATH);
        if (is_link_input(p)) out += " " + option_word(p);
    }
    return FNTRIMWHITE(out);
}

void SUBBUILDERAPPENDUNIQUERUNPATHPART(std::string& list, const std::string& part, const std::string& separator) {
    std::string p = FNTRIMWHITE(part);
    if (p.empty()) return;
    if (list.empty()) {
        list = p;
        return;
    }
    // Separators around both texts turn the search into a whole-entry test: with
    // "/opt/lib:/usr/lib" in the list, "/opt" becomes ":/opt:" and is not found, so it is added.
    // Case and slash style are ignored for the comparison, while the first spelling stays in the
    // list.
    std::string hay = FNASCIILOWER(FNNORMALIZESLASHES(separator + list + separator));
    std::string needle = FNASCIILOWER(FNNORMALIZESLASHES(separator + p + separator));
    if (hay.find(needle) != std::string::npos) return;
    list += separator + p;
}

// ---------------------------------------------------------------------------
// Running the compiler

#ifndef _WIN32
// Handles what is pending now; bounded, so a source that is always ready cannot hold the build.
static void pump_pending_events() {
    for (int i = 0; i < 256 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}
#endif

// A blank setting means plain "fbc", which find_program then looks up on PATH.
std::string FNGETCOMPILERPROGRAM() {
    std::string c = FNTRIMWHITE(G_TIDE.COMPILERPATH);
    return c.empty() ? "fbc" : c;
}

// The program file to execute: a path as given, a bare name looked up on PATH; empty when not found.
static std::string find_program(const std::string& name) {
    if (name.empty()) return "";
    if (name.find('/') != std::string::npos) return g_file_test(name.c_str(), G_FILE_TEST_IS_EXECUTABLE) ? name : "";
    gchar* found = g_find_program_in_path(name.c_str());
    std::string out = found ? found : "";
    g_free(found);
    return out;
}

#ifndef _WIN32  // POSIX children; Windows: win32_process.cpp
// Runs in the child between fork and exec. An ignored SIGPIPE and a blocked signal mask both
// survive exec, so they are reset here; otherwise the program would start with the editor's signal
// settings.
void SUBCHILDPREPAREFOREXEC(int keep_fd) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Whatever another module left without close-on-exec does not reach the child.
    auto close_from_to = [](unsigned first, unsigned last) {
        // With keep_fd 3 the lower range would be 3 to 2; this makes it a no-op.
        if (first > last) return;
        // Where close_range is not available, descriptors are closed one by one, and only below
        // 65536 so that the loop ends in reasonable time.
        if (syscall(SYS_close_range, first, last, 0u) != 0)  // kernels before 5.9
            for (unsigned fd = first; fd <= last && fd < 65536; ++fd) close((int)fd);
    };
    // Closes everything from 3 up except the report pipe: keep_fd 7 closes 3 to 6 and 8 onward.
    // The pipe must stay open until exec, which closes it by its own flag.
    if (keep_fd >= 3) {
        close_from_to(3u, (unsigned)keep_fd - 1);
        close_from_to((unsigned)keep_fd + 1, ~0u);
    } else {
        close_from_to(3u, ~0u);
    }
}

// Writes errno to the report pipe and ends the child (async-signal-safe).
static void child_fail(int report_fd) {
    // errno is saved first because write may change it. _exit skips exit handlers and stdio
    // flushing, which belong to the parent whose memory was copied.
    int e = errno;
    if (report_fd >= 0) (void)!write(report_fd, &e, sizeof e);
    _exit(127);
}

// The errno a child reported before exec, 0 when the pipe closed without a word (exec succeeded).
static int read_child_report(int fd) {
    // A successful exec closes the child's writing end, so read returns 0 bytes. The parent must
    // have closed its own writing end before this call, or the read would not see that end.
    int e = 0;
    ssize_t n;
    do n = read(fd, &e, sizeof e);
    while (n < 0 && errno == EINTR);
    return n == (ssize_t)sizeof e ? e : 0;
}

// In the child: streams, group and folder, then exec; every failure is reported on report_fd.
static void child_exec(const char* program, char* const* argv, const TSPAWNOPTIONS& o, int devnull, int report_fd) {
    // The order matters: streams are copied to 0, 1 and 2 before SUBCHILDPREPAREFOREXEC closes the
    // higher descriptors they come from. Copies made by dup2 have no close-on-exec flag, so they
    // outlive execve. The folder changes before exec, so a relative program path is looked up from
    // WORKDIR.
    if (devnull >= 0) dup2(devnull, 0);
    if (o.STDOUTFD >= 0) dup2(o.STDOUTFD, 1);
    if (o.STDERRFD >= 0) dup2(o.STDERRFD, 2);
    if (o.NEWGROUP) setpgid(0, 0);
    if (o.WORKDIR && *o.WORKDIR && chdir(o.WORKDIR) != 0) child_fail(report_fd);
    SUBCHILDPREPAREFOREXEC(report_fd);
    execve(program, argv, environ);
    child_fail(report_fd);
}

// Returns the child's pid, 0 for a detached program that started, or -1 with the errno in error.
// It blocks until exec succeeded or failed, so a caller learns at once about a program that cannot
// be started.
pid_t FNSPAWNPROGRAM(const std::string& program, const std::vector<std::string>& argv, const TSPAWNOPTIONS& o,
                     int* error) {
    // Built before fork because the process has several threads: another one might hold the
    // allocator's lock at that moment, and an allocation in the child could then hang. The
    // pointers borrow from argv, which outlives the call.
    std::vector<char*> cargv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        if (error) *error = errno;
        return -1;
    }
    // If this open fails the child keeps the editor's standard input, as child_exec skips a
    // negative descriptor.
    int devnull = o.STDINNULL ? open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        if (o.DETACH) {
            // The middle child ends at once and is reaped below; the program is adopted by init.
            pid_t inner = _Fork();
            // A failed second fork is reported through the same pipe as a failed exec, so the
            // parent handles both alike.
            if (inner < 0) child_fail(report[1]);
            if (inner > 0) _exit(0);
        }
        child_exec(program.c_str(), cargv.data(), o, devnull, report[1]);
    }
    // Taken before the close calls below, which could overwrite it.
    int e = pid < 0 ? errno : 0;
    close(report[1]);
    if (devnull >= 0) close(devnull);
    if (pid > 0) {
        if (o.NEWGROUP) setpgid(pid, pid);  // also here, so a signal to the group cannot come too early
        // The middle child exits right after its fork, so this wait is short and leaves no zombie
        // behind.
        if (o.DETACH) {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        e = read_child_report(report[0]);
        // A child that failed before exec has ended or is about to, and is reaped here since the
        // caller gets no pid for it. With DETACH the direct child was already reaped above.
        if (e != 0 && !o.DETACH) {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        // A detached program is not a child of this process, so there is no pid to wait for; 0
        // tells the caller that it started.
        if (e != 0) pid = -1;
        else if (o.DETACH) pid = 0;
    }
    close(report[0]);
    if (error) *error = e;
    return pid;
}

// Starts argv[0] (already a path) with stdout and stderr on out_fd (-1: inherit); stdin from /dev/null.
static pid_t spawn_child(const std::string& program, const std::vector<std::string>& argv, int out_fd) {
    TSPAWNOPTIONS o;
    o.STDOUTFD = out_fd;
    o.STDERRFD = out_fd;
    return FNSPAWNPROGRAM(program, argv, o, nullptr);
}

// One output line to the list; events are served after every line, empty ones too.
static void list_compiler_line(std::string line) {
    line = FNTRIMCHARS(line, "\r\n");
    if (!line.empty()) SUBBUILDOUTPUT(FNSANITIZEUTF8STRING(line), false, BUILDKIND_CLASSIFY);
    pump_pending_events();
}

// A line without an end this long is listed as it is, so a runaway compiler cannot grow the buffer forever.
static const size_t COMPILER_LINE_LIMIT = 1 << 20;

static void list_complete_lines(std::string& pending) {
    // Lists each full line and removes them all in one erase at the end. With "a\nb\nc" pending, a
    // and b are listed and "c" waits for the next read.
    size_t start = 0, nl;
    while ((nl = pending.find('\n', start)) != std::string::npos) {
        list_compiler_line(pending.substr(start, nl - start));
        start = nl + 1;
    }
    pending.erase(0, start);
    if (pending.size() >= COMPILER_LINE_LIMIT) {
        list_compiler_line(pending);
        pending.clear();
    }
}

static gboolean FNIDLESETFLAG(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    // Removing the source after one call matters: flag points to a variable on the waiter's stack,
    // which is gone once the waiter returns.
    return G_SOURCE_REMOVE;
}

static gboolean FNIDLEFDREADY(gint, GIOCondition, gpointer flag) { return FNIDLESETFLAG(flag); }

// Runs the main loop (blocking in its poll) until fd is readable or hung up. A build started from an
// event in the meantime runs to its end before this returns, so each build's lines stay together.
static void serve_events_until_readable(int fd) {
    // The loop below ends only after the callback has set this variable and its source is being
    // removed, so no callback can write to it after the return.
    bool ready = false;
    // Hang-up is watched as well as input; a compiler that exits without further output would
    // otherwise leave the wait blocked.
    g_unix_fd_add(fd, (GIOCondition)(G_IO_IN | G_IO_HUP | G_IO_ERR), FNIDLEFDREADY, &ready);
    while (!ready) g_main_context_iteration(nullptr, TRUE);
}

// Reads the compiler's merged output to its end, listing line by line; fd is non-blocking.
static void list_compiler_output(int fd) {
    // Local to this run, so events handled during a read cannot mix text into an unfinished line.
    std::string pending;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            pending.append(buf, (size_t)n);
            list_complete_lines(pending);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // An empty pipe is not its end. The GUI loop runs until more arrives and then read is
            // tried again; only a 0-byte read or a real error leaves the loop.
            serve_events_until_readable(fd);
        } else {
            break;
        }
    }
    // The last line may lack a line end.
    if (!pending.empty()) list_compiler_line(pending);
}

// Reaps the child by its pid; between polls pause() waits a moment and returns false to give up.
// The exit status, -1 on failure or when given up.
static int reap_child_polling(pid_t pid, const std::function<bool()>& pause) {
    // WNOHANG returns 0 while the child runs, and only then is pause called; an interrupted call
    // is simply repeated. The result is the raw wait status, to be decoded with WIFEXITED and
    // WEXITSTATUS.
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0 && errno != EINTR) return -1;
        if (r == 0 && !pause()) return -1;
    }
}

// Reaps the child, serving events while it has not ended yet; the exit status, -1 on failure.
static int wait_child_serving_events(pid_t pid) {
    // The end of output does not mean the process is gone, so this still has to wait. Each pause
    // runs the main loop until a 10 ms timer fires, and returning true means it keeps waiting for
    // as long as the child takes.
    return reap_child_polling(pid, [] {
        bool due = false;
        g_timeout_add(10, FNIDLESETFLAG, &due);
        while (!due) g_main_context_iteration(nullptr, TRUE);
        return true;
    });
}

// Runs one compiler call to its end and returns true only for a normal exit with status 0. The
// command is echoed before VALID is tested, so options that cannot be split appear above their
// error message.
bool FNRUNCOMPILERPIPE(const std::string& compiler, const TCOMMANDLINE& args) {
    std::string echo = "> " + FNQUOTEPOSIXSHELLARG(compiler);
    if (!args.TEXT.empty()) echo += " " + args.TEXT;
    SUBBUILDOUTPUT(echo, false, BUILDKIND_CLASSIFY);
    pump_pending_events();
    if (!args.VALID) {
        SUBBUILDOUTPUT(FNLANGFMT1("BLD_ERR_BAD_OPTIONS", "Error: options cannot be split into words: %1", args.ERROR),
                       false, BUILDKIND_ERROR);
        return false;
    }
    std::string program = find_program(compiler);
    int fds[2] = {-1, -1};
    pid_t pid = -1;
    // Only the reading end is non-blocking: the compiler writes as it always does.
    if (!program.empty() && pipe2(fds, O_CLOEXEC) == 0) {
        // argv[0] is the compiler as configured, while the file executed is the one find_program
        // resolved.
        std::vector<std::string> argv{compiler};
        argv.insert(argv.end(), args.ARGV.begin(), args.ARGV.end());
        if (fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK) == 0) pid = spawn_child(program, argv, fds[1]);
        // The parent's copy of the writing end must go, or the read loop would never reach the end
        // of the pipe. It is closed whether or not the child started.
        close(fds[1]);
        if (pid < 0) close(fds[0]);
    }
    // One message covers a compiler that was not found, a pipe that could not be made or set up,
    // and a failed start.
    if (pid < 0) {
        SUBBUILDOUTPUT(FNLANGSTR("BLD_ERR_PIPE_COMPILER", "Error: failed to open pipe to launch compiler."), false,
                       BUILDKIND_ERROR);
        return false;
    }
    list_compiler_output(fds[0]);
    close(fds[0]);
    int status = wait_child_serving_events(pid);
    // A compiler ended by a signal fails WIFEXITED and counts as a failed build.
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

// ---------------------------------------------------------------------------
// One build at a time

// The compiler's wait serves events, so a command that arrives meanwhile would start a second
// compiler run inside the first one; such commands are refused until the build ends.
static int G_IBUILDDEPTH = 0;

bool FNBUILDERISBUSY() { return G_IBUILDDEPTH > 0; }

// Returns true when the caller must stop, and has then logged why. Ask before creating a
// TBUILDRUN, as an entry point that asked afterwards would be refused by its own guard.
bool FNBUILDERREFUSEWHILEBUSY() {
    if (!FNBUILDERISBUSY()) return false;
    SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_BUILD_RUNNING", "A build is running: wait until it has finished."));
    return true;
}

void SUBBUILDERSYNCACTIONSENSITIVITY() {
    // The buttons go with their toolbar.
    if (!G_TIDE.TOOLBAR) return;
    const bool on = !FNBUILDERISBUSY();
    for (intptr_t i = 0; i < G_TIDE.TBBUTTONCOUNT && i < TOOLBAR_BUTTON_CAPACITY; ++i) {
        GtkWidget* button = G_TIDE.TBBUTTONS[(size_t)i].BUTTON;
        if (!button) continue;
        const char* key = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "tb_action_key"));
        intptr_t id = key ? FNTBCOMMANDIDOFACTION(key) : 0;
        // Only commands 501 to 509 follow the build state. A button without an action key gets id
        // 0 and is left alone.
        if (id >= 501 && id <= 509) gtk_widget_set_sensitive(button, on);
    }
}

// Held as a local variable, so any return from a build lowers the depth again. The counter changes
// before the buttons are synchronised because they read FNBUILDERISBUSY, and only the outermost
// guard touches them.
builder_private::TBUILDRUN::TBUILDRUN() {
    if (G_IBUILDDEPTH++ == 0) SUBBUILDERSYNCACTIONSENSITIVITY();
}

builder_private::TBUILDRUN::~TBUILDRUN() {
    if (--G_IBUILDDEPTH == 0) SUBBUILDERSYNCACTIONSENSITIVITY();
}

// ---------------------------------------------------------------------------
// Single-file build

void builder_private::show_build_output_page() {
    if (G_TIDE.BOTTOMNOTEBOOK) gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), 1);
}

// The monotonic clock counts microseconds and does not jump when the system time is set, so
// elapsed times cannot turn negative.
double builder_private::seconds_now() { return (double)g_get_monotonic_time() / 1e6; }

std::string builder_private::elapsed_text(double start) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.2f", seconds_now() - start);
    return buf;
}

void SUBBUILDCURRENTFILE(bool run_after) {
    if (FNBUILDERREFUSEWHILEBUSY()) return;
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (!tab) {
        SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_NO_FILE_COMPILE", "No open file to compile."));
        return;
    }
    // Noted before the save because the tab pointer may be stale afterwards; the serial finds the
    // same tab again, or shows that it was closed.
    uint64_t serial = tab->SERIAL;
    if (tab->FILEPATH.empty() || tab->MODIFIED) {
        if (!FNSAVETAB(tab, false)) return;
        // The save may have run dialogs and the main loop: find the tab again.
        if (serial != 0) tab = FNFINDEDITORTABBYSERIAL(serial);
        if (!tab) return;
    }
    // Copied out of the tab, since the build serves events during which the tab could be closed.
    // The extension is checked after the save, which may have given the file its name.
    std::string path = tab->FILEPATH;
    std::string name = FNEXTRACTFILENAME(path);
    if (FNEXTRACTFILEEXT(path) != ".bas") {
        SUBLOGOUTPUT(FNLANGFMT1("BLD_LOG_ONLY_BAS_COMPILE",
                                "Error: only .bas files can be compiled (current file: %1).", name));
        return;
    }
    FNBUILDSOURCEFILE(path, name, run_after);
}

bool builder_private::compile_source_file(const std::string& source_path, const std::string& tab_name, bool debug_build,
                                          std::string& exe, std::string& options) {
    // Private copies keep both texts valid while the compiler's wait serves events that could free
    // or change what the caller's references point to.
    const std::string path = source_path;
    const std::string name = tab_name;
    exe = FNGETSINGLEFILEEXEPATH(path);
    // On POSIX this happens when the source has no extension, since the program name is the source
    // name without it.
    if (FNPATHSEQUAL(exe, path)) {
        SUBLOGOUTPUT(FNLANGFMT1("BLD_LOG_EXE_IS_SOURCE",
                                "Error: the program built from %1 would overwrite the source file itself.", path));
        return false;
    }
    std::string dir = FNEXTRACTDIR(path);
    if (!dir.empty()) FNFSCHDIR(dir);
    show_build_output_page();
    double start = seconds_now();

    std::string compiler = FNGETCOMPILERPROGRAM();
    // The options are kept as text in the caller's variable, because FNBUILDSOURCEFILE looks in
    // them for "-s gui" after the build.
    options = join_options({FNBUILDINCLUDEDIRFLAGS(false), FNBUILDLIBDIRFLAGS(false), FNGETTOOLBARSELECTEDFLAGS(),
                            FNTRIMWHITE(G_TIDE.DEFAULTLINKERFLAGS)});
    if (debug_build) options = FNENSUREDEBUGFLAG(options);
    TCOMMANDLINE args;
    // Paths go in as single words, so blanks or quotes in them need no care; option texts are
    // split. The word added right after -x must be the output path.
    SUBCMDADDWORD(args, path);
    SUBCMDADDOPTIONS(args, FNRESOLVESINGLEFILERESOURCEARGS(path));
    SUBCMDADDOPTIONS(args, "-x");
    SUBCMDADDWORD(args, exe);
    SUBCMDADDOPTIONS(args, options);

    // A debug build raises no plug-in build events.
    if (!debug_build) SUBPLUGINSNOTIFYBUILDEVENT(10, path, 0);
    SUBBUILDOUTPUT(debug_build ? FNLANGFMT1("BLD_HDR_COMPILE_DBG", "=== Compiling for debug (-g): %1 ===", name)
                               : FNLANGFMT1("BLD_HDR_COMPILE_FILE", "=== Compiling file: %1 ===", name),
                   true, BUILDKIND_INFO);
    bool ok = FNRUNCOMPILERPIPE(compiler, args);
    // Measured once, before any output or plug-in event, so it covers the compile and not the
    // reporting.
    std::string elapsed = elapsed_text(start);
    if (!ok) {
        SUBBUILDOUTPUT(debug_build ? FNLANGFMT1("BLD_HDR_BUILD_DBG_FAIL", "=== Debug build failed (%1 sec) ===", elapsed)
                                   : FNLANGFMT1("BLD_HDR_BUILD_FAIL", "=== Build failed (%1 sec) ===", elapsed),
                       false, BUILDKIND_ERROR);
        if (!debug_build) SUBPLUGINSNOTIFYBUILDEVENT(11, path, 0);
        return false;
    }
    SUBBUILDOUTPUT(debug_build ? FNLANGFMT1("BLD_HDR_BUILD_DBG_OK", "=== Debug build succeeded (%1 sec) ===", elapsed)
                               : FNLANGFMT1("BLD_HDR_BUILD_OK", "=== Build succeeded (%1 sec) ===", elapsed),
                   false, BUILDKIND_SUCCESS);
    if (!debug_build) SUBPLUGINSNOTIFYBUILDEVENT(11, path, 1);
    return true;
}

bool FNBUILDSOURCEFILE(const std::string& source_path, const std::string& tab_name, bool run_after) {
    if (FNBUILDERREFUSEWHILEBUSY()) return false;
    TBUILDRUN running;
    std::string exe, options;
    if (!compile_source_file(source_path, tab_name, false, exe, options)) return false;
    // The launch happens while this build still counts as running. That works because the launch
    // function itself does not ask the busy check.
    if (run_after)
        SUBLAUNCHEXECUTABLEINTERMINAL(exe, contains_nocase_padded(options, "-s gui"), "", false, false);
    return true;
}

// ---------------------------------------------------------------------------
// Project build

namespace {
// What a project build reads of the model, copied before the first compiler run.
struct TPROJECTBUILDINPUTS {
    std::string COMPILER;
    std::string NAME;
    std::string TITLE;
    std::string DIR;
    intptr_t TARGETTYPE{0};
    std::string MAINFILE;
    std::vector<TPROJECTITEM> ITEMS;
    // Option texts here and below are stored unsplit, with paths already quoted; SUBCMDADDOPTIONS
    // splits them when a command is built.
    std::string COMPILEOPTIONS;
    std::string LINKOPTIONS;
    std::string DEFAULTLINKERFLAGS;
    std::string LINKINPUTS;
    // Shown in the success line, while OUTPUTFULL is what the compiler receives after -x.
    std::string OUTPUTREL;
    std::string OUTPUTFULL;
    std::string OBJDIR;
    std::vector<std::string> SOURCES;      // resolved module paths, parallel to MODULES
    std::vector<std::string> MODULES;      // stored module paths in item order
    // Read for their modification times only, to decide whether an incremental build must
    // recompile everything.
    std::vector<std::string> HEADERS;      // resolved include paths
    std::string DIRECTSOURCES;
    std::string DIRECTMAINOPTION;
    intptr_t DIRECTCOUNT{0};
};
}  // namespace

// Takes one snapshot of the model, so events served during a compile cannot change the options or
// module list halfway through a build.
static TPROJECTBUILDINPUTS gather_project_inputs(bool debug_build) {
    TPROJECTBUILDINPUTS in;
    in.COMPILER = FNGETCOMPILERPROGRAM();
    in.NAME = G_TIDE.PROJNAME;
    in.DIR = G_TIDE.PROJDIR;
    in.TARGETTYPE = G_TIDE.PROJTARGETTYPE;
    in.MAINFILE = G_TIDE.PROJMAINFILE;
    // The stored count is capped by the vector's size, so a larger count cannot read past its end.
    in.ITEMS.assign(G_TIDE.PROJITEMS.begin(),
                    G_TIDE.PROJITEMS.begin() + std::min<size_t>((size_t)G_TIDE.PROJITEMCOUNT, G_TIDE.PROJITEMS.size()));
    bool cfg = project_config_applies();
    in.TITLE = in.NAME;
    if (cfg) in.TITLE += " [" + G_TIDE.PROJCONFIGS[(size_t)G_TIDE.PROJACTIVECONFIG].NAME + "]";

    std::string target = FNGETTARGETFLAG(in.TARGETTYPE);
    std::string inc = FNBUILDINCLUDEDIRFLAGS(true);
    std::string lib = FNBUILDLIBDIRFLAGS(true);
    in.DEFAULTLINKERFLAGS = FNTRIMWHITE(G_TIDE.DEFAULTLINKERFLAGS);
    std::string cflags = FNGETPROJECTEFFECTIVECOMPILERFLAGS();
    if (debug_build) cflags = FNENSUREDEBUGFLAG(cflags);
    // As with compiler flags, a configuration's linker flags replace the project's own.
    std::string plink = FNTRIMWHITE(cfg ? G_TIDE.PROJCONFIGS[(size_t)G_TIDE.PROJACTIVECONFIG].LINKERFLAGS
                                        : G_TIDE.PROJLINKERFLAGS);
    std::string lflags = join_options({in.DEFAULTLINKERFLAGS, plink});
    // In an incremental build the linking call is separate, and -mt selects the thread-safe
    // runtime there. A module compiled with -mt therefore passes the switch on to the link: cflags
    // "-mt" with lflags "-s x" style text gives "-mt " in front, once.
    if (contains_nocase_padded(cflags, " -mt ") && !contains_nocase_padded(lflags, " -mt "))
        lflags = FNTRIMWHITE("-mt " + lflags);
    if (debug_build) lflags = FNENSUREDEBUGFLAG(lflags);
    in.COMPILEOPTIONS = join_options({target, inc, lib, cflags});
    // The linking call sees no source text, so include folders and compiler flags are left out of
    // its options.
    in.LINKOPTIONS = join_options({target, lib, lflags});
    in.LINKINPUTS = FNCOLLECTPROJECTLINKRESOURCES();
    in.OUTPUTREL = FNGETPROJECTOUTPUTRELPATH();
    in.OUTPUTFULL = FNGETPROJECTOUTPUTFULLPATH();
    in.OBJDIR = FNRESOLVEPROJECTPATH(FNPROJECTGETACTIVEOBJDIR());
    for (const TPROJECTITEM& it : in.ITEMS) {
        if (it.ROLE == PROJITEM_MODULE) {
            in.MODULES.push_back(it.PATH);
            in.SOURCES.push_back(FNRESOLVEPROJECTPATH(it.PATH));
        } else if (it.ROLE == PROJITEM_INCLUDE) {
            in.HEADERS.push_back(FNRESOLVEPROJECTPATH(it.PATH));
        }
    }
    in.DIRECTSOURCES = FNCOLLECTPROJECTDIRECTMODULEARGS(in.DIRECTMAINOPTION, in.DIRECTCOUNT);
    return in;
}

static void run_project_binary();

// Both build paths return through here, directly or by project_succeeded, so each event 10 gets
// one event 11 with the result. It hands ok back so that callers can return it in the same
// statement.
static bool project_finish(const TPROJECTBUILDINPUTS& in, bool ok, const std::string& text, intptr_t kind) {
    if (!text.empty()) SUBBUILDOUTPUT(text, false, kind);
    SUBPLUGINSNOTIFYBUILDEVENT(11, in.NAME, ok ? 1 : 0);
    return ok;
}

// The success line, event 11 with 1, and the run when one was asked for.
static bool project_succeeded(const TPROJECTBUILDINPUTS& in, const std::string& text, bool run_after) {
    // Plug-ins hear of the finished build before the program is started.
    project_finish(in, true, text, BUILDKIND_SUCCESS);
    if (run_after) run_project_binary();
    return true;
}

static std::string project_ok_banner(const TPROJECTBUILDINPUTS& in, double start) {
    return FNLANGFMT2("BLD_HDR_PROJ_OK", "=== Project build succeeded: %1 (%2 sec) ===", in.OUTPUTREL,
                      elapsed_text(start));
}

// Compiles and links all modules in one compiler call, without object files of its own to compare.
// Programs need a main file; libraries (2 and 3) do not.
static bool build_direct(const TPROJECTBUILDINPUTS& in, double start, bool run_after) {
    if (in.TARGETTYPE != 2 && in.TARGETTYPE != 3 && FNTRIMWHITE(in.MAINFILE).empty())
        return project_finish(in, false,
                              FNLANGSTR("BLD_ERR_NO_MAIN_MODULE", "Error: project has no main module specified (MainFile)."),
                              BUILDKIND_ERROR);
    if (in.DIRECTCOUNT == 0)
        return project_finish(in, false, FNLANGSTR("BLD_ERR_NO_MODULES", "Error: project contains no modules (.bas)."),
                              BUILDKIND_ERROR);
    TCOMMANDLINE args;
    // The order is sources, link inputs, output, main module, then options. DIRECTSOURCES is one
    // quoted text, so the split turns it back into one word per module.
    SUBCMDADDOPTIONS(args, in.DIRECTSOURCES);
    SUBCMDADDOPTIONS(args, in.LINKINPUTS);
    SUBCMDADDOPTIONS(args, "-x");
    SUBCMDADDWORD(args, in.OUTPUTFULL);
    SUBCMDADDOPTIONS(args, in.DIRECTMAINOPTION);
    SUBCMDADDOPTIONS(args, in.COMPILEOPTIONS);
    SUBCMDADDOPTIONS(args, in.DEFAULTLINKERFLAGS);
    if (!FNRUNCOMPILERPIPE(in.COMPILER, args))
        return project_finish(in, false,
                              FNLANGFMT1("BLD_HDR_PROJ_FAIL", "=== Project build failed (%1 sec) ===", elapsed_text(start)),
                              BUILDKIND_ERROR);
    return project_succeeded(in, project_ok_banner(in, start), run_after);
}

// Whole-second modification time; 0 when the file cannot be examined.
static int64_t file_seconds(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(FNUTF8TOOSPATH(path).c_str(), &st) != 0) return 0;
    return (int64_t)st.st_mtime;
}

static uint32_t fnv1a(const std::string& s) {
    uint32_t h = 2166136261u;
    // Unsigned arithmetic wraps at 32 bits, as the hash needs, and the unsigned char keeps bytes
    // above 127 from being sign-extended.
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// Object files of the modules; a module whose name would collide with an earlier one gets a suffix made
// from its stored path, so no module overwrites another's object file.
static std::vector<std::string> object_files(const TPROJECTBUILDINPUTS& in) {
    std::vector<std::string> out, seen;
    for (const std::string& m : in.MODULES) {
        std::string obj = FNGETOBJFILENAMEFORMODULE(in.OBJDIR, m);
        bool clash = false;
        // Compared without case, so names differing only in case stay apart on file systems that
        // ignore it.
        for (const std::string& s : seen) clash = clash || FNASCIILOWER(s) == FNASCIILOWER(obj);
        if (clash) {
            char suffix[16];
            // The hash depends on the path alone, so the suffixed name is the same in the next
            // build. The text takes 11 characters and a terminator, which fits the 16.
            snprintf(suffix, sizeof suffix, "_%08x.o", fnv1a(FNNORMALIZESLASHES(m)));
            // Drops the plain ".o" before the suffix brings its own: a_b_bas.o becomes a_b_bas_
            // followed by eight hex digits and .o.
            obj = obj.substr(0, obj.size() - 2) + suffix;
        }
        seen.push_back(obj);
        out.push_back(obj);
    }
    return out;
}

// A file that cannot be opened gives an empty text. That never equals a state line, which contains
// at least its three bars, so the build is then a full one.
static std::string read_first_line(const std::string& path) {
    FILE* f = g_fopen(FNUTF8TOOSPATH(path).c_str(), FOPEN_READ_NOINHERIT);
    if (!f) return "";
    std::string line;
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n') line += (char)c;
    fclose(f);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Recompiles only modules whose object file is missing or older than the source, then links. A
// full build is forced by the caller, by options that differ from the last successful link, or by
// a newer header.
static bool build_incremental(const TPROJECTBUILDINPUTS& in, double start, bool force_full, bool run_after) {
    std::string main_option;
    if (in.TARGETTYPE != 2 && in.TARGETTYPE != 3) {
        if (FNTRIMWHITE(in.MAINFILE).empty())
            return project_finish(in, false,
                                  FNLANGSTR("BLD_ERR_NO_MAIN_MODULE", "Error: project has no main module specified (MainFile)."),
                                  BUILDKIND_ERROR);
        main_option = "-m " + option_word(strip_extension(FNEXTRACTFILENAME(in.MAINFILE)));
    }
    FNFSMAKEDIRRECURSIVE(in.OBJDIR);
    // The target type, main option and both option texts form one line. If any differs from the
    // stored line, old object files were made with other settings and all are rebuilt.
    std::string state_line = std::to_string(in.TARGETTYPE) + "|" + main_option + "|" + in.COMPILEOPTIONS + "|" +
                             in.LINKOPTIONS;
    std::string state_file = join_dir(in.OBJDIR, "build.state");
    bool full = force_full || !FNFSFILEEXISTS(state_file) || read_first_line(state_file) != state_line;
    std::vector<std::string> objs = object_files(in);

    // Which module includes which header is not tracked, so the newest header is held against
    // every object file, and one older object is enough to rebuild them all.
    int64_t newest_header = 0;
    for (const std::string& h : in.HEADERS)
        if (FNFSFILEEXISTS(h)) newest_header = std::max(newest_header, file_seconds(h));
    if (newest_header > 0 && !full) {
        for (const std::string& o : objs) {
            if (FNFSFILEEXISTS(o) && file_seconds(o) < newest_header) {
                full = true;
                SUBBUILDOUTPUT(FNLANGSTR("BLD_OUT_HEADERS_CHANGED",
                                         "Header file changes detected \u2014 performing full module rebuild."),
                               false, BUILDKIND_CLASSIFY);
                break;
            }
        }
    }

    std::string main_key = item_key(in.MAINFILE);
    intptr_t modules = 0, compiled = 0;
    std::string obj_list;
    for (size_t i = 0; i < in.MODULES.size(); ++i) {
        modules++;
        const std::string& src = in.SOURCES[i];
        const std::string& obj = objs[i];
        // Times are whole seconds and the comparison is strict, so an object written in the same
        // second as its source counts as current. A source saved at 100 with an object from 99 is
        // compiled again.
        bool needed = full || !FNFSFILEEXISTS(obj) || file_seconds(obj) < file_seconds(src);
        if (needed) {
            compiled++;
            TCOMMANDLINE args;
            SUBCMDADDOPTIONS(args, "-c");
            SUBCMDADDWORD(args, src);
            SUBCMDADDOPTIONS(args, "-o");
            SUBCMDADDWORD(args, obj);
            // Only the main module is compiled with -m; the same option is repeated for the link.
            if (item_key(in.MODULES[i]) == main_key) SUBCMDADDOPTIONS(args, main_option);
            SUBCMDADDOPTIONS(args, in.COMPILEOPTIONS);
            // The first failing module ends the build. The state file is then untouched, so after
            // a change of options the next attempt is again a full build.
            if (!FNRUNCOMPILERPIPE(in.COMPILER, args))
                return project_finish(in, false,
                                      FNLANGFMT2("BLD_HDR_MOD_COMPILE_FAIL", "=== Module compilation failed: %1 (%2 sec) ===",
                                                 in.MODULES[i], elapsed_text(start)),
                                      BUILDKIND_ERROR);
        }
        // Added for skipped modules too, since the link needs every object file. Quoted because
        // this text is split once more.
        obj_list += " " + option_word(obj);
    }
    if (modules == 0)
        return project_finish(in, false, FNLANGSTR("BLD_ERR_NO_MODULES", "Error: project contains no modules (.bas)."),
                              BUILDKIND_ERROR);
    std::string count = std::to_string(modules);
    // Nothing was compiled and the program exists, so linking is skipped. With a missing program
    // the link still runs on the existing object files.
    if (compiled == 0 && FNFSFILEEXISTS(in.OUTPUTFULL)) {
        return project_succeeded(
            in, FNLANGFMT1("BLD_OUT_UP_TO_DATE", "All modules are up to date (%1), rebuild not required.", count),
            run_after);
    }
    SUBBUILDOUTPUT(FNLANGFMT1("BLD_OUT_LINKING_MODULES", "Linking modules (%1)...", count), false, BUILDKIND_INFO);
    TCOMMANDLINE link;
    SUBCMDADDOPTIONS(link, obj_list);
    SUBCMDADDOPTIONS(link, in.LINKINPUTS);
    SUBCMDADDOPTIONS(link, "-x");
    SUBCMDADDWORD(link, in.OUTPUTFULL);
    SUBCMDADDOPTIONS(link, main_option);
    SUBCMDADDOPTIONS(link, in.LINKOPTIONS);
    if (!FNRUNCOMPILERPIPE(in.COMPILER, link))
        return project_finish(in, false,
                              FNLANGFMT1("BLD_HDR_PROJ_LINK_FAIL", "=== Project linking failed (%1 sec) ===",
                                         elapsed_text(start)),
                              BUILDKIND_ERROR);
    // Written only after a successful link, so the stored line describes settings that really
    // produced the current objects.
    FNFSWRITEFILEORLOG(state_file, state_line + "\n");
    return project_succeeded(in, project_ok_banner(in, start), run_after);
}

// Order matters here: the guard is taken first, open files and the project are saved next, and
// only then is the model copied, so the build works with what is on disk.
bool FNBUILDPROJECTINTERNAL(bool force_full, bool run_after, bool debug_build) {
    if (FNBUILDERREFUSEWHILEBUSY()) return false;
    TBUILDRUN running;
    if (!G_TIDE.PROJLOADED) {
        SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_NO_OPEN_PROJ_USE_FILE", "No open project. Use current file compilation instead."));
        return false;
    }
    if (!SUBSAVEALLMODIFIEDTABS(true)) {
        SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_SAVE_FAILED_STOP", "A file could not be saved; the build was not started."));
        return false;
    }
    // The loaded flag is tested again because saving the tabs may already have changed it.
    if (G_TIDE.PROJLOADED && G_TIDE.PROJMODIFIED) FNPROJECTSAVE("");
    if (!G_TIDE.PROJLOADED) {  // a save dialog may have closed the project
        SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_NO_OPEN_PROJ_USE_FILE", "No open project. Use current file compilation instead."));
        return false;
    }
    if (!G_TIDE.PROJDIR.empty()) FNFSCHDIR(G_TIDE.PROJDIR);
    show_build_output_page();
    double start = seconds_now();
    TPROJECTBUILDINPUTS in = gather_project_inputs(debug_build);
    // The output folder is created before the compiler is asked to write there.
    std::string out_dir = FNEXTRACTDIR(in.OUTPUTFULL);
    if (!out_dir.empty()) FNFSMAKEDIRRECURSIVE(out_dir);
    bool incremental = G_TIDE.PROJBUILDMODE != 0;
    SUBPLUGINSNOTIFYBUILDEVENT(10, in.NAME, 1);
    SUBBUILDOUTPUT(FNLANGFMT1("BLD_HDR_BUILD_PROJ", "=== Building project: %1 ===", in.TITLE), true, BUILDKIND_INFO);
    return incremental ? build_incremental(in, start, force_full, run_after) : build_direct(in, start, run_after);
}

void SUBBUILDPROJECT(bool force_full, bool run_after) { FNBUILDPROJECTINTERNAL(force_full, run_after, false); }

// ---------------------------------------------------------------------------
// Running programs

void SUBRUNCURRENTFILEBINARY() {
    // Runs what an earlier build left beside the source; nothing is compiled here.
    if (FNBUILDERREFUSEWHILEBUSY()) return;
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (!tab || tab->FILEPATH.empty()) {
        SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_FILE_NOT_SAVED", "File is not saved on disk yet."));
        return;
    }
    if (FNEXTRACTFILEEXT(tab->FILEPATH) != ".bas") {
        SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_ONLY_BAS_RUN", "Only compiled .bas modules can be run."));
        return;
    }
    std::string exe = FNGETSINGLEFILEEXEPATH(tab->FILEPATH);
    // The program file is not examined: whether it is a GUI program is judged by the flags
    // selected in the toolbar now.
    bool gui = contains_nocase_padded(FNGETTOOLBARSELECTEDFLAGS(), "-s gui");
    SUBLAUNCHEXECUTABLEINTERMINAL(exe, gui, "", false, false);
}

// The project's program, also run at the end of a Build and Run, while that build still counts as running.
static void run_project_binary() {
    if (!G_TIDE.PROJLOADED) {
        SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_NO_ACTIVE_PROJ", "No active project."));
        return;
    }
    if (G_TIDE.PROJTARGETTYPE == 2 || G_TIDE.PROJTARGETTYPE == 3) {
        SUBLOGOUTPUT(FNLANGSTR("BLD_LOG_PROJ_IS_LIB_RUN", "Project is a library and cannot be executed directly."));
        return;
    }
    SUBLAUNCHEXECUTABLEINTERMINAL(FNGETPROJECTOUTPUTFULLPATH(), G_TIDE.PROJTARGETTYPE == 1, "", false, true);
}

// The busy check sits here and not in run_project_binary, as the run at the end of a build would
// otherwise be refused.
void SUBRUNPROJECTBINARY() {
    if (!FNBUILDERREFUSEWHILEBUSY()) run_project_binary();
}

#ifdef _WIN32
// A colon there belongs to a drive.
static const char* RUN_PATH_SPLIT = ";";
static const char* RUN_PATH_SEPARATOR = ";";
#else
// Settings may separate folders by either character; the merged list is joined with the colon PATH
// expects.
static const char* RUN_PATH_SPLIT = ";:";
static const char* RUN_PATH_SEPARATOR = ":";
#endif

// Merges search folders without duplicates. Earlier sources come first and so win the lookup: the
// extra run path, then for project runs the project's search path and library folders, and last
// the general library folders.
std::string FNBUILDMERGEDRUNPATH(const std::string& project_search, bool project_run) {
    std::string list;
    std::vector<std::string> sources{FNTRIMWHITE(G_TIDE.EXTRARUNPATH)};
    if (project_run) sources.push_back(FNTRIMWHITE(project_search));
    for (const std::string& src : sources) {
        size_t pos = 0;
        // The <= lets the last part through and handles empty text: pos 0 gives an empty part,
        // which is skipped, and then pos 1 ends the loop. "a;:b" likewise gives only a and b.
        while (pos <= src.size()) {
            size_t end = src.find_first_of(RUN_PATH_SPLIT, pos);
            if (end == std::string::npos) end = src.size();
            std::string part = FNTRIMWHITE(src.substr(pos, end - pos));
            if (!part.empty())
                SUBBUILDERAPPENDUNIQUERUNPATHPART(list, project_run ? FNRESOLVEPROJECTPATH(part) : FNTONATIVEPATH(part),
                                                  RUN_PATH_SEPARATOR);
            pos = end + 1;
        }
    }
    if (project_run && G_TIDE.PROJLOADED)
        for (const std::string& d : G_TIDE.PROJLIBDIRS)
            SUBBUILDERAPPENDUNIQUERUNPATHPART(list, FNRESOLVEPROJECTPATH(d), RUN_PATH_SEPARATOR);
    for (const std::string& d : G_TIDE.LIBDIRS)
        SUBBUILDERAPPENDUNIQUERUNPATHPART(list, FNTONATIVEPATH(FNTRIMWHITE(d)), RUN_PATH_SEPARATOR);
    return list;
}

// Run threads: each is joined at shut-down, which asks the ones still waiting to stop waiting.
namespace {
struct TRUNTHREAD {
    std::thread THREAD;
    // Shared with the thread itself, so the flag stays valid even when this record moves inside
    // the vector or is erased.
    std::shared_ptr<std::atomic<bool>> DONE;
};
// Owns the run threads. LOCK protects THREADS, while STOPPING is atomic so that waiting threads
// can poll it without the lock.
struct TRUNTHREADS {
    std::mutex LOCK;
    std::vector<TRUNTHREAD> THREADS;
    std::atomic<bool> STOPPING{false};
    ~TRUNTHREADS() { join_all(); }
    void join_all() {
        // Set before LOCK is taken: a launch that gets the lock afterwards sees the flag and
        // starts no thread that nobody would join.
        STOPPING = true;
        std::vector<TRUNTHREAD> all;
        {
            std::lock_guard<std::mutex> hold(LOCK);
            // The list is taken over under LOCK and joined outside it, so the lock is not held
            // during long waits. A second call, such as the destructor's after shut-down, finds an
            // empty list.
            all.swap(THREADS);
        }
        for (TRUNTHREAD& t : all)
            if (t.THREAD.joinable()) t.THREAD.join();
    }
    // Joins the threads that have ended; the caller holds LOCK.
    void join_ended() {
        // Runs from the end, so erasing an entry does not shift those still to be visited. DONE is
        // set as a thread's last step, which keeps the join short.
        for (size_t i = THREADS.size(); i-- > 0;)
            if (*THREADS[i].DONE) {
                THREADS[i].THREAD.join();
                THREADS.erase(THREADS.begin() + (long)i);
            }
    }
};
TRUNTHREADS G_TRUNTHREADS;
}  // namespace

void SUBBUILDERSHUTDOWN() {
#ifdef _WIN32
    SUBWINSTOPRUNWAITS();
#endif
    // The threads end first, so the temporary folder is removed only when none of them is still
    // working.
    G_TRUNTHREADS.join_all();
    SUBREMOVEPRIVATETEMPDIR();
}

// Checks the launch on the calling thread, where messages can be logged, and hands the rest to a
// new thread. The request belongs to that thread once it runs; SUBSTARTEXETHREAD deletes it.
void SUBLAUNCHEXECUTABLEINTERMINAL(const std::string& exe, bool is_gui, const std::string& extra_temp_file,
                                   bool delete_exe, bool use_project_settings) {
    if (!FNFSFILEEXISTS(exe)) {
        SUBLOGOUTPUT(FNLANGFMT1("BLD_LOG_EXE_NOT_FOUND", "Executable not found: %1", exe));
        return;
    }
    bool project_run = use_project_settings && G_TIDE.PROJLOADED;
    std::string args = project_run ? FNTRIMWHITE(G_TIDE.PROJRUNARGS) : "";
    std::vector<std::string> words;
    std::string error;
    // FNCOMPOSERUNPLAN splits the same text again; testing it here lets the user see why nothing
    // starts.
    if (!FNSPLITSHELLWORDS(args, words, &error)) {
        SUBLOGOUTPUT(FNLANGFMT1("BLD_LOG_BAD_RUN_ARGS", "Error: run arguments cannot be split into words: %1",
                                args + ": " + error));
        return;
    }
    SUBBUILDOUTPUT(FNLANGFMT1("BLD_OUT_LAUNCHING_TERM", "Launching in external terminal: %1", exe), false,
                   BUILDKIND_CLASSIFY);
    TRUNREQUEST* req = new (std::nothrow) TRUNREQUEST;
    if (!req) return;
    // All settings are copied here, so the thread does not read G_TIDE while the GUI may be
    // changing it.
    req->EXEPATH = exe;
    req->EXTRATEMPFILE = extra_temp_file;
    req->DELETEEXE = delete_exe;
    req->ISGUI = is_gui;
    req->KEEPCONSOLEOPEN = G_TIDE.KEEPCONSOLEOPEN;
    req->TERMINALPATH = G_TIDE.TERMINALPATH;
    if (project_run) {
        req->ARGS = args;
        std::string wd = FNTRIMWHITE(G_TIDE.PROJRUNWORKDIR);
        req->WORKDIR = wd.empty() ? "" : FNRESOLVEPROJECTPATH(wd);
        req->SEARCHPATH = FNBUILDMERGEDRUNPATH(G_TIDE.PROJRUNENVPATH, true);
    } else {
        req->SEARCHPATH = FNBUILDMERGEDRUNPATH("", false);
    }
    try {
        std::lock_guard<std::mutex> hold(G_TRUNTHREADS.LOCK);
        // Tested under LOCK, so a launch cannot slip in between shut-down raising the flag and
        // taking over the list.
        if (G_TRUNTHREADS.STOPPING) {
            delete req;
            return;
        }
        // Finished threads are collected at each launch, which keeps the list from growing over a
        // long session.
        G_TRUNTHREADS.join_ended();
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread t([req, done] {
            SUBSTARTEXETHREAD(req);
            *done = true;
        });
        G_TRUNTHREADS.THREADS.push_back({std::move(t), done});
    } catch (...) {
        delete req;
    }
}

std::string FNDETECTLINUXTERMINAL(const std::string& setting) {
    std::string t = FNTRIMWHITE(setting);
    // The generic name counts as no choice and starts the search, where it is tried last. Any
    // other setting is returned without checking that it exists; if nothing is found the result is
    // "xterm", and the failure shows at the launch.
    if (!t.empty() && t != "x-terminal-emulator") return t;
    static const char* candidates[] = {"gnome-terminal", "xfce4-terminal", "konsole",
                                       "mate-terminal",  "xterm",          "x-terminal-emulator"};
    for (const char* c : candidates)
        if (!find_program(c).empty()) return c;
    return "xterm";
}

static std::vector<std::string> terminal_words(const std::string& term) {
    std::vector<std::string> words;
    // A setting may carry its own options: "xterm -hold" gives two words. Text that cannot be
    // split is kept whole, so the result has at least one entry.
    if (!FNSPLITSHELLWORDS(term, words) || words.empty()) words = {term};
    return words;
}

// gnome-terminal takes the shell command as words after "--"; other terminals one text after "-e"
// (shell_text: the command as the shell reads it, which is also what the words spell).
static void add_terminal_command(TRUNPLAN& plan, const std::string& term, bool gnome,
                                 const std::vector<std::string>& words, const std::string& shell_text) {
    if (gnome) {
        plan.TERMINALARGV.push_back("--");
        plan.TERMINALARGV.insert(plan.TERMINALARGV.end(), words.begin(), words.end());
        plan.COMMANDTEXT = term + " -- " + shell_text;
    } else {
        // After -e the command is a single argument, whereas COMMANDTEXT shows it as it would be
        // typed: xterm -e "sh 'x.sh'".
        plan.TERMINALARGV.insert(plan.TERMINALARGV.end(), {"-e", shell_text});
        plan.COMMANDTEXT = term + " -e " + FNDOUBLEQUOTESHELLWORD(shell_text);
    }
}

std::vector<std::string> FNTERMINALARGVFORSHELLTEXT(const std::string& terminal_setting, const std::string& shell_text) {
    std::string term = FNDETECTLINUXTERMINAL(terminal_setting);
    TRUNPLAN plan;
    plan.TERMINALARGV = terminal_words(term);
    add_terminal_command(plan, term, FNASCIILOWER(term) == "gnome-terminal", {"sh", "-c", shell_text},
                         "sh -c " + FNQUOTEPOSIXSHELLARG(shell_text));
    return plan.TERMINALARGV;
}

// Works out the terminal's arguments, the command text and, where needed, the script, but touches
// no file. create_run_script can therefore call it again with another script name.
TRUNPLAN FNCOMPOSERUNPLAN(const TRUNREQUEST& r, const std::string& script_path) {
    TRUNPLAN plan;
    const std::string& exe = r.EXEPATH;
    std::string args = FNTRIMWHITE(r.ARGS);
    const std::string& sp = r.SEARCHPATH;
    std::string wd = FNTRIMWHITE(r.WORKDIR);
    // Without a working folder the program starts in its own folder.
    if (wd.empty()) wd = FNEXTRACTDIR(exe);
    std::vector<std::string> words;
    if (!FNSPLITSHELLWORDS(args, words, &plan.ERROR)) {
        plan.VALID = false;
        plan.ERROR = args + ": " + plan.ERROR;
        return plan;
    }
    std::string term = FNDETECTLINUXTERMINAL(r.TERMINALPATH);
    bool gnome = FNASCIILOWER(term) == "gnome-terminal";
    plan.TERMINALARGV = terminal_words(term);

    // Temporary files go when the program is done, not when a terminal that returns at once returns.
    std::vector<std::string> cleanup;
    // The -- keeps a file name that starts with a dash from being read as an option of rm.
    if (!FNTRIMWHITE(r.EXTRATEMPFILE).empty()) cleanup.push_back("rm -f -- " + FNQUOTEPOSIXSHELLARG(r.EXTRATEMPFILE));
    if (r.DELETEEXE) cleanup.push_back("rm -f -- " + FNQUOTEPOSIXSHELLARG(exe));
    // Tells SUBSTARTEXETHREAD that the command itself removes the temporary files, so the thread
    // must not delete them while the program may still run.
    plan.SCRIPTCLEANS = !cleanup.empty();

    // The program and each of its arguments are single words to the shell.
    std::string program = FNQUOTEPOSIXSHELLARG(exe);
    // Each word is quoted again after the split, so an argument such as $HOME or * reaches the
    // program literally.
    for (const std::string& w : words) program += " " + FNQUOTEPOSIXSHELLARG(w);
    // A console that stays open gets a script, because several steps and a final shell are needed;
    // otherwise everything fits into one sh -c text.
    if (r.KEEPCONSOLEOPEN) {
        std::string dir = FNEXTRACTDIR(exe);
        std::string s = script_path;
        if (s.empty()) s = (dir.empty() ? std::string("./") : dir + "/") + RUN_SCRIPT_NAME;
        plan.SCRIPTPATH = s;
        // The shell keeps the script open, so it can go at once: nothing is left behind whatever the program does.
        std::vector<std::string> lines{"#!/bin/sh", "rm -f -- " + FNQUOTEPOSIXSHELLARG(s)};
        if (!sp.empty()) {
            // The folders are quoted but :$PATH stays outside the quotes, so the shell still
            // expands it. Putting them in front lets them win over the system's folders.
            lines.push_back("export PATH=" + FNQUOTEPOSIXSHELLARG(sp) + ":$PATH");
            lines.push_back("export LD_LIBRARY_PATH=" + FNQUOTEPOSIXSHELLARG(sp) + ":$LD_LIBRARY_PATH");
        }
        // Comes after the line that removes the script, so a relative script path is still
        // resolved from the folder the shell started in.
        if (!wd.empty()) lines.push_back("cd " + FNQUOTEPOSIXSHELLARG(wd));
        lines.push_back(program);
        // Cleanup precedes the final shell; after exec bash no further line of the script would
        // run.
        lines.insert(lines.end(), cleanup.begin(), cleanup.end());
        lines.push_back("exec bash");
        for (size_t i = 0; i < lines.size(); ++i) plan.SCRIPTTEXT += (i ? "\n" : "") + lines[i];
        add_terminal_command(plan, term, gnome, {"sh", s}, "sh " + FNQUOTEPOSIXSHELLARG(s));
        return plan;
    }
    std::string c;
    if (!sp.empty())
        c += "export PATH=" + FNQUOTEPOSIXSHELLARG(sp) + ":$PATH; export LD_LIBRARY_PATH=" + FNQUOTEPOSIXSHELLARG(sp) +
             ":$LD_LIBRARY_PATH; ";
    // The && stops the program from starting in the wrong folder when cd fails, while the cleanup
    // below follows a semicolon and runs either way: cd '/p' && '/p/demo'; rm -f -- '/p/demo'.
    if (!wd.empty()) c += "cd " + FNQUOTEPOSIXSHELLARG(wd) + " && ";
    c += program;
    for (const std::string& line : cleanup) c += "; " + line;
    add_terminal_command(plan, term, gnome, {"sh", "-c", c}, "sh -c " + FNQUOTEPOSIXSHELLARG(c));
    return plan;
}


#ifndef _WIN32  // Windows: win32_process.cpp
// Polls every 20 ms and gives up at the limit or at shut-down. It does not say which of these
// happened, so a caller that cares must test the condition again.
static void wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto start = std::chrono::steady_clock::now();
    while (!done() && !G_TRUNTHREADS.STOPPING && std::chrono::steady_clock::now() - start <= limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The terminal's exit status; -1 when it could not be waited for, or shut-down came first
// (the terminal then goes on by itself and its command cleans up after the program).
static int wait_terminal(pid_t pid) {
    return reap_child_polling(pid, [] {
        if (G_TRUNTHREADS.STOPPING) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true;
    });
}

static void wait_for_file(const std::string& path) {
    wait_for([&] { return FNFSFILEEXISTS(path); }, std::chrono::seconds(2));
}

// The run script this thread made: removed only while the name still holds that file.
namespace {
// Device and inode identify the file itself, whereas the path could later name another one. An
// empty PATH means that no script was made.
struct TRUNSCRIPTFILE {
    std::string PATH;
    dev_t DEV{0};
    ino_t INO{0};
};
}  // namespace

static bool run_script_present(const TRUNSCRIPTFILE& f) {
    struct stat st;
    // lstat does not follow a symbolic link, so a link placed under the script's name counts as a
    // different file.
    return !f.PATH.empty() && lstat(FNUTF8TOOSPATH(f.PATH).c_str(), &st) == 0 && st.st_dev == f.DEV &&
           st.st_ino == f.INO;
}

static void remove_run_script(const TRUNSCRIPTFILE& f) {
    if (run_script_present(f)) FNFSREMOVEFILE(f.PATH);
}

// write may take only part of the data, so it is repeated from where it stopped. An interrupted
// call is retried; any other failure gives false, with the file possibly half written.
static bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

// The n-th name tried for the run script: the plain name first, then numbered ones beside it.
static std::string run_script_candidate(const std::string& base, int n) {
    if (n == 0) return base;
    // Cuts off ".sh" and numbers from 2: n = 1 turns make_zunvar1221.sh into make_zunvar1221-2.sh.
    return base.substr(0, base.size() - 3) + "-" + std::to_string(n + 1) + ".sh";
}

// Creates the run script under the first free name (never over an existing file or link) and composes
// the plan for that name; false when no script could be written.
static bool create_run_script(const TRUNREQUEST& request, TRUNPLAN& plan, TRUNSCRIPTFILE& file) {
    // Copied because plan, including its SCRIPTPATH, is replaced when a numbered name is used.
    const std::string base = plan.SCRIPTPATH;
    for (int n = 0; n < 100; ++n) {
        std::string path = run_script_candidate(base, n);
        // O_EXCL makes creation and the test for an existing name one step, so no other process
        // can slip a file in between. Mode 0600 suffices because the script is run by sh and needs
        // no execute permission.
        int fd = open(FNUTF8TOOSPATH(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        // Only a taken name leads to the next try. An error such as a read-only folder would recur
        // for each name, so it ends the search.
        if (fd < 0) return false;
        struct stat st;
        bool ok = fstat(fd, &st) == 0;
        if (ok) file = {path, st.st_dev, st.st_ino};
        // The script's text contains its own name, for removing itself, and so does the terminal
        // command; a numbered name needs both composed anew before writing.
        if (path != base) plan = FNCOMPOSERUNPLAN(request, path);
        ok = ok && write_all(fd, plan.SCRIPTTEXT);
        // close stands first so that it runs even after a failed write, and its own error also
        // makes the script unusable.
        ok = close(fd) == 0 && ok;
        if (!ok) {
            // If fstat failed the file's identity is unknown and it is removed by name; otherwise
            // only while the name still holds the same file.
            if (!file.PATH.empty()) remove_run_script(file);
            else FNFSREMOVEFILE(path);
        }
        return ok;
    }
    return false;
}

// How long a terminal that returned has to start the script before the run counts as never started.
static const std::chrono::seconds RUN_SCRIPT_START_LIMIT(5);

// Body of a run thread. Takes ownership of request and deletes it on each way out. The steps are:
// compose the plan, create the script, start the terminal, check that the command began, and
// remove whatever the command will not.
void SUBSTARTEXETHREAD(TRUNREQUEST* request) {
    if (!request) return;
    TRUNPLAN plan = FNCOMPOSERUNPLAN(*request);
    TRUNSCRIPTFILE script;
    bool ready = plan.VALID && !plan.TERMINALARGV.empty();
    if (ready && !plan.SCRIPTPATH.empty()) ready = create_run_script(*request, plan, script);
    bool started = false;
    if (ready) {
        // Gives a program file that is not visible yet up to two seconds. The result is not
        // checked; the launch is tried either way.
        wait_for_file(request->EXEPATH);
        std::string program = find_program(plan.TERMINALARGV[0]);
        pid_t pid = program.empty() ? -1 : spawn_child(program, plan.TERMINALARGV, -1);
        if (pid > 0) {
            int status = wait_terminal(pid);
            // At shut-down the terminal may still be running the program, so its files are left to
            // the command's own cleanup.
            if (status < 0 && G_TRUNTHREADS.STOPPING) {
                delete request;
                return;
            }
            // A terminal that fails to start its command usually exits with an error, and the
            // cleanup then falls to this thread.
            started = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        // The script removes itself when it starts; one still there was never run, and never will be.
        if (started && !script.PATH.empty())
            wait_for([&] { return !run_script_present(script); }, RUN_SCRIPT_START_LIMIT);
        // Checked even when the terminal failed or could not be started, so a script that was not
        // run does not stay beside the program.
        if (run_script_present(script)) {
            started = false;
            remove_run_script(script);
        }
    }
    // A short grace period before any files are removed below.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // When the terminal started the command, the command removes the files once the program is done.
    if (!started || !plan.SCRIPTCLEANS) {
        if (!request->EXTRATEMPFILE.empty() && FNFSFILEEXISTS(request->EXTRATEMPFILE))
            FNFSREMOVEFILE(request->EXTRATEMPFILE);
        if (request->DELETEEXE && FNFSFILEEXISTS(request->EXEPATH)) FNFSREMOVEFILE(request->EXEPATH);
    }
    delete request;
}
#endif
