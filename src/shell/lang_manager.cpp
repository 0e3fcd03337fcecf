#include "shell/lang_manager.h"

void SUBLANGSYSTEMINIT() {}

// The English texts use the language files' escapes: "\n" stands for a line break.
static std::string unescape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

static std::string replace_all(std::string text, const std::string& mark, const std::string& value) {
    size_t pos = 0;
    while ((pos = text.find(mark, pos)) != std::string::npos) {
        text.replace(pos, mark.size(), value);
        pos += value.size();
    }
    return text;
}

std::string FNLANGSTR(const std::string& key, const std::string& english) {
    (void)key;
    return unescape(english);
}

std::string FNLANGFMT1(const std::string& key, const std::string& english, const std::string& a1) {
    return replace_all(FNLANGSTR(key, english), "%1", a1);
}

std::string FNLANGFMT2(const std::string& key, const std::string& english, const std::string& a1,
                       const std::string& a2) {
    return replace_all(FNLANGFMT1(key, english, a1), "%2", a2);
}

std::string FNLANGFMT3(const std::string& key, const std::string& english, const std::string& a1,
                       const std::string& a2, const std::string& a3) {
    return replace_all(FNLANGFMT2(key, english, a1, a2), "%3", a3);
}
