// Git plug-in: what does not depend on the system: command words, quoting, paths, the transcript and
// the parsers of git's outputs. Standard library only, so the Windows build compiles it as it is.
#include <cstring>

#include "plugins/common/plugin_common.h"
#include "plugins/revision_addon/git_core.h"
#ifdef _WIN32
#include "platform/windows/win_portable.h"
#endif

namespace {


// Builds the argument vectors and display texts of git commands, and turns what git prints back
// into the fields of a TGITASYNCTASK. A TGITCMD carries both forms: ARGS as the separate words,
// TEXT as the readable line. The parsers cut their input with split_lines, which drops carriage
// returns, keeps blank lines inside the text and adds none for a final line feed; quoted names go
// through FNGITCUNQUOTE. Status has to be parsed before the branch list, which falls back on the
// BRANCH that status leaves. The log and commit-files commands fix the layout their parsers
// expect, so each pair changes together.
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
        // The limit is tested before the multiplication, so n ends at 1000000009 at most and the
        // cast to int32_t cannot overflow.
        if (c < '0' || c > '9' || n > 100000000) break;
        n = n * 10 + (c - '0');
    }
    return (int32_t)n;
}

// A path field of git's output: C-style quoted or plain.
std::string path_field(const std::string& text) {
    size_t pos = 0;
    std::string out;
    // The quoted form counts only when the closing quote is the last character; otherwise the text
    // is returned as it came, quotes included.
    if (!text.empty() && text[0] == '"' && FNGITCUNQUOTE(text, pos, out) && pos == text.size()) return out;
    return text;
}

}  // namespace

// An empty or all-blank string gives an empty one; without the early return, npos would reach
// substr and throw.
std::string FNGITTRIM(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The task must come from new and belong to the caller; null does nothing.
void SUBFREEGITASYNCTASK(TGITASYNCTASK* task) { delete task; }

std::string FNPLGQUOTEARG(const std::string& text) {
#ifdef _WIN32
    // git splits its own command line by the C run time's rules, where backslashes count only before a
    // quote. A word the layer leaves bare has no quote or blank: only its trailing backslashes double.
    std::string q = FNWINQUOTEARG(text);
    if (!q.empty() && q[0] == '"') return q;
    size_t tail = text.size() - (text.find_last_not_of('\\') + 1);
    return "\"" + text + std::string(tail, '\\') + "\"";
#else
    std::string out = "\"";
    for (char c : text) {
        // Only the quote and the backslash are escaped, so a"b becomes "a\"b"; a dollar sign stays
        // as it is.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
#endif
}

// ARGS takes every word raw, since no shell removes quotes later; quoting goes into TEXT alone. A
// name with a blank is thus one argument and still reads as one in the transcript.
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

bool FNGITSPLITCONSOLE(const std::string& text, TGITCMD& cmd) {
    cmd = TGITCMD();
    cmd.TEXT = text;
    cmd.LITERAL = false;
    // A blank line succeeds with no ARGS. It is caught here because GLib's splitter reports an
    // error for a text without words.
    if (FNGITTRIM(text).empty()) return true;
    return FNGITSPLITWORDS(text, cmd.ARGS);
}

bool FNGITBUILDARGV(const std::string& git_path, const std::vector<std::string>& args, std::vector<std::string>& argv) {
    // argv is emptied before args is read, so the two must not be the same vector.
    argv.clear();
    std::string program = FNGITTRIM(git_path);
    if (program.empty()) program = "git";
    if (program[0] == '"' || program[0] == '\'') {
        // Written in quotes by the user: split as the system splits a command line, never expanded.
        if (!FNGITSPLITWORDS(program, argv) || argv.empty()) return false;
    } else {
        // An unquoted path stays one word even with blanks in it, as in C:/Program
        // Files/Git/bin/git.exe.
        argv.push_back(program);
    }
    // The option belongs to git itself and so must stand before the subcommand, which is the first
    // word of args. With it git leaves bytes above 127 in names unescaped.
    argv.push_back("-c");
    argv.push_back("core.quotepath=false");
    argv.insert(argv.end(), args.begin(), args.end());
    return true;
}

// Each outer pass skips blanks and collects one word. Example: a\\"b c" has two backslashes before
// a quote, so one is kept and the quote opens; the blank is then part of the word, and the result
// is the single word a\b c.
bool FNGITSPLITWINWORDS(const std::string& text, std::vector<std::string>& words) {
    words.clear();
    size_t i = 0, n = text.size();
    while (true) {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= n) return true;
        std::string word;
        bool quoted = false;
        while (i < n && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
            size_t slashes = 0;
            while (i < n && text[i] == '\\') ++slashes, ++i;
            if (i < n && text[i] == '"') {
                // 2n backslashes and a quote: n backslashes and a quote that opens or closes; 2n+1: a quote.
                word.append(slashes / 2, '\\');
                if (slashes % 2) {
                    word += '"';
                } else if (quoted && i + 1 < n && text[i + 1] == '"') {
                    // Two quotes in a row inside a quoted part give one literal quote, and the
                    // part stays open.
                    word += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
                continue;
            }
            word.append(slashes, '\\');
            // After backslashes the next character waits for the next pass, because a blank there
            // must end the word when no quote is open.
            if (slashes == 0 && i < n) word += text[i++];
        }
        // The run time would take the rest as the word; here, as on POSIX, the line is refused.
        if (quoted) return false;
        // A pair of quotes with nothing inside arrives here as an empty word and is kept as an
        // argument.
        words.push_back(word);
    }
}

std::string FNGITKEEPTEXTBYTES(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        unsigned char u = (unsigned char)c;
        if (!(u == '\t' || u == '\n' || u == '\r' || (u >= 32 && u <= 127))) c = '?';
    }
    return out;
}

void SUBGITAPPENDTASKLOG(TGITASYNCTASK* task, const std::string& args, const std::string& output, int64_t exit_code) {
    if (!task) return;
    task->LOG += "$ git " + args + "\n";
    if (!output.empty()) {
        std::string o = FNPLGNORMALIZELINEENDINGS(output);
        task->LOG += o;
        // Output of carriage returns alone is empty by now, so emptiness is tested before back().
        // The added line feed keeps the next entry at the start of a line.
        if (o.empty() || o.back() != '\n') task->LOG += "\n";
    }
    if (exit_code != 0) task->LOG += "[exit code: " + std::to_string(exit_code) + "]\n";
}

std::string FNPLGNORMALIZELINEENDINGS(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

std::string FNPLGUTF8TOOSSTR(const std::string& text) { return text; }

// Works on "/" separators. "/a/b/" gives "/a", "/a" gives "/", and "C:/x" gives "C:/" with its
// slash, since "C:" alone means the drive's current folder. "C:/" and a bare name give an empty
// string, but "/" gives itself, so a loop climbing upwards needs its own stop.
std::string FNPLGEXTRACTPARENTDIR(const std::string& path) {
    std::string p = FNPLGTONATIVEPATH(FNGITTRIM(path));
    while (p.size() >= 2 && p.back() == '/') {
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

// Only the last path part is used: prefix "L" and "src/a b.bas" give "L_a_b.bas". Files of the
// same name in different folders get the same result, so only the prefix can tell them apart.
std::string FNGITMAKESAFETEMPFILENAME(const std::string& prefix, const std::string& path) {
    std::string p = FNPLGTONATIVEPATH(path);
    size_t slash = p.rfind('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    for (char& c : name)
        if (std::string("/\\:*?\"<>| ").find(c) != std::string::npos) c = '_';
    if (name.empty()) name = "file.txt";
    return prefix + "_" + name;
}

// On failure pos is left where it was, while out may already hold part of the name.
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
        static const char kFrom[] = "abtnvfr\"\\";
        static const char kTo[] = "\a\b\t\n\v\f\r\"\\";
        // strchr also finds the terminating zero, so a NUL byte after the backslash is kept out of
        // the lookup.
        const char* hit = e ? strchr(kFrom, e) : nullptr;
        if (hit) {
            out += kTo[hit - kFrom];
            ++i;
        } else if (e >= '0' && e <= '3' && i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7' &&
                   text[i + 2] >= '0' && text[i + 2] <= '7') {
            // Three octal digits make one byte: \303\251 gives C3 A9, the UTF-8 form of é. A first
            // digit of at most 3 keeps the value within 255.
            out += (char)(((e - '0') << 6) | ((text[i + 1] - '0') << 3) | (text[i + 2] - '0'));
            i += 3;
        } else {
            return false;
        }
    }
    return false;
}

// Example: "## main...origin/main [ahead 2, behind 1]" gives BRANCH "main", AHEAD 2 and BEHIND 1.
// The bracket is cut off first, then the upstream. A note without counts, such as "[gone]", leaves
// both at 0.
void SUBGITPARSEBRANCHHEADER(const std::string& line, TGITASYNCTASK* task) {
    std::string h = FNGITTRIM(line.size() > 3 ? line.substr(3) : "");
    task->AHEAD = 0;
    task->BEHIND = 0;
    size_t open = h.rfind('[');
    size_t close = h.rfind(']');
    if (open != std::string::npos && open > 0 && close != std::string::npos && open < close) {
        std::string note = h.substr(open + 1, close - open - 1);
        h = FNGITTRIM(h.substr(0, open));
        size_t a = note.find("ahead ");
        if (a != std::string::npos) task->AHEAD = leading_count(note.substr(a + 6));
        size_t b = note.find("behind ");
        if (b != std::string::npos) task->BEHIND = leading_count(note.substr(b + 7));
    }
    if (h.rfind("No commits yet on ", 0) == 0 || h.rfind("Initial commit on ", 0) == 0) {
        // Both phrases are 18 characters long, so one offset serves them.
        task->BRANCH = FNGITTRIM(h.substr(18));
        return;
    }
    // Git forbids ".." inside a branch name, so the first three dots are the separator before the
    // upstream.
    size_t dots = h.find("...");
    task->BRANCH = dots != std::string::npos && dots > 0 ? FNGITTRIM(h.substr(0, dots)) : h;
}

// An entry is two state letters, a blank and the name: the first letter is the index, the second
// the working tree. "MM a.c" therefore goes into both lists, " M a.c" into CHANGES alone.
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
        // At least one character follows the prefix from here on, which rest[0] relies on.
        if (line.size() <= 3) continue;
        char x = line[0], y = line[1];
        std::string rest = line.substr(3), path, orig;
        // Names with blanks, quotes or control bytes come C-quoted, each side of a rename on its own.
        size_t pos = 0;
        std::string first;
        bool quoted = rest[0] == '"' && FNGITCUNQUOTE(rest, pos, first);
        if (quoted && rest.compare(pos, 4, " -> ") == 0) {
            orig = first;
            // The new name may be plain although the old one was quoted, so it is decoded
            // separately.
            path = path_field(rest.substr(pos + 4));
        } else if (quoted && pos == rest.size()) {
            path = first;
        } else {
            // Only renames and copies are cut at the arrow; in other entries it would be part of
            // the name. "R  old -> new" gives PATH "new" and ORIGPATH "old".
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
        if (x != ' ' && x != '?') task->STAGED.push_back({std::string(1, x), path, orig, false});
        if (y != ' ' && y != '?') task->CHANGES.push_back({std::string(1, y), path, "", false});
    }
    // Set for empty output too.
    task->HASSTATUS = true;
}

// Names are added to those the task already holds. The "* " before the current branch is removed,
// and the line describing a detached HEAD is left out.
void SUBGITPARSEBRANCHLIST(const std::string& output, TGITASYNCTASK* task) {
    for (const std::string& raw : split_lines(output)) {
        std::string name = FNGITTRIM(raw);
        if (name.compare(0, 2, "* ") == 0) name = FNGITTRIM(name.substr(2));
        if (!name.empty() && name.find("HEAD detached") == std::string::npos) task->BRANCHES.push_back(name);
    }
    if (task->BRANCHES.empty() && !task->BRANCH.empty()) task->BRANCHES.push_back(task->BRANCH);
}

TGITCMD FNGITLOGCMD() {
    // The unit separator (0x1f) stands between the fields because subjects and author names may
    // contain blanks, tabs or punctuation. The field order is that of TGITCOMMITITEM.
    const std::string format = "%H%x1f%h%x1f%s%x1f%an%x1f%ad";
    TGITCMD cmd;
    cmd.ARGS = {"log", "-n", "100", "--date=short", "--pretty=format:" + format};
    cmd.TEXT = "log -n 100 --date=short --pretty=format:\"" + format + "\"";
    return cmd;
}

void SUBGITPARSELOG(const std::string& output, int64_t exit_code, TGITASYNCTASK* task) {
    // Set before the exit code is looked at: a failed query, as in a repository without commits,
    // counts as an empty history, and its error text is not parsed.
    task->HASLOG = true;
    task->COMMITS.clear();
    if (exit_code != 0) return;
    for (const std::string& line : split_lines(output)) {
        if (FNGITTRIM(line).empty()) continue;
        std::vector<std::string> parts;
        size_t start = 0;
        for (int i = 0; i < 4; ++i) {
            size_t sep = line.find('\x1f', start);
            if (sep == std::string::npos) break;
            parts.push_back(line.substr(start, sep - start));
            start = sep + 1;
        }
        // Lines without four separators are passed over, such as messages from stderr that were
        // joined to the output.
        if (parts.size() < 4) continue;
        task->COMMITS.push_back({parts[0], parts[1], parts[2], parts[3], line.substr(start)});
    }
}

TGITCMD FNGITCOMMITFILESCMD(const std::string& hash) {
    TGITCMD cmd;
    // The empty format suppresses the commit's header and message, leaving the name lines. In TEXT
    // the quotes only make the empty value visible.
    cmd.ARGS = {"show", "--name-status", "--format=", hash};
    cmd.TEXT = "show --name-status --format=\"\" " + FNPLGQUOTEARG(hash);
    return cmd;
}

// A line is a status, a tab and a name; renames and copies have a second tab and name. "R100",
// "old" and "new" give STATUS "R", without the similarity score, and PATH "new".
void SUBGITPARSECOMMITFILES(const std::string& output, TGITASYNCTASK* task) {
    for (const std::string& line : split_lines(output)) {
        if (FNGITTRIM(line).size() <= 2) continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) continue;
        std::string status = FNGITTRIM(line.substr(0, tab));
        if (status.empty()) continue;
        // Name fields are never trimmed: blanks at either end belong to the name.
        std::string path = line.substr(tab + 1);
        size_t second = std::string::npos;
        if (path[0] == '"') {
            size_t pos = 0;
            std::string name;
            // The tab is looked for right after the closing quote; with one name only, pos is at
            // the end and second stays npos.
            if (FNGITCUNQUOTE(path, pos, name) && pos < path.size() && path[pos] == '\t') second = pos;
        } else {
            second = path.find('\t');
        }
        if (second != std::string::npos) path = path.substr(second + 1);
        task->FILES.push_back({status.substr(0, 1), path_field(path)});
        // Set only once a file has been read, so output without name lines leaves HASFILES as it
        // was.
        task->HASFILES = true;
    }
}
