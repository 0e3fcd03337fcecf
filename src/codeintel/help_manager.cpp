/*
 * Keeps a numbered table of CHM help files, read from the [Help] section of the IDE's ini text,
 * and opens one of them in a viewer, by menu item or by the word at the caret. Loading fills and
 * compacts the table; the index rebuild then opens the CHM files and stores their lower-cased
 * index keywords under the same slot numbers. Context help takes a word from the editor, looks for
 * it in those keyword lists and passes the slot and the word to the viewer. The table, its count
 * and the keyword lists are globals tied together by slot number, so a change to the table calls
 * for a new index and a refreshed menu.
 */
#include "codeintel/help_manager.h"

#include <chm_lib.h>

#include <cerrno>
#include <cstring>

#include "editor/encoding_utils.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "project/project_builder.h"
#include "project/project_core.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#endif

// After a read, the slots from 0 to G_IHELPFILECOUNT - 1 hold entries with a file path and the
// rest are blank.
THELPFILEENTRY G_AHELPFILES[HELP_FILE_CAPACITY];
intptr_t G_IHELPFILECOUNT = 0;

// Runs parallel to G_AHELPFILES: slot i holds the keywords of help file i, and stays empty when
// that file could not be read.
THELPKEYWORDLIST G_AHELPINDEXES[HELP_FILE_CAPACITY];

// Loading comes first because the index is built from the file paths in the table.
void SUBHELPSYSTEMINIT() {
    SUBHELPLOADFROMINI();
    SUBHELPREBUILDINDEX();
}

void SUBHELPSHUTDOWN() {
    for (intptr_t i = 0; i < HELP_FILE_CAPACITY; ++i) SUBHELPCLEARINDEXSLOT(i);
#ifdef _WIN32
    SUBHELPHTMLHELPSHUTDOWN();
#endif
}

#ifdef _WIN32
std::string FNHELPGETINIPATH() { return FNWINCONFIGFILEPATH(WINCFG_HELPINI); }
#else
std::string FNHELPGETINIPATH() { return FNUTF8TOOSPATH(FNIDEPREFSINIPATH()); }
#endif

// The entry number after a key's prefix: sign and digits, 0 without digits; -1 when out of range.
static intptr_t entry_number(const std::string& rest) {
    size_t i = 0;
    bool negative = false;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) negative = rest[i++] == '-';
    intptr_t n = 0;
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
        n = n * 10 + (rest[i] - '0');
        // Checked after each digit, so a long run of digits stops here before n can overflow, and
        // a result of 0 or more is a valid slot.
        if (n >= HELP_FILE_CAPACITY) return -1;
    }
    // "-0" counts as 0, while "-3" gives -1 and the entry is ignored.
    return negative && n != 0 ? -1 : n;
}

// The prefix is compared exactly, so keys must arrive in lower case. True means that the prefix
// fits; the number may still be -1, which the caller has to check. A bare "title" gives 0, and
// "title12" gives 12.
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
            // The count follows the highest slot with a file, not the Count key, which is not
            // read. A title or encoding without a file leaves the count alone, and compaction
            // blanks such a slot if it lies past the last file.
            if (n + 1 > G_IHELPFILECOUNT) G_IHELPFILECOUNT = n + 1;
        }
    } else if (help_key(key, "enc", n)) {
        if (n >= 0) G_AHELPFILES[n].ENCODING = value;
    }
}

// The last extension is cut off, so "docs/my.guide.chm" gives "my.guide". A dot in first place is
// kept, as cutting there would leave no name.
std::string FNHELPTITLEFROMFILE(const std::string& path) {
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
        // kept never exceeds i, so this overwrites a slot that was already looked at.
        if (kept != i) G_AHELPFILES[kept] = G_AHELPFILES[i];
        if (FNTRIMWHITE(G_AHELPFILES[kept].TITLE).empty())
            G_AHELPFILES[kept].TITLE = FNHELPTITLEFROMFILE(G_AHELPFILES[kept].FILEPATH);
        ++kept;
    }
    for (intptr_t i = kept; i < HELP_FILE_CAPACITY; ++i) G_AHELPFILES[i] = THELPFILEENTRY();
    G_IHELPFILECOUNT = kept;
}

// Replaces the whole table with what the text holds. The section name matches in any case, and a
// repeated [Help] section adds to the first, later values winning. The keyword index is left as it
// was, so SUBHELPREBUILDINDEX has to follow.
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

// Returns the ini text with its [Help] sections taken out and one new section written at the end
// from the table. Other sections keep their order and content, while line ends become plain
// newlines.
std::string FNHELPAPPLYTOINITEXT(const std::string& ini_text) {
    std::string out;
    // last_blank starts out true so that a text with nothing left to keep does not begin with an
    // empty line.
    bool dropping = false, last_blank = true;
    for (auto line : FNINISPLITLINES(ini_text)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string trimmed = FNTRIMWHITE(line);
        // A [Help] header starts the dropping and the next header of another name ends it, so
        // comments and unknown keys inside [Help] go too.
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
        // An entry without an encoding gets no Enc line, and reads back with an empty one.
        if (!enc.empty()) out += "Enc" + n + "=" + enc + "\n";
    }
    return out;
}

void SUBHELPSAVETOINI() {
    if (G_BIDEPREFSREADBLOCKED) return;
    // ide.ini has one writer, which keeps its backup and composes the [Help] section into it.
    SUBSAVEIDEPREFERENCESTOINI();
}

static std::string program_folder() {
    std::string dir = FNNORMALIZESLASHES(FNGETEXEDIR());
    // The slash goes because callers add their own, as in "$A/help/x.chm"; a lone "/" is kept,
    // since removing it would leave no folder.
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string FNHELPRESOLVEMACROPATH(const std::string& path) {
    std::string p = FNTRIMWHITE(path);
    if (p.empty()) return "";
    std::string dir = program_folder();
    // The search goes on behind the inserted folder, so a "$A" that is part of the folder's own
    // name is not replaced again, which would never end.
    for (size_t at = p.find("$A"); at != std::string::npos; at = p.find("$A", at + dir.size()))
        p.replace(at, 2, dir);
    return FNTONATIVEPATH(p);
}

// ---- Keyword index ----

static bool hex_digit(char c) { return g_ascii_isxdigit(c); }

// "&amp;", "&lt;" ... and "&#65;" / "&#x41;" (1-255) decoded; anything else kept.
static std::string decode_entities(const std::string& v) {
    static const struct {
        const char* name;
        const char* text;
    } named[] = {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    std::string s = v;
    size_t at = s.find('&');
    while (at != std::string::npos) {
        size_t semi = s.find(';', at + 1);
        std::string repl;
        bool ok = false;
        // The length limit keeps a stray "&" from being paired with a semicolon far behind it.
        if (semi != std::string::npos && semi - at <= 16) {
            std::string body = FNASCIILOWER(s.substr(at + 1, semi - at - 1));
            for (const auto& n : named)
                if (body == n.name) repl = n.text, ok = true;
            if (!ok && body.size() > 2 && body[0] == '#' && body[1] == 'x') {
                bool digits = true;
                for (size_t i = 2; i < body.size(); ++i) digits = digits && hex_digit(body[i]);
                // At most six characters, "#x" and four digits, reach strtol, so the number cannot
                // overflow. "&#x41;" has the body "#x41", which gives 65 and so "A"; "&#x100;"
                // gives 256 and stays as written.
                long n = digits && body.size() <= 6 ? strtol(body.c_str() + 2, nullptr, 16) : 0;
                if (n >= 1 && n <= 255) repl = std::string(1, (char)n), ok = true;
            } else if (!ok && body.size() > 1 && body[0] == '#') {
                bool digits = true;
                for (size_t i = 1; i < body.size(); ++i) digits = digits && g_ascii_isdigit(body[i]);
                long n = digits && body.size() <= 6 ? strtol(body.c_str() + 1, nullptr, 10) : 0;
                if (n >= 1 && n <= 255) repl = std::string(1, (char)n), ok = true;
            }
        }
        if (ok) {
            s.replace(at, semi - at + 1, repl);
            // Goes on after the replacement so that text is decoded once: "&amp;lt;" becomes
            // "&lt;" and not "<".
            at = s.find('&', at + repl.size());
        } else {
            at = s.find('&', at + 1);
        }
    }
    return s;
}

// The keyword of one "<param ...>" piece, or "".
static std::string piece_keyword(const std::string& piece) {
    std::string low = FNASCIILOWER(piece);
    if (low.find("<param") == std::string::npos) return "";
    if (low.find("name=\"name\"") == std::string::npos && low.find("name='name'") == std::string::npos &&
        low.find("name=name") == std::string::npos)
        return "";
    size_t v = low.find("value=");
    if (v == std::string::npos || v + 6 >= low.size()) return "";
    char quote = piece[v + 6];
    if (quote != '"' && quote != '\'') return "";
    size_t end = piece.find(quote, v + 7);
    if (end == std::string::npos) return "";
    return FNASCIILOWER(FNTRIMWHITE(decode_entities(piece.substr(v + 7, end - v - 7))));
}

// Cuts the text after each ">" so that a piece holds at most one whole tag, with any text before
// it. Params ahead of the first "<ul" are skipped, as they do not belong to the list. Keywords
// come back in file order, repeats included.
std::vector<std::string> FNHELPSCANHHKTEXT(const std::string& text) {
    std::vector<std::string> out;
    bool in_list = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t gt = text.find('>', start);
        size_t end = gt == std::string::npos ? text.size() : gt + 1;
        std::string piece = text.substr(start, end - start);
        start = end;
        if (!in_list) {
            in_list = FNASCIILOWER(piece).find("<ul") != std::string::npos;
            if (!in_list) continue;
        }
        std::string kw = piece_keyword(piece);
        if (!kw.empty()) out.push_back(std::move(kw));
    }
    return out;
}

void SUBHELPCLEARINDEXSLOT(intptr_t slot) {
    if (slot < 0 || slot >= HELP_FILE_CAPACITY) return;
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<std::string>().swap(G_AHELPINDEXES[slot].KEYWORDS);
}

// Collects the index text of one CHM file while CBHELPCHMENUMUNITS runs. index_entry clears it
// before and frees it after, so two files must not be indexed at the same time.
static std::string G_SCURRENTHHKLOWER;

static bool ends_with_hhk(const char* path) {
    size_t n = strlen(path);
    return n >= 4 && g_ascii_strcasecmp(path + n - 4, ".hhk") == 0;
}

// Called for the units of a CHM file, and appends the text of those ending in ".hhk" as UTF-8. A
// unit that cannot be resolved or read, is empty or is larger than 33,554,431 bytes is passed
// over, and the enumeration still goes on to the next.
static int CBHELPCHMENUMUNITS(struct chmFile* h, struct chmUnitInfo* ui, void*) {
    chmUnitInfo unit;
    if (chm_resolve_object(h, ui->path, &unit) != CHM_RESOLVE_SUCCESS) return CHM_ENUMERATOR_CONTINUE;
    if (!ends_with_hhk(unit.path) || unit.length < 1 || unit.length > 0x1FFFFFF) return CHM_ENUMERATOR_CONTINUE;
    std::string buf(unit.length + 2, '\0');
    LONGINT64 got = chm_retrieve_object(h, &unit, (unsigned char*)buf.data(), 0, (LONGINT64)unit.length);
    if (got <= 0) return CHM_ENUMERATOR_CONTINUE;
    std::string enc;
    bool bom = false;
    std::string text = FNCONVERTBYTESTOUTF8(buf.data(), got, "", enc, bom);
    if (!G_SCURRENTHHKLOWER.empty()) G_SCURRENTHHKLOWER += '\n';
    G_SCURRENTHHKLOWER += text;
    return CHM_ENUMERATOR_CONTINUE;
}

// Expects the slot's keywords to be cleared already: a missing file or one that chm_open refuses
// returns early and leaves the slot as it is. The entry itself stays in the table and the menu.
static void index_entry(intptr_t i) {
    std::string path = FNHELPRESOLVEMACROPATH(G_AHELPFILES[i].FILEPATH);
    if (path.empty() || !FNFSFILEEXISTS(path)) return;
    chmFile* h = chm_open(FNUTF8TOOSPATH(path).c_str());
    if (!h) return;
    G_SCURRENTHHKLOWER.clear();
    chm_enumerate(h, CHM_ENUMERATE_NORMAL, CBHELPCHMENUMUNITS, nullptr);
    chm_close(h);
    G_AHELPINDEXES[i].KEYWORDS = FNHELPSCANHHKTEXT(G_SCURRENTHHKLOWER);
    std::string().swap(G_SCURRENTHHKLOWER);
}

void SUBHELPREBUILDINDEX() {
    // Clears the slots past the count as well, since the table may have held more entries when the
    // last index was built.
    for (intptr_t i = 0; i < HELP_FILE_CAPACITY; ++i) SUBHELPCLEARINDEXSLOT(i);
    for (intptr_t i = 0; i < G_IHELPFILECOUNT; ++i) index_entry(i);
}

// The whole keyword must match, apart from ASCII case, and the lowest slot wins. Without a match
// the result is 0, so context help falls back on the first help file; callers cannot tell that
// from a real match in slot 0.
intptr_t FNHELPFINDENTRYFORWORD(const std::string& word) {
    if (word.empty()) return 0;
    std::string low = FNASCIILOWER(word);
    for (intptr_t i = 0; i < G_IHELPFILECOUNT; ++i)
        for (const std::string& k : G_AHELPINDEXES[i].KEYWORDS)
            if (k == low) return i;
    return 0;
}

// ---- Context help and the viewer ----

static sptr_t sci(GtkWidget* w, unsigned int msg, uptr_t wp = 0, sptr_t lp = 0) {
    return scintilla_send_message(SCINTILLA(w), msg, wp, lp);
}

static std::string sci_text(GtkWidget* w, sptr_t from, sptr_t to) {
    std::string out((size_t)(to - from), '\0');
    Sci_TextRange tr;
    tr.chrg.cpMin = (Sci_PositionCR)from;
    tr.chrg.cpMax = (Sci_PositionCR)to;
    // One byte more than the range, because Scintilla ends the text with a zero byte.
    std::string buf((size_t)(to - from) + 1, '\0');
    tr.lpstrText = buf.data();
    sci(w, SCI_GETTEXTRANGE, 0, (sptr_t)&tr);
    out.assign(buf.data(), (size_t)(to - from));
    return out;
}

// A selection of 1 to 255 bytes on one line is taken whole, even with several words in it. A
// longer, blank or multi-line one is ignored in favour of the word at the caret. The result is ""
// when there is no editor or no word.
std::string FNHELPCONTEXTWORD(GtkWidget* w) {
    if (!w || !IS_SCINTILLA(w)) return "";
    sptr_t a = sci(w, SCI_GETSELECTIONSTART), b = sci(w, SCI_GETSELECTIONEND);
    if (b - a >= 1 && b - a <= 255) {
        std::string sel = sci_text(w, a, b);
        if (sel.find_first_of("\r\n") == std::string::npos) {
            std::string t = FNTRIMWHITE(sel);
            if (!t.empty()) return t;
        }
    }
    sptr_t pos = sci(w, SCI_GETCURRENTPOS);
    sptr_t ws = sci(w, SCI_WORDSTARTPOSITION, (uptr_t)pos, 1), we = sci(w, SCI_WORDENDPOSITION, (uptr_t)pos, 1);
    // With no word character on either side of the caret, tries one position back: in "Foo()" with
    // the caret between the brackets, this still finds "Foo".
    if (we <= ws && pos > 0) {
        ws = sci(w, SCI_WORDSTARTPOSITION, (uptr_t)(pos - 1), 1);
        we = sci(w, SCI_WORDENDPOSITION, (uptr_t)(pos - 1), 1);
    }
    if (we - ws < 1 || we - ws > 255) return "";
    return FNTRIMWHITE(sci_text(w, ws, we));
}

static GtkWidget* context_editor() {
    GtkWidget* w = G_TIDE.LASTFOCUSEDEDITOR;
    if (w && IS_SCINTILLA(w)) {
        bool clone_shown = G_TIDE.SPLITMODE != 0 && G_TIDE.SPLITTWOFILES == 0;
        // The remembered editor counts while it is on show: the clone needs a split that shows one
        // file twice, any other editor needs a parent widget. Otherwise the active tab's editor is
        // used, or null if there is none.
        if (w == G_TIDE.CLONESCI ? clone_shown : gtk_widget_get_parent(w) != nullptr) return w;
    }
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    return tab && tab->SCIWIDGET && IS_SCINTILLA(tab->SCIWIDGET) ? tab->SCIWIDGET : nullptr;
}

void SUBHELPOPENCONTEXT() {
    if (G_IHELPFILECOUNT <= 0) {
        SUBLOGOUTPUT(FNLANGSTR("LOG_HELP_NO_FILES",
                               "No CHM help files configured. Add help files in Options -> IDE Preferences -> Help."));
        return;
    }
    std::string word = FNHELPCONTEXTWORD(context_editor());
    // An empty word is fine here: it selects slot 0, and the viewer then gets no keyword option.
    SUBHELPOPENSLOTWITHKEYWORD(FNHELPFINDENTRYFORWORD(word), word);
}

void SUBHELPOPENBYINDEX(intptr_t index) {
    if (index < 0 || index >= G_IHELPFILECOUNT) return;
    SUBHELPOPENSLOTWITHKEYWORD(index, "");
}

std::string FNHELPVIEWERPATH() { return FNTONATIVEPATH(program_folder() + "/tools/chmviewer/CHMVIEW"); }

// Options come before the file, and an empty encoding or keyword drops its switch too, so "-e" or
// "-k" cannot swallow the next argument. With both set the order is viewer, -e, encoding, -k,
// keyword, file.
std::vector<std::string> FNHELPVIEWERARGV(const std::string& viewer, const std::string& encoding,
                                          const std::string& keyword, const std::string& file) {
    std::vector<std::string> argv{viewer};
    std::string enc = FNTRIMWHITE(encoding), kw = FNTRIMWHITE(keyword);
    if (!enc.empty()) argv.insert(argv.end(), {"-e", enc});
    if (!kw.empty()) argv.insert(argv.end(), {"-k", kw});
    argv.push_back(file);
    return argv;
}

// An empty result tells the caller to stop. A missing file has been logged by then, while an index
// out of range returns without a message.
std::string FNHELPSLOTFILETOOPEN(intptr_t index) {
    if (index < 0 || index >= G_IHELPFILECOUNT) return "";
    std::string file = FNHELPRESOLVEMACROPATH(G_AHELPFILES[index].FILEPATH);
    if (file.empty() || !FNFSFILEEXISTS(file)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_HELP_FILE_NOT_FOUND", "Help file not found: %1", file));
        return "";
    }
    return file;
}

#ifndef _WIN32  // Windows: glue_help.cpp
void SUBHELPOPENSLOTWITHKEYWORD(intptr_t index, const std::string& keyword) {
    std::string file = FNHELPSLOTFILETOOPEN(index);
    if (file.empty()) return;
    std::string viewer = FNHELPVIEWERPATH();
    if (!FNFSFILEEXISTS(viewer)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_HELP_VIEWER_NOT_FOUND", "CHM viewer not found: %1", viewer));
        return;
    }
    TSPAWNOPTIONS options;
    options.DETACH = true;
    int error = 0;
    std::vector<std::string> argv = FNHELPVIEWERARGV(viewer, G_AHELPFILES[index].ENCODING, keyword, file);
    // Converted last, so that the paths in the log messages and the file checks above stay UTF-8.
    for (std::string& a : argv) a = FNUTF8TOOSPATH(a);
    if (FNSPAWNPROGRAM(argv[0], argv, options, &error) < 0)
        SUBLOGOUTPUT(FNLANGFMT1("LOG_HELP_VIEWER_START_FAILED", "Cannot start the CHM viewer %1", viewer) + ": " +
                     g_strerror(error));
}
#endif

// ---- Help menu ----

void CBONHELPMENUITEMACTIVATED(GtkMenuItem*, gpointer data) { SUBHELPOPENBYINDEX((intptr_t)data); }

// Rebuilds the menu from nothing. The items carry the slot number, not the entry, so the menu must
// be refreshed after entries move; an old item whose number is past the count does nothing in
// SUBHELPOPENBYINDEX.
void SUBHELPREFRESHMENU() {
    GtkWidget* menu = G_TIDE.MNUHELP;
    if (!menu) return;
    SUBCLEARMENUCHILDREN(menu);
    if (G_IHELPFILECOUNT <= 0) {
        GtkWidget* item = gtk_menu_item_new_with_label(FNLANGSTR("MENU_HELP_EMPTY", "(No Help Files)").c_str());
        // The placeholder is greyed out and has no handler, so it cannot be chosen.
        gtk_widget_set_sensitive(item, FALSE);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    for (intptr_t i = 0; i < G_IHELPFILECOUNT; ++i) {
        std::string label = FNTRIMWHITE(G_AHELPFILES[i].TITLE);
        if (label.empty()) label = FNEXTRACTFILENAME(G_AHELPFILES[i].FILEPATH);
        GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
        // The slot number itself travels in the data pointer, so there is nothing to free when the
        // item goes.
        g_signal_connect(item, "activate", G_CALLBACK(CBONHELPMENUITEMACTIVATED), (gpointer)i);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    FNAPPENDMENUITEM(menu, FNLANGSTR("MENU_HELP_ABOUT", "About Zunvar"), 702);
    gtk_widget_show_all(menu);
}
