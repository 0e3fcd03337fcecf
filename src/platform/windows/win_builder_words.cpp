// The Windows forms of the builder's word handling: option texts split as Windows programs split their
// command line (a backslash is a path separator, not an escape), and the builder's own path words.
#include "platform/windows/win_portable.h"
#include "project/project_builder.h"

bool FNSPLITSHELLWORDS(const std::string& text, std::vector<std::string>& out, std::string* error) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    size_t slashes = 0;
    for (char c : text) {
        if (c == '\\') {
            ++slashes;
            in_word = true;
            continue;
        }
        if (c == '"') {
            word.append(slashes / 2, '\\');
            bool escaped = slashes % 2 == 1;
            slashes = 0;
            in_word = true;
            if (escaped) word += '"';
            else quoted = !quoted;
            continue;
        }
        word.append(slashes, '\\');
        slashes = 0;
        if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
            continue;
        }
        word += c;
        in_word = true;
    }
    word.append(slashes, '\\');
    if (quoted) {
        if (error) *error = "unmatched quote";
        return false;
    }
    if (in_word) words.push_back(word);
    out.insert(out.end(), words.begin(), words.end());
    return true;
}

// A path word: shown with its slashes, handed to the compiler with backslashes.
void SUBCMDADDWORD(TCOMMANDLINE& cmd, const std::string& word) {
    if (!cmd.TEXT.empty()) cmd.TEXT += ' ';
    cmd.TEXT += FNWINQUOTEARG(word);
    cmd.ARGV.push_back(FNWINBACKSLASHES(word));
}
