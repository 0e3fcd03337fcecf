// Command lines, cmd.exe text and the console batch.
#include "platform/windows/win_portable.h"

// Builds text that Windows programs and cmd.exe will parse, and cuts piped output into lines.
// Argument quoting works word by word, and the joined command line is made from those words. For
// the console batch, the values are checked and escaped before a row is written, and a separate
// finishing step cuts the converted rows and adds the pause. For a console tool, marked text is
// cut into pieces, which are then joined with carets in the values only. Nothing is remembered
// between calls except an unfinished pipe line, which stays in the caller's buffer.
std::string FNWINQUOTEARG(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) return word;
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Backslashes count only before a quote: there each one is doubled and the quote escaped.
        out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    out += '"';
    return out;
}

std::string FNWINJOINARGV(const std::vector<std::string>& argv) {
    std::string out;
    for (const std::string& w : argv) {
        // An empty first word still yields two quote characters, so testing the output is enough
        // to place the blanks.
        if (!out.empty()) out += ' ';
        out += FNWINQUOTEARG(w);
    }
    return out;
}

std::string FNWINBACKSLASHES(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

std::string FNWINCOMPILERECHO(const std::string& compiler, const std::string& arguments) {
    return "\"" + compiler + "\" " + arguments;
}

static bool cmd_operator(char c) { return c == '&' || c == '|' || c == '<' || c == '>' || c == '^' || c == '(' || c == ')'; }
static bool line_break(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// The quote state toggles as the text is read, so a&"b&c"%d becomes a^&"b&c"%%d. After a false
// return the output holds only the part before the line break.
bool FNWINCMDESCAPEBATCH(const std::string& text, std::string& out) {
    out.clear();
    bool quoted = false;
    for (char c : text) {
        if (line_break(c)) return false;
        if (c == '"') quoted = !quoted;
        if (c == '%') out += '%';
        else if (!quoted && cmd_operator(c)) out += '^';
        out += c;
    }
    return true;
}

bool FNWINCMDJOINPIECES(const std::vector<TWINCMDPIECE>& pieces, std::string& out, std::string& bad) {
    out.clear();
    // The quote state runs across pieces: the value a&b stays as it is between two text pieces
    // that each hold a quote, but becomes a^&b without them. Values cannot change the state,
    // because one with a quote is refused.
    bool quoted = false;
    for (const TWINCMDPIECE& p : pieces) {
        if (!p.VALUE) {
            for (char c : p.TEXT) {
                if (c == '"') quoted = !quoted;
                out += c;
            }
            continue;
        }
        for (char c : p.TEXT) {
            if (c == '"' || c == '%' || line_break(c)) {
                bad = p.TEXT;
                return false;
            }
            if (!quoted && cmd_operator(c)) out += '^';
            out += c;
        }
    }
    return true;
}

std::string FNWINVALUEMARK(int k) { return std::string("\x01") + (char)('A' + k) + "\x01"; }

std::vector<TWINCMDPIECE> FNWINPIECESFROMMARKED(const std::string& marked, const std::vector<std::string>& values) {
    std::vector<TWINCMDPIECE> pieces;
    std::string text;
    for (size_t i = 0; i < marked.size(); ++i) {
        // A mark is three characters, so value 2 is the letter C between two 0x01 bytes. Anything
        // else, or a letter beyond the given values, is copied as ordinary text.
        int k = i + 2 < marked.size() && marked[i] == '\x01' && marked[i + 2] == '\x01' ? marked[i + 1] - 'A' : -1;
        if (k < 0 || k >= (int)values.size()) {
            text += marked[i];
            continue;
        }
        pieces.push_back({text, false});
        pieces.push_back({values[(size_t)k], true});
        text.clear();
        i += 2;
    }
    pieces.push_back({text, false});
    return pieces;
}

static std::string percents_doubled(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%') out += '%';
        out += c;
    }
    return out;
}

static bool plain_value(const std::string& text) {
    for (char c : text)
        if (line_break(c) || c == '"') return false;
    return true;
}

bool FNWINBATCHROWS(const TWINBATCHINPUT& in, std::string& rows) {
    std::string args;
    // The three paths land inside double quotes, so they need only their percent signs doubled,
    // while the arguments stand in the open and need carets too. All checks come before rows is
    // touched.
    if (!plain_value(in.SEARCHPATH) || !plain_value(in.WORKDIR) || !plain_value(in.EXEPATH) ||
        !FNWINCMDESCAPEBATCH(in.ARGS, args))
        return false;
    rows = "@echo off\r\n";
    if (!in.SEARCHPATH.empty()) rows += "set \"PATH=" + percents_doubled(in.SEARCHPATH) + ";%PATH%\"\r\n";
    rows += "cd /d \"" + percents_doubled(in.WORKDIR) + "\"\r\n";
    rows += "\"" + percents_doubled(in.EXEPATH) + "\"";
    if (!args.empty()) rows += " " + args;
    return true;
}

std::string FNWINBATCHFINISH(const std::string& converted_rows) {
    // The tail is added after the cut, so the pause row survives however long the rows are.
    return converted_rows.substr(0, WIN_BATCH_ROWS_LIMIT) + "\r\npause";
}

// ---------------------------------------------------------------------------
// Pipe output

void SUBSPLITPIPECHUNKTOLINES(std::string& buffer, const std::string& chunk, bool flush,
                              const std::function<void(const std::string&)>& line, size_t limit) {
    for (char c : chunk)
        if (c != '\r') buffer += c;
    // With "ab" in the buffer, the chunk "c\nd" sends "abc" and leaves "d" waiting for the next
    // chunk.
    size_t start = 0, nl;
    while ((nl = buffer.find('\n', start)) != std::string::npos) {
        line(buffer.substr(start, nl - start));
        start = nl + 1;
    }
    buffer.erase(0, start);
    if ((flush && !buffer.empty()) || (limit > 0 && buffer.size() >= limit)) {
        std::string rest;
        // The buffer is already empty when the callback gets the rest.
        rest.swap(buffer);
        line(rest);
    }
}

std::string FNWINCUTATZERO(const char* bytes, size_t count) {
    size_t n = 0;
    while (n < count && bytes[n] != '\0') ++n;
    return std::string(bytes, n);
}
