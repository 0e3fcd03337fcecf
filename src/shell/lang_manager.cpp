/*
 * Finds language packages, keeps the texts of the active one in memory and looks them up by key.
 * Start-up scans a folder for ".lng" files into a fixed array, picks the package that the settings
 * name and parses its file into a new table, which replaces the old one whole. A lookup searches
 * the current table and falls back to the English text that the caller passes. The scan has to
 * come before the choice, because a choice is an index into the array. Only the text table is
 * guarded by the lock; the package array and its count are not.
 */
#include "shell/lang_manager.h"

#include <memory>
#include <mutex>

#include <glib.h>

#include "debugger/dbg_core.h"
#include "project/project_core.h"
#include "settings/theme_manager.h"
#include "shell/zunvar.h"

TLANGPACKAGE G_ALANGPACKAGES[LANG_PACKAGE_CAPACITY];
intptr_t G_ILANGPACKAGECOUNT = 0;

namespace {

struct TLANGTABLE {
    std::vector<TLANGENTRY> ENTRIES;
};

// Worker threads read the texts while the GUI thread may change the language: readers take one
// snapshot per call, a change builds a new table aside and swaps it in whole. The lock guards only
// the pointer copy (std::atomic<std::shared_ptr> of this library confuses ThreadSanitizer).
std::mutex s_table_lock;
// Starts as an empty table, not a null pointer, so lookups made before any package is loaded
// simply give the English defaults.
std::shared_ptr<const TLANGTABLE> s_table = std::make_shared<const TLANGTABLE>();

// The returned pointer keeps its table alive after the lock is released, even when publish() swaps
// in another one meanwhile.
std::shared_ptr<const TLANGTABLE> snapshot() {
    std::lock_guard<std::mutex> hold(s_table_lock);
    return s_table;
}

bool is_section_header(const std::string& line) { return line.size() >= 2 && line[0] == '[' && line.back() == ']'; }

// Needs a line that passed is_section_header: on a shorter one size() - 2 would wrap around.
// "[Meta]" gives "meta", "[]" gives an empty name.
std::string section_name(const std::string& header) { return FNASCIILOWER(header.substr(1, header.size() - 2)); }

bool is_comment(const std::string& line) { return line.empty() || line[0] == ';' || line[0] == '#'; }

std::string provisional_code(const std::string& file_name) {
    size_t dot = file_name.rfind('.');
    // Only the last extension goes: "de.lng" gives "de", "pt.br.lng" gives "pt.br". A name whose
    // only dot comes first, such as ".lng", stays whole.
    return dot != std::string::npos && dot > 0 ? file_name.substr(0, dot) : file_name;
}

void reset_packages() {
    for (auto& p : G_ALANGPACKAGES) p = TLANGPACKAGE();
    // Slot 0 must stay English: SUBLANGSETACTIVEBYCODE falls back to it, and its empty path loads
    // an empty table, so lookups return the callers' own texts.
    G_ALANGPACKAGES[0] = {"en", "English", ""};
    G_ILANGPACKAGECOUNT = 1;
}

void add_package(const std::string& code, const std::string& name, const std::string& path) {
    intptr_t found = FNLANGFINDINDEXBYCODE(code);
    // A known code is updated in place, so an "en.lng" gives slot 0 a file instead of adding a
    // second English. Of two files with one code, the one read last wins. New codes beyond the
    // capacity are dropped silently.
    if (found >= 0) {
        G_ALANGPACKAGES[found].NAME = name;
        G_ALANGPACKAGES[found].PATH = path;
    } else if (G_ILANGPACKAGECOUNT < LANG_PACKAGE_CAPACITY) {
        G_ALANGPACKAGES[G_ILANGPACKAGECOUNT++] = {code, name, path};
    }
}

// The "Language" value of the settings file chosen at start-up; the last one anywhere wins.
std::string configured_language() {
    std::string code = "en", text;
    if (!FNIDEREADFILE(FNIDEPREFSREADPATH(), text)) return code;
    for (const auto& raw : FNINISPLITLINES(text)) {
        std::string key, value;
        if (FNINISPLITENTRY(FNTRIMWHITE(raw), key, value) && key == "language" && !value.empty())
            code = FNASCIILOWER(value);
    }
    return code;
}

void publish(std::vector<TLANGENTRY> entries) {
    auto table = std::make_shared<TLANGTABLE>();
    table->ENTRIES = std::move(entries);
    // After the swap this holds the old table. It is declared before the lock guard and so
    // destroyed after it, which keeps the freeing of a large table outside the lock.
    std::shared_ptr<const TLANGTABLE> fresh(std::move(table));
    std::lock_guard<std::mutex> hold(s_table_lock);
    s_table.swap(fresh);  // the old table is freed by its last reader
}

}  // namespace

std::string FNLANGUNESCAPE(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has no partner; the 0 matches no escape, so it is copied as
        // it is.
        char next = i + 1 < s.size() ? s[i + 1] : 0;
        if (s[i] == '\\' && (next == 'n' || next == 't' || next == '\\')) {
            out += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
            // Skipping the partner keeps it from starting another escape: two backslashes and an n
            // give one backslash and the letter n, not a line break.
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

void SUBLANGREADMETA(const std::string& text, std::string& code, std::string& name) {
    bool in_meta = false;
    for (const auto& raw : FNINISPLITLINES(FNINITEXTTOUTF8(text))) {
        std::string line = FNTRIMWHITE(raw);
        if (is_comment(line)) continue;
        if (is_section_header(line)) {
            // Reading ends at the first other section, so a "[meta]" placed after "[strings]" has
            // no effect.
            if (section_name(line) != "meta") return;
            in_meta = true;
            continue;
        }
        std::string key, value;
        // An empty value is passed over, which leaves the default that the caller put into code or
        // name.
        if (!in_meta || !FNINISPLITENTRY(line, key, value) || value.empty()) continue;
        if (key == "code") code = FNASCIILOWER(value);
        else if (key == "name") name = value;
    }
}

std::vector<TLANGENTRY> FNLANGPARSEENTRIES(const std::string& text) {
    std::vector<TLANGENTRY> entries;
    bool in_strings = true;  // lines before the first header count as texts
    for (const auto& raw : FNINISPLITLINES(FNINITEXTTOUTF8(text))) {
        std::string line = FNTRIMWHITE(raw);
        if (is_comment(line)) continue;
        if (is_section_header(line)) {
            in_strings = section_name(line) == "strings";
            continue;
        }
        // Splits at the first '=', so a text may hold more of them. Blanks after it are kept: "key
        // = a=b" gives "KEY" and " a=b".
        size_t eq = line.find('=');
        if (!in_strings || eq == std::string::npos || eq == 0) continue;
        std::string key = FNASCIIUPPER(FNTRIMBLANKS(line.substr(0, eq)));
        if (key.empty()) continue;
        // Duplicate keys are all stored and all count towards the capacity; FNLANGSTR uses the
        // first.
        entries.push_back({key, FNLANGUNESCAPE(line.substr(eq + 1))});
        if (entries.size() >= LANG_ENTRY_CAPACITY) break;
    }
    return entries;
}

void SUBLANGSCANPACKAGES(const std::string& lang_dir) {
    reset_packages();
    std::string dir = lang_dir.empty() ? FNNORMALIZESLASHES(FNGETEXEDIR()) + "/lang" : lang_dir;
    GDir* d = g_dir_open(FNUTF8TOOSPATH(dir).c_str(), 0, nullptr);
    // Without the folder the list still holds the built-in English.
    if (!d) return;
    while (const gchar* raw = g_dir_read_name(d)) {
        std::string name = FNDBGOSTOUTF8STRING(raw);
        // The comparison is case-sensitive: "DE.LNG" is not listed.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lng") != 0) continue;
        std::string path = dir + "/" + name;
        if (!FNFSFILEEXISTS(path)) continue;
        // The path keeps the name's own bytes; what the list shows is valid UTF-8.
        std::string stem = provisional_code(name);
        // Defaults for a file without usable "[meta]" values: "de.lng" is listed as code "de" with
        // the name "DE". A file that cannot be read is listed this way too.
        std::string code = FNASCIILOWER(stem), display = FNASCIIUPPER(FNINITEXTTOUTF8(stem)), text;
        if (FNIDEREADFILE(path, text)) SUBLANGREADMETA(text, code, display);
        add_package(code, display, path);
    }
    g_dir_close(d);
}

void SUBLANGLOADENTRIESFROMFILE(const std::string& path) {
    std::string text;
    if (path.empty() || !FNIDEREADFILE(path, text)) {
        // An unreadable file clears the table, so the English defaults show rather than the texts
        // of the previous language.
        publish({});
        return;
    }
    publish(FNLANGPARSEENTRIES(text));
}

void SUBLANGSETACTIVEBYCODE(const std::string& code) {
    intptr_t index = FNLANGFINDINDEXBYCODE(code);
    if (index < 0) index = 0;
    // Stores the code of the package really chosen: an unknown code ends up as that of slot 0, not
    // as the one asked for.
    G_TIDE.LANGUAGE = G_ALANGPACKAGES[index].CODE;
    SUBLANGLOADENTRIESFROMFILE(G_ALANGPACKAGES[index].PATH);
}

void SUBLANGSYSTEMINIT(const std::string& lang_dir) {
    SUBLANGSCANPACKAGES(lang_dir);
    SUBLANGSETACTIVEBYCODE(configured_language());
}

intptr_t FNLANGFINDINDEXBYCODE(const std::string& code) {
    std::string wanted = FNASCIILOWER(FNTRIMBLANKS(code));
    for (intptr_t i = 0; i < G_ILANGPACKAGECOUNT; ++i)
        if (FNASCIILOWER(G_ALANGPACKAGES[i].CODE) == wanted) return i;
    return -1;
}

intptr_t FNLANGGETCOUNT() { return G_ILANGPACKAGECOUNT; }

std::string FNLANGGETCODEBYINDEX(intptr_t index) {
    return index >= 0 && index < G_ILANGPACKAGECOUNT ? G_ALANGPACKAGES[index].CODE : "en";
}

std::string FNLANGGETNAMEBYINDEX(intptr_t index) {
    return index >= 0 && index < G_ILANGPACKAGECOUNT ? G_ALANGPACKAGES[index].NAME : "English";
}

intptr_t FNLANGGETENTRYCOUNT() { return (intptr_t)snapshot()->ENTRIES.size(); }

std::string FNLANGSTR(const std::string& key, const std::string& english) {
    std::string wanted = FNASCIIUPPER(FNTRIMBLANKS(key));
    std::shared_ptr<const TLANGTABLE> table = snapshot();
    for (const auto& e : table->ENTRIES) {
        if (e.KEY != wanted) continue;
        // An empty translation counts as none. The first entry with the key decides; a later
        // duplicate is not tried.
        if (!e.VALUE.empty()) return e.VALUE;
        break;
    }
    // Defaults go through the same decoding as package texts, so call sites write their escapes
    // the same way.
    return FNLANGUNESCAPE(english);
}

std::string FNLANGREPLACETOKEN(const std::string& text, const std::string& token, const std::string& value) {
    // An empty token would be found at every position and the loop would never end.
    if (token.empty()) return text;
    std::string out = text;
    size_t pos = 0;
    while ((pos = out.find(token, pos)) != std::string::npos) {
        out.replace(pos, token.size(), value);
        // Steps over the inserted value, so a value that contains the token, such as "%1" replaced
        // by "%1x", is not replaced again.
        pos += value.size();
    }
    return out;
}

std::string FNLANGFMT1(const std::string& key, const std::string& english, const std::string& a1) {
    return FNLANGREPLACETOKEN(FNLANGSTR(key, english), "%1", a1);
}

std::string FNLANGFMT2(const std::string& key, const std::string& english, const std::string& a1,
                       const std::string& a2) {
    return FNLANGREPLACETOKEN(FNLANGFMT1(key, english, a1), "%2", a2);
}

std::string FNLANGFMT3(const std::string& key, const std::string& english, const std::string& a1,
                       const std::string& a2, const std::string& a3) {
    return FNLANGREPLACETOKEN(FNLANGFMT2(key, english, a1, a2), "%3", a3);
}
