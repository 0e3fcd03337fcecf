#include "codeintel/help_manager.h"

#include "project/project_core.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"

THELPFILEENTRY G_AHELPFILES[HELP_FILE_CAPACITY];
intptr_t G_IHELPFILECOUNT = 0;

void SUBHELPSYSTEMINIT() { SUBHELPLOADFROMINI(); }

void SUBHELPSHUTDOWN() {}

std::string FNHELPGETINIPATH() { return FNUTF8TOOSPATH(FNIDEPREFSINIPATH()); }

// The entry number after a key's prefix: sign and digits, 0 without digits; -1 when out of range.
static intptr_t entry_number(const std::string& rest) {
    size_t i = 0;
    bool negative = false;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) negative = rest[i++] == '-';
    intptr_t n = 0;
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
        n = n * 10 + (rest[i] - '0');
        if (n >= HELP_FILE_CAPACITY) return -1;
    }
    return negative && n != 0 ? -1 : n;
}

static bool help_key(const std::string& key, const char* prefix, intptr_t& number) {
    size_t n = std::char_traits<char>::length(prefix);
    if (key.size() <= n || key.compare(0, n, prefix) != 0) return false;
    number = entry_number(key.substr(n));
    return true;
}

static void read_help_entry(const std::string& key, const std::string& value) {
    intptr_t n = -1;
    if (help_key(key, "title", n)) {
        if (n >= 0) G_AHELPFILES[n].TITLE = value;
    } else if (help_key(key, "file", n)) {
        if (n >= 0 && !value.empty()) {
            G_AHELPFILES[n].FILEPATH = value;
            if (n + 1 > G_IHELPFILECOUNT) G_IHELPFILECOUNT = n + 1;
        }
    } else if (help_key(key, "enc", n)) {
        if (n >= 0) G_AHELPFILES[n].ENCODING = value;
    }
}

static std::string title_from_file(const std::string& path) {
    std::string name = FNEXTRACTFILENAME(FNTRIMWHITE(path));
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// Entries without a file are dropped, the rest keep their order; an empty title becomes the file's name.
static void compact_help_entries() {
    intptr_t kept = 0;
    for (intptr_t i = 0; i < G_IHELPFILECOUNT; ++i) {
        if (FNTRIMWHITE(G_AHELPFILES[i].FILEPATH).empty()) continue;
        if (kept != i) G_AHELPFILES[kept] = G_AHELPFILES[i];
        if (FNTRIMWHITE(G_AHELPFILES[kept].TITLE).empty())
            G_AHELPFILES[kept].TITLE = title_from_file(G_AHELPFILES[kept].FILEPATH);
        ++kept;
    }
    for (intptr_t i = kept; i < HELP_FILE_CAPACITY; ++i) G_AHELPFILES[i] = THELPFILEENTRY();
    G_IHELPFILECOUNT = kept;
}

void SUBHELPREADINITEXT(const std::string& ini_text) {
    for (auto& e : G_AHELPFILES) e = THELPFILEENTRY();
    G_IHELPFILECOUNT = 0;
    bool in_help = false;
    for (const auto& raw : FNINISPLITLINES(ini_text)) {
        std::string line = FNTRIMWHITE(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            in_help = FNASCIILOWER(line) == "[help]";
            continue;
        }
        std::string key, value;
        if (in_help && FNINISPLITENTRY(line, key, value)) read_help_entry(key, value);
    }
    compact_help_entries();
}

void SUBHELPLOADFROMINI() {
    std::string text;
    FNIDEREADFILE(FNIDEPREFSREADPATH(), text);
    SUBHELPREADINITEXT(text);
}

std::string FNHELPAPPLYTOINITEXT(const std::string& ini_text) {
    std::string out;
    bool dropping = false, last_blank = true;
    for (auto line : FNINISPLITLINES(ini_text)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string trimmed = FNTRIMWHITE(line);
        if (FNASCIILOWER(trimmed) == "[help]") dropping = true;
        else if (!trimmed.empty() && trimmed[0] == '[') dropping = false;
        if (dropping) continue;
        out += line + "\n";
        last_blank = trimmed.empty();
    }
    if (!last_blank) out += "\n";
    out += "[Help]\nCount=" + std::to_string(G_IHELPFILECOUNT) + "\n";
    for (intptr_t i = 0; i < G_IHELPFILECOUNT; ++i) {
        const THELPFILEENTRY& e = G_AHELPFILES[i];
        std::string n = std::to_string(i);
        out += "Title" + n + "=" + e.TITLE + "\n";
        out += "File" + n + "=" + e.FILEPATH + "\n";
        std::string enc = FNTRIMWHITE(e.ENCODING);
        if (!enc.empty()) out += "Enc" + n + "=" + enc + "\n";
    }
    return out;
}

void SUBHELPSAVETOINI() {
    if (G_BIDEPREFSREADBLOCKED) return;
    // ide.ini has one writer, which keeps its backup and composes the [Help] section into it.
    SUBSAVEIDEPREFERENCESTOINI();
}
