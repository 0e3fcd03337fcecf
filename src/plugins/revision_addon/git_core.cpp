/*
 * Runs the git program and turns its text output into the fields of a TGITASYNCTASK. Command
 * builders produce a TGITCMD that holds an argument list and a readable text form of the same
 * command. FNGITEXECSYNCRAW runs an argument list directly, without a shell, and returns the exit
 * code and the joined output, which the parsers split into branch, status, log and file records.
 * No state is kept between calls, but the branch list falls back on the branch name that status
 * parsing stored, so status should be parsed first.
 */
#include "plugins/revision_addon/git_core.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plugins/common/plugin_common.h"

namespace {

// Strips spaces only; tabs and line breaks stay, as the callers split on those themselves.
std::string trim_blanks(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Empty lines inside the text are kept, but a final line break adds none: "a", an empty line and
// "b" with a break at the end give three entries.
std::vector<std::string> split_lines(const std::string& output) {
    std::vector<std::string> lines;
    std::string text = FNPLGNORMALIZELINEENDINGS(output);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The leading decimal digits of text, 0 without any.
int32_t leading_count(const std::string& text) {
    int64_t n = 0;
    for (char c : text) {
        // The size test stops the loop before the result can outgrow 32 bits: at most one more
        // digit follows 100000000, which gives 1000000009 at the highest.
        if (c < '0' || c > '9' || n > 100000000) break;
        n = n * 10 + (c - '0');
    }
    return (int32_t)n;
}

// A path field of git's output: C-style quoted or plain.
std::string path_field(const std::string& text) {
    size_t pos = 0;
    std::string out;
    // The unquoted form counts only if the closing quote ends the text; otherwise the text is
    // returned as it came.
    if (!text.empty() && text[0] == '"' && FNGITCUNQUOTE(text, pos, out) && pos == text.size()) return out;
    return text;
}

// Runs in the child between fork and exec: async-signal-safe calls only. A new session has no
// controlling terminal, so nothing git or ssh starts can ask on one.
void child_setup(gpointer) {
    setsid();
    // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for git.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &sa, nullptr);
}

// Reads both pipes as data arrives. Reading one to its end first could hang, with the child
// blocked on the other, full pipe. Takes over both descriptors and closes them.
void read_both(int out_fd, std::string& out, int err_fd, std::string& err) {
    struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    char buf[8192];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up or error also leads to a read, which returns the remaining data and then 0
            // for the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                sinks[i]->append(buf, (size_t)n);
                continue;
            }
            close(fds[i].fd);
            // poll skips negative descriptors, so the finished pipe drops out while the other is
            // still read.
            fds[i].fd = -1;
            --open_count;
        }
    }
    // Finds something to close only when poll failed and the loop ended early.
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void SUBFREEGITASYNCTASK(TGITASYNCTASK* task) { delete task; }

// For the readable command text, not for argument lists: a"b becomes "a\"b", with backslashes
// escaped the same way.
std::string FNPLGQUOTEARG(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Both lists enter ARGS unchanged; only TEXT shows the second one in quotes. The words add and --
// with the quoted name my file.txt give three arguments and the text add -- "my file.txt".
TGITCMD FNGITCMD(const std::vector<std::string>& words, const std::vector<std::string>& quoted) {
    TGITCMD cmd;
    for (const std::string& w : words) {
        cmd.ARGS.push_back(w);
        cmd.TEXT += (cmd.TEXT.empty() ? "" : " ") + w;
    }
    for (const std::string& q : quoted) {
        cmd.ARGS.push_back(q);
        cmd.TEXT += (cmd.TEXT.empty() ? "" : " ") + FNPLGQUOTEARG(q);
    }
    return cmd;
}

// Splits typed text by shell quoting rules without expanding anything: commit -m "two words" gives
// three arguments. An unclosed quote returns false with ARGS empty and TEXT set.
bool FNGITSPLITCONSOLE(const std::string& text, TGITCMD& cmd) {
    cmd = TGITCMD();
    cmd.TEXT = text;
    cmd.LITERAL = false;
    // Blank input is accepted with no arguments; g_shell_parse_argv would report it as an error.
    if (trim_blanks(text).empty()) return true;
    gchar** argv = nullptr;
    gint argc = 0;
    if (!g_shell_parse_argv(text.c_str(), &argc, &argv, nullptr)) return false;
    for (gint i = 0; i < argc; ++i) cmd.ARGS.push_back(argv[i]);
    g_strfreev(argv);
    return true;
}

// Blocks until git ends. Returns its exit code, -1 if it could not be started or waited for, or 1
// if a signal ended it. With convert false the output bytes stay as git wrote them, as file
// contents need.
int64_t FNGITEXECSYNCRAW(const std::string& git_path, const std::string& work_dir, const std::vector<std::string>& args,
                         std::string& output, bool convert) {
    output.clear();
    std::string program = trim_blanks(git_path);
    if (program.empty()) program = "git";
    std::vector<std::string> argv;
    if (program[0] == '"' || program[0] == '\'') {
        // Already quoted by the user: split as a shell word list, never expanded.
        gchar** words = nullptr;
        gint n = 0;
        // The first word is the program; further words become arguments that stand before all
        // others.
        if (!g_shell_parse_argv(program.c_str(), &n, &words, nullptr)) return -1;
        for (gint i = 0; i < n; ++i) argv.push_back(words[i]);
        g_strfreev(words);
    } else {
        // An unquoted path stays one argument even with blanks in it, as in /opt/my git/git.
        argv.push_back(program);
    }
    // This option must come before the subcommand. It makes git print non-ASCII path bytes as they
    // are instead of as octal escapes.
    argv.push_back("-c");
    argv.push_back("core.quotepath=false");
    argv.insert(argv.end(), args.begin(), args.end());

    std::string dir = FNPLGTONATIVEPATH(trim_blanks(work_dir));
    // A folder that went away must not become the program's own folder: "clean" would act there.
    if (!dir.empty() && !is_folder(dir)) return -1;

    std::vector<char*> cargv;
    // These pointers lead into the strings of argv, so argv must not change until the child has
    // been started.
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    gchar** envp = g_get_environ();
    // Makes git fail instead of waiting for a name or password on a terminal. The call takes over
    // the old array, hence the reassignment.
    envp = g_environ_setenv(envp, "GIT_TERMINAL_PROMPT", "0", TRUE);
    // Without the no-reap flag GLib would collect the child itself, and waitpid below could not
    // get its exit status.
    int flags = G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD;
    // Only a bare name is looked up in PATH; a program given with a slash is used as a path.
    if (argv[0].find('/') == std::string::npos) flags |= G_SPAWN_SEARCH_PATH;
    GPid pid = 0;
    gint out_fd = -1, err_fd = -1;
    gboolean ok = g_spawn_async_with_pipes(dir.empty() ? nullptr : dir.c_str(), cargv.data(), envp, (GSpawnFlags)flags,
                                           child_setup, nullptr, &pid, nullptr, &out_fd, &err_fd, nullptr);
    g_strfreev(envp);
    if (!ok) return -1;
    // Both pipes are drained together (file contents may hold NUL bytes), then the child is reaped.
    std::string err;
    // Must come before waitpid: a child blocked on a full pipe would never exit.
    read_both(out_fd, output, err_fd, err);
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    g_spawn_close_pid(pid);
    // Error text follows the normal output rather than mixing with it, and starts on its own line.
    // The parsers therefore have to skip lines that are not records.
    if (!err.empty()) {
        if (!output.empty() && output.back() != '\n') output += '\n';
        output += err;
    }
    if (convert && !output.empty()) output = FNPLGOSTOUTF8STR(output);
    if (waited < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 1;
}

// Each entry ends with a line break, so the next one starts on a fresh line. The exit code is
// shown only when it is not 0.
void SUBGITAPPENDTASKLOG(TGITASYNCTASK* task, const std::string& args, const std::string& output, int64_t exit_code) {
    if (!task) return;
    task->LOG += "$ git " + args + "\n";
    if (!output.empty()) {
        std::string o = FNPLGNORMALIZELINEENDINGS(output);
        task->LOG += o;
        if (o.empty() || o.back() != '\n') task->LOG += "\n";
    }
    if (exit_code != 0) task->LOG += "[exit code: " + std::to_string(exit_code) + "]\n";
}

// Drops every carriage return, not only those before a line feed, so "a\rb" becomes "ab".
std::string FNPLGNORMALIZELINEENDINGS(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// Valid UTF-8 passes through untouched; anything else is first converted from the locale's
// encoding.
std::string FNPLGOSTOUTF8STR(const std::string& text) {
    if (text.empty() || g_utf8_validate(text.data(), (gssize)text.size(), nullptr)) return text;
    gsize written = 0;
    gchar* conv = g_locale_to_utf8(text.data(), (gssize)text.size(), nullptr, &written, nullptr);
    if (conv) {
        std::string out(conv, written);
        g_free(conv);
        if (g_utf8_validate(out.data(), (gssize)out.size(), nullptr)) return out;
    }
    // Last resort: each byte outside printable ASCII, tab and line breaks becomes one question
    // mark, so the length stays the same and the result is valid UTF-8.
    std::string out = text;
    for (char& c : out) {
        unsigned char u = (unsigned char)c;
        if (!(u == '\t' || u == '\n' || u == '\r' || (u >= 32 && u <= 127))) c = '?';
    }
    return out;
}

std::string FNPLGUTF8TOOSSTR(const std::string& text) { return text; }

// "/a/b/" gives "/a", "/a" gives "/" and "c:/x" gives "c:/". A name without a slash gives an empty
// string. "/" is its own parent, so a loop that climbs folders must stop there.
std::string FNPLGEXTRACTPARENTDIR(const std::string& path) {
    std::string p = FNPLGTONATIVEPATH(trim_blanks(path));
    while (p.size() >= 2 && p.back() == '/') {
        // A drive root such as "c:/" has no parent.
        if (p.size() == 3 && p[1] == ':') return "";
        p.pop_back();
    }
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    size_t n = slash + 1;
    if (n == 1) return "/";
    if (n == 3 && p[1] == ':') return p.substr(0, 3);
    return p.substr(0, n - 1);
}

// Uses only the last path part: prefix base and src/a b?.txt give base_a_b_.txt. Equal names from
// different folders give the same result, so the prefix has to tell them apart.
std::string FNGITMAKESAFETEMPFILENAME(const std::string& prefix, const std::string& path) {
    std::string p = FNPLGTONATIVEPATH(path);
    size_t slash = p.rfind('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    for (char& c : name)
        if (std::string("/\\:*?\"<>| ").find(c) != std::string::npos) c = '_';
    if (name.empty()) name = "file.txt";
    return prefix + "_" + name;
}

// Writes a temporary file beside the target and renames it over the target, so a reader sees the
// old content or the complete new one. The same folder keeps both on one file system, which rename
// needs.
bool FNGITWRITEBINARYFILE(const std::string& path, const std::string& bytes) {
    std::string target = FNPLGUTF8TOOSSTR(path);
    std::string tmpl = target + ".XXXXXX";
    int fd = g_mkstemp_full(tmpl.data(), O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // write may take only part of the data, so the loop goes on from done. A result of 0
        // counts as failure, which keeps the loop from spinning.
        ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        if (ok) done += (size_t)w;
    }
    // close stands first in the condition, so the descriptor is closed even after a failed write.
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(tmpl.c_str(), target.c_str()) == 0;
    if (!ok) unlink(tmpl.c_str());
    return ok;
}

// Reads one quoted string that starts at pos. On success pos moves just past the closing quote; on
// failure it stays put, and out may hold a partial result.
bool FNGITCUNQUOTE(const std::string& text, size_t& pos, std::string& out) {
    out.clear();
    if (pos >= text.size() || text[pos] != '"') return false;
    size_t i = pos + 1;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (++i >= text.size()) return false;
        char e = text[i];
        // The two tables pair up by position and must be changed together.
        static const char kFrom[] = "abtnvfr\"\\";
        static const char kTo[] = "\a\b\t\n\v\f\r\"\\";
        // strchr would also match the table's closing NUL, so a NUL byte is ruled out first.
        const char* hit = e ? strchr(kFrom, e) : nullptr;
        if (hit) {
            out += kTo[hit - kFrom];
            ++i;
        } else if (e >= '0' && e <= '3' && i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7' &&
                   text[i + 2] >= '0' && text[i + 2] <= '7') {
            // Three octal digits make one byte, and a first digit of at most 3 keeps it within
            // 255. The escapes \303\251 give 195 and 169, the two UTF-8 bytes of é.
            out += (char)(((e - '0') << 6) | ((text[i + 1] - '0') << 3) | (text[i + 2] - '0'));
            i += 3;
        } else {
            return false;
        }
    }
    return false;
}

// "## main...origin/main [ahead 2, behind 1]" gives BRANCH main, AHEAD 2 and BEHIND 1. A note
// without counts, such as [gone], leaves both at 0.
void SUBGITPARSEBRANCHHEADER(const std::string& line, TGITASYNCTASK* task) {
    std::string h = trim_blanks(line.size() > 3 ? line.substr(3) : "");
    task->AHEAD = 0;
    task->BEHIND = 0;
    size_t open = h.rfind('[');
    size_t close = h.rfind(']');
    if (open != std::string::npos && open > 0 && close != std::string::npos && open < close) {
        std::string note = h.substr(open + 1, close - open - 1);
        h = trim_blanks(h.substr(0, open));
        size_t a = note.find("ahead ");
        if (a != std::string::npos) task->AHEAD = leading_count(note.substr(a + 6));
        size_t b = note.find("behind ");
        if (b != std::string::npos) task->BEHIND = leading_count(note.substr(b + 7));
    }
    if (h.rfind("No commits yet on ", 0) == 0 || h.rfind("Initial commit on ", 0) == 0) {
        // Both phrases tested above are 18 characters long, so one offset serves for either.
        task->BRANCH = trim_blanks(h.substr(18));
        return;
    }
    size_t dots = h.find("...");
    task->BRANCH = dots != std::string::npos && dots > 0 ? trim_blanks(h.substr(0, dots)) : h;
}

// Expects short status lines: the index state, the work tree state, a blank, then the path.
// Replaces the old lists; BRANCH stays "HEAD" when there is no header line. HASSTATUS is set even
// for empty output.
void SUBGITPARSESTATUS(const std::string& output, TGITASYNCTASK* task) {
    task->BRANCH = "HEAD";
    task->STAGED.clear();
    task->CHANGES.clear();
    for (const std::string& line : split_lines(output)) {
        if (line.size() <= 2) continue;
        if (line.compare(0, 3, "## ") == 0) {
            SUBGITPARSEBRANCHHEADER(line, task);
            continue;
        }
        if (line.size() <= 3) continue;
        char x = line[0], y = line[1];
        std::string rest = line.substr(3), path, orig;
        // Names with blanks, quotes or control bytes come C-quoted, each side of a rename on its own.
        size_t pos = 0;
        std::string first;
        bool quoted = rest[0] == '"' && FNGITCUNQUOTE(rest, pos, first);
        if (quoted && rest.compare(pos, 4, " -> ") == 0) {
            orig = first;
            path = path_field(rest.substr(pos + 4));
        } else if (quoted && pos == rest.size()) {
            path = first;
        } else {
            // The arrow splits the text only for a rename or copy, so under another state a name
            // that contains it stays whole.
            size_t arrow = (x == 'R' || x == 'C') ? rest.find(" -> ") : std::string::npos;
            if (arrow != std::string::npos) {
                orig = path_field(rest.substr(0, arrow));
                path = path_field(rest.substr(arrow + 4));
            } else {
                path = rest;
            }
        }
        if (x == '?' && y == '?') {
            task->CHANGES.push_back({"?", path, "", true});
            continue;
        }
        // One file can enter both lists: "MM a.txt" is staged and changed again, while "M " is
        // staged only and " M" changed only. The old name goes with the staged entry.
        if (x != ' ' && x != '?') task->STAGED.push_back({std::string(1, x), path, orig, false});
        if (y != ' ' && y != '?') task->CHANGES.push_back({std::string(1, y), path, "", false});
    }
    task->HASSTATUS = true;
}

// Appends to BRANCHES without clearing it. The "* " mark of the current branch is removed, and the
// line for a detached HEAD is left out.
void SUBGITPARSEBRANCHLIST(const std::string& output, TGITASYNCTASK* task) {
    for (const std::string& raw : split_lines(output)) {
        std::string name = trim_blanks(raw);
        if (name.compare(0, 2, "* ") == 0) name = trim_blanks(name.substr(2));
        if (!name.empty() && name.find("HEAD detached") == std::string::npos) task->BRANCHES.push_back(name);
    }
    // With no branch listed, as before the first commit, the name from the status header stands
    // in.
    if (task->BRANCHES.empty() && !task->BRANCH.empty()) task->BRANCHES.push_back(task->BRANCH);
}

// The fields are joined by byte 0x1f, and SUBGITPARSELOG relies on both that byte and their order.
// ARGS carries the format without quotes because no shell removes them; TEXT shows it quoted.
TGITCMD FNGITLOGCMD() {
    const std::string format = "%H%x1f%h%x1f%s%x1f%an%x1f%ad";
    TGITCMD cmd;
    cmd.ARGS = {"log", "-n", "100", "--date=short", "--pretty=format:" + format};
    cmd.TEXT = "log -n 100 --date=short --pretty=format:\"" + format + "\"";
    return cmd;
}

void SUBGITPARSELOG(const std::string& output, int64_t exit_code, TGITASYNCTASK* task) {
    // Set even on failure, so a log that could not be read counts as loaded and empty.
    task->HASLOG = true;
    task->COMMITS.clear();
    if (exit_code != 0) return;
    for (const std::string& line : split_lines(output)) {
        if (trim_blanks(line).empty()) continue;
        std::vector<std::string> parts;
        size_t start = 0;
        for (int i = 0; i < 4; ++i) {
            size_t sep = line.find('\x1f', start);
            if (sep == std::string::npos) break;
            parts.push_back(line.substr(start, sep - start));
            start = sep + 1;
        }
        // Lines with fewer than four separators are no commits, such as a warning joined on from
        // the error output.
        if (parts.size() < 4) continue;
        task->COMMITS.push_back({parts[0], parts[1], parts[2], parts[3], line.substr(start)});
    }
}

// The empty format suppresses the commit header, leaving just the name lines that
// SUBGITPARSECOMMITFILES reads.
TGITCMD FNGITCOMMITFILESCMD(const std::string& hash) {
    TGITCMD cmd;
    cmd.ARGS = {"show", "--name-status", "--format=", hash};
    cmd.TEXT = "show --name-status --format=\"\" " + FNPLGQUOTEARG(hash);
    return cmd;
}

// Adds to FILES without clearing it, and sets HASFILES only once a record is found. A line R100,
// tab, old.c, tab, new.c is stored as R with new.c; the similarity score and the old name are
// dropped.
void SUBGITPARSECOMMITFILES(const std::string& output, TGITASYNCTASK* task) {
    for (const std::string& line : split_lines(output)) {
        if (trim_blanks(line).size() <= 2) continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) continue;
        std::string status = trim_blanks(line.substr(0, tab));
        if (status.empty()) continue;
        // Name fields are never trimmed: blanks at either end belong to the name.
        std::string path = line.substr(tab + 1);
        size_t second = std::string::npos;
        if (path[0] == '"') {
            size_t pos = 0;
            std::string name;
            // A tab right after the closing quote means that a second name follows.
            if (FNGITCUNQUOTE(path, pos, name) && pos < path.size() && path[pos] == '\t') second = pos;
        } else {
            second = path.find('\t');
        }
        if (second != std::string::npos) path = path.substr(second + 1);
        task->FILES.push_back({status.substr(0, 1), path_field(path)});
        task->HASFILES = true;
    }
}
