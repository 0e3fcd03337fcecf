/*
 * Keeps the open project in the shared G_TIDE state and converts it to and from the text of a .fbp
 * file. Loading checks the header line, clears the old project and passes each line to a section
 * reader, which stores values directly or through the same add functions that project creation
 * uses; saving serializes the state and writes it in one atomic step. Items and project folders
 * are stored relative to PROJDIR where they lie below it, and are resolved again before use on
 * disk. PROJLOADED and PROJDIR must therefore be set before anything is added. Edits to items
 * raise PROJMODIFIED, while a finished load or save drops it.
 */
#include "project/project_core.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>

#include <glib.h>
#include <glib/gstdio.h>

#include "editor/encoding_utils.h"
#include "editor/gui_editor.h"
#include "plugins/host/plugin_manager.h"
#include "shell/ui_icons.h"
#include "project/project_builder.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#endif

// ---------------------------------------------------------------------------
// Text helpers

std::string FNTRIMCHARS(const std::string& text, const char* chars) {
    // chars is a set of single characters, not a sequence. Text made up only of them gives "",
    // which also keeps the second search from failing.
    size_t a = text.find_first_not_of(chars);
    if (a == std::string::npos) return "";
    size_t b = text.find_last_not_of(chars);
    return text.substr(a, b - a + 1);
}

// Removes spaces only; tabs and line ends stay, unlike in FNTRIMWHITE.
std::string FNTRIMBLANKS(const std::string& text) { return FNTRIMCHARS(text, " "); }

std::string FNTRIMWHITE(const std::string& text) { return FNTRIMCHARS(text, " \t\r\n"); }

// Only the bytes A to Z change, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string FNASCIILOWER(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return out;
}

std::string FNASCIIUPPER(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return out;
}

// Folds ASCII letters only, so accented letters that differ in case count as different.
static bool ascii_equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) return false;
    return true;
}

bool FNASCIIEQUALNOCASE(const std::string& a, const std::string& b) { return ascii_equal_nocase(a, b); }

// Narrows a view instead of building a trimmed copy. Only text is trimmed: " Debug " matches
// "debug", but a want with outer blanks matches nothing.
bool FNTRIMMEDEQUALNOCASE(const std::string& text, const std::string& want) {
    size_t a = 0, b = text.size();
    while (a < b && text[a] == ' ') ++a;
    while (b > a && text[b - 1] == ' ') --b;
    return ascii_equal_nocase(std::string_view(text).substr(a, b - a), want);
}

// Accepts "/x" and "C:/x". "C:x" and "C:\x" are not absolute here, so callers turn backslashes
// into slashes first.
bool FNPATHABSOLUTE(const std::string& p) {
    return (!p.empty() && p[0] == '/') || (p.size() > 2 && p[1] == ':' && p[2] == '/');
}


// ---------------------------------------------------------------------------
// Separators and encodings

std::string FNNORMALIZESLASHES(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string FNTONATIVEPATH(const std::string& path) { return FNNORMALIZESLASHES(path); }

std::string FNUTF8TOOSPATH(const std::string& path) { return FNTONATIVEPATH(path); }

// Valid UTF-8 is returned unchanged and other bytes are converted from the locale's encoding. If
// that fails too, the caller gets the original bytes, which may then not be valid UTF-8.
std::string FNOSTOUTF8PATH(const std::string& path) {
    if (path.empty() || g_utf8_validate(path.data(), (gssize)path.size(), nullptr)) return path;
    gsize written = 0;
    gchar* conv = g_locale_to_utf8(path.data(), (gssize)path.size(), nullptr, &written, nullptr);
    if (!conv) return path;
    std::string out(conv, written);
    g_free(conv);
    return out;
}

// ---------------------------------------------------------------------------
// File system

// Trimmed native form; empty means "do not touch the file system".
static std::string fs_arg(const std::string& path) { return FNTONATIVEPATH(FNTRIMBLANKS(path)); }

// The test follows links and wants a regular file, so a folder or a dangling link gives false.
bool FNFSFILEEXISTS(const std::string& path) {
    std::string p = fs_arg(path);
    return !p.empty() && g_file_test(p.c_str(), G_FILE_TEST_IS_REGULAR);
}

// Judges by the first 2048 bytes only: a NUL byte among them means binary. An empty file counts as
// text.
bool FNFSLOOKSLIKETEXTFILE(const std::string& path) {
    if (!FNFSFILEEXISTS(path)) return false;
    FILE* f = g_fopen(FNUTF8TOOSPATH(path).c_str(), FOPEN_READ_NOINHERIT);
    if (!f) return false;
    unsigned char buf[2048];
    size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    // UTF-16 text is full of NUL bytes, so its byte order mark has to be recognized before the NUL
    // test below.
    if (n >= 2 && ((buf[0] == 0xFF && buf[1] == 0xFE) || (buf[0] == 0xFE && buf[1] == 0xFF))) return true;
    return memchr(buf, 0, n) == nullptr;
}

bool FNFSDIREXISTS(const std::string& path) {
    std::string p = fs_arg(path);
    return !p.empty() && g_file_test(p.c_str(), G_FILE_TEST_IS_DIR);
}

// A folder that already exists counts as success, and missing parents are created on the way.
bool FNFSMAKEDIRRECURSIVE(const std::string& path) {
    std::string p = fs_arg(path);
    return !p.empty() && g_mkdir_with_parents(p.c_str(), 0755) == 0;
}

bool FNFSREMOVEFILE(const std::string& path) {
    std::string p = fs_arg(path);
    return !p.empty() && g_unlink(p.c_str()) == 0;
}

// Works on an empty folder only; one with contents stays and gives false.
bool FNFSREMOVEDIR(const std::string& path) {
    std::string p = fs_arg(path);
    return !p.empty() && g_rmdir(p.c_str()) == 0;
}

bool FNFSRENAME(const std::string& from, const std::string& to) {
    std::string a = fs_arg(from), b = fs_arg(to);
    return !a.empty() && !b.empty() && g_rename(a.c_str(), b.c_str()) == 0;
}

// The working folder belongs to the whole process, so this changes how relative paths resolve in
// every thread.
bool FNFSCHDIR(const std::string& path) {
    std::string p = fs_arg(path);
    return !p.empty() && g_chdir(p.c_str()) == 0;
}

#ifndef _WIN32  // Windows: win32_util.cpp
// Nanoseconds since the epoch, with 0 reserved for "no such file": 2 s and 5 ns give 2000000005. A
// file stamped exactly at the epoch reports 1, so it is not taken for a missing one.
int64_t FNGETFILEDISKTIMESTAMP(const std::string& path) {
    std::string p = FNUTF8TOOSPATH(FNTRIMBLANKS(path));
    if (p.empty()) return 0;
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return 0;
    int64_t t = (int64_t)st.st_mtim.tv_sec * 1000000000LL + (int64_t)st.st_mtim.tv_nsec;
    return t == 0 ? 1 : t;
}
#endif

// ---------------------------------------------------------------------------
// Splitting and relative paths

std::string FNEXTRACTFILENAME(const std::string& path) {
    // A path that ends in a slash has an empty file name.
    std::string p = FNNORMALIZESLASHES(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Looks for the dot in the file name only, so "a.b/c" has no extension. The result is lower case
// and keeps the dot: "X.TAR.GZ" gives ".gz" and ".git" gives ".git".
std::string FNEXTRACTFILEEXT(const std::string& path) {
    std::string name = FNEXTRACTFILENAME(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    return FNASCIILOWER(name.substr(dot));
}

// No trailing slash, except where the folder is a root: "/a/b" gives "/a", "/a" gives "/" and
// "C:/a" gives "C:/". A bare name gives "", not ".".
std::string FNEXTRACTDIR(const std::string& path) {
    std::string p = FNNORMALIZESLASHES(path);
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    if (slash == 2 && p[1] == ':') return p.substr(0, 3);
    return p.substr(0, slash);
}

// Cuts the base off a path below it: base "/p/" and path "/p/src/a.bas" give "src/a.bas". A path
// elsewhere comes back whole, with its slashes normalized.
std::string FNMAKERELATIVEPATH(const std::string& base, const std::string& path) {
    std::string b = FNNORMALIZESLASHES(FNTRIMBLANKS(base));
    std::string p = FNNORMALIZESLASHES(FNTRIMBLANKS(path));
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    // The slash belongs to the prefix, so that "/proj" does not match "/project/a.bas".
    std::string prefix = b + "/";
    if (p.size() <= prefix.size() || !FNASCIIEQUALNOCASE(p.substr(0, prefix.size()), prefix)) return p;
    // "dir//x" is "dir/x": a relative path never starts with a slash.
    size_t rest = p.find_first_not_of('/', prefix.size());
    return rest == std::string::npos ? p : p.substr(rest);
}

// The counterpart of FNMAKERELATIVEPATH. An empty path stays empty, so that it cannot turn into
// the project folder itself.
std::string FNRESOLVEPROJECTPATH(const std::string& path) {
    std::string p = FNNORMALIZESLASHES(FNTRIMBLANKS(path));
    if (p.empty()) return "";
    if (!FNPATHABSOLUTE(p) && !G_TIDE.PROJDIR.empty()) p = G_TIDE.PROJDIR + "/" + p;
    return FNTONATIVEPATH(p);
}

// Any other extension, or none at all, makes the file a resource.
intptr_t FNCLASSIFYFILEROLE(const std::string& path) {
    std::string ext = FNEXTRACTFILEEXT(path);
    if (ext == ".bas") return PROJITEM_MODULE;
    if (ext == ".bi" || ext == ".inc") return PROJITEM_INCLUDE;
    return PROJITEM_RESOURCE;
}

// Case is kept, so "A.bas" and "a.bas" are two different files.
std::string FNPATHIDENTITYKEY(const std::string& path) { return FNNORMALIZESLASHES(path); }

// The same as comparing the two identity keys, without building them: this runs for every item of a project load.
bool FNPATHSEQUAL(const std::string& a, const std::string& b) {
    // A backslash and a slash are both one byte, so paths of unequal length can never be equal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] == '\\' ? '/' : a[i], y = b[i] == '\\' ? '/' : b[i];
        if (x != y) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Folder lists

// Trailing slashes dropped, except for "/" and a drive root such as "C:/".
static std::string strip_trailing_slashes(std::string d) {
    while (d.size() > 1 && d.back() == '/' && !(d.size() == 3 && d[1] == ':')) d.pop_back();
    return d;
}

// Keeps the separate count equal to the list's size. Entries are compared without regard to ASCII
// case unless the caller passes another test.
static bool list_add_unique(std::vector<std::string>& list, intptr_t& count, const std::string& entry,
                            bool (*same)(const std::string&, const std::string&) = FNASCIIEQUALNOCASE) {
    if (entry.empty()) return false;
    for (const std::string& e : list)
        if (same(e, entry)) return false;
    list.push_back(entry);
    count = (intptr_t)list.size();
    return true;
}

std::string FNFOLDERLISTFORM(const std::string& dir) {
    return strip_trailing_slashes(FNNORMALIZESLASHES(FNTRIMWHITE(dir)));
}

// Compares as paths, so global folders that differ only in case are both kept.
static bool ide_add_dir(std::vector<std::string>& list, intptr_t& count, const std::string& dir) {
    return list_add_unique(list, count, FNFOLDERLISTFORM(dir), FNPATHSEQUAL);
}

bool FNIDEADDGLOBALINCLUDEDIR(const std::string& dir) {
    return ide_add_dir(G_TIDE.INCLUDEDIRS, G_TIDE.INCLUDEDIRCOUNT, dir);
}
bool FNIDEADDGLOBALLIBDIR(const std::string& dir) { return ide_add_dir(G_TIDE.LIBDIRS, G_TIDE.LIBDIRCOUNT, dir); }

void SUBIDECLEARGLOBALINCLUDEDIRS() {
    G_TIDE.INCLUDEDIRS.clear();
    G_TIDE.INCLUDEDIRCOUNT = 0;
}
void SUBIDECLEARGLOBALLIBDIRS() {
    G_TIDE.LIBDIRS.clear();
    G_TIDE.LIBDIRCOUNT = 0;
}

// Nothing is added, and PROJMODIFIED stays as it was, for a blank or repeated folder or when no
// project is open.
static bool project_add_dir(std::vector<std::string>& list, intptr_t& count, const std::string& dir) {
    if (!G_TIDE.PROJLOADED || FNTRIMBLANKS(dir).empty()) return false;
    // Blanks the slashes hid are dropped too: the project file could not hold them at the end of a value.
    std::string stored = FNMAKERELATIVEPATH(G_TIDE.PROJDIR, dir), before;
    // Each pass may uncover more to remove: "lib/ /" becomes "lib/", then "lib", and a last pass
    // finds nothing to change.
    do {
        before = stored;
        stored = FNTRIMBLANKS(strip_trailing_slashes(stored));
    } while (stored != before);
    if (!list_add_unique(list, count, stored)) return false;
    G_TIDE.PROJMODIFIED = true;
    return true;
}

bool FNPROJECTADDINCLUDEDIR(const std::string& dir) {
    return project_add_dir(G_TIDE.PROJINCLUDEDIRS, G_TIDE.PROJINCLUDEDIRCOUNT, dir);
}
bool FNPROJECTADDLIBDIR(const std::string& dir) {
    return project_add_dir(G_TIDE.PROJLIBDIRS, G_TIDE.PROJLIBDIRCOUNT, dir);
}
// Leaves PROJMODIFIED alone, unlike adding a folder; SUBPROJECTCLEAR uses this too.
void SUBPROJECTCLEARINCLUDEDIRS() {
    G_TIDE.PROJINCLUDEDIRS.clear();
    G_TIDE.PROJINCLUDEDIRCOUNT = 0;
}
void SUBPROJECTCLEARLIBDIRS() {
    G_TIDE.PROJLIBDIRS.clear();
    G_TIDE.PROJLIBDIRCOUNT = 0;
}

// Builds one option per folder, project folders first and then the global ones. With PROJDIR "/p",
// project folder "inc" and global folder "/opt/bi", the order is /p/inc, then /opt/bi. Blank
// folders are skipped, since an option without its value would swallow the next word.
static std::string dir_flags(const char* option, bool with_project, const std::vector<std::string>& proj,
                             const std::vector<std::string>& ide) {
    std::vector<std::string> dirs;
    if (with_project && G_TIDE.PROJLOADED)
        for (const std::string& d : proj) dirs.push_back(FNRESOLVEPROJECTPATH(d));
    for (const std::string& d : ide) dirs.push_back(FNTONATIVEPATH(FNTRIMBLANKS(d)));
    std::string out;
    for (const std::string& d : dirs) {
        if (d.empty()) continue;
        if (!out.empty()) out += ' ';
        out += option;
        // The result is later split by shell-word rules, so quoting keeps a folder with blanks in
        // one argument.
        out += FNQUOTEPOSIXSHELLARG(d);
    }
    return out;
}

std::string FNBUILDINCLUDEDIRFLAGS(bool with_project) {
    return dir_flags("-i ", with_project, G_TIDE.PROJINCLUDEDIRS, G_TIDE.INCLUDEDIRS);
}
std::string FNBUILDLIBDIRFLAGS(bool with_project) {
    return dir_flags("-p ", with_project, G_TIDE.PROJLIBDIRS, G_TIDE.LIBDIRS);
}

// ---------------------------------------------------------------------------
// Items

static intptr_t find_item(const std::string& stored_path) {
    // Expects the stored form, that is, relative to the project where possible; an absolute path
    // to the same file is not found. Returns -1 when there is no match.
    std::string key = FNNORMALIZESLASHES(stored_path);
    for (size_t i = 0; i < (size_t)G_TIDE.PROJITEMCOUNT && i < G_TIDE.PROJITEMS.size(); ++i)
        if (FNPATHSEQUAL(G_TIDE.PROJITEMS[i].PATH, key)) return (intptr_t)i;
    return -1;
}

// Takes the first .bas module in list order, or leaves the main file empty. Callers must already
// have removed or changed the old main item, or it could be chosen again.
static void choose_new_main_module() {
    G_TIDE.PROJMAINFILE.clear();
    for (intptr_t i = 0; i < G_TIDE.PROJITEMCOUNT; ++i) {
        const TPROJECTITEM& it = G_TIDE.PROJITEMS[(size_t)i];
        // The role alone is not enough, because a file with another extension can be given the
        // module role.
        if (it.ROLE == PROJITEM_MODULE && FNEXTRACTFILEEXT(it.PATH) == ".bas") {
            G_TIDE.PROJMAINFILE = it.PATH;
            return;
        }
    }
}

// Returns false without changing anything when no project is open, the path is blank or the file
// is already listed.
bool FNPROJECTADDITEM(const std::string& path, intptr_t role) {
    if (!G_TIDE.PROJLOADED) return false;
    std::string stored = FNMAKERELATIVEPATH(G_TIDE.PROJDIR, path);
    // The role plays no part in this test: a file listed under two roles keeps the one it was
    // added with first.
    if (stored.empty() || find_item(stored) >= 0) return false;
    // A role outside 1 to 3 asks for a choice by extension; the creating functions pass 0 for
    // this.
    if (role < 1 || role > 3) role = FNCLASSIFYFILEROLE(stored);
    if (G_TIDE.PROJITEMCOUNT >= G_TIDE.PROJITEMCAPACITY) {
        // Grows from 16 to 32 to 64 and so on, so that adding many files seldom moves the list.
        G_TIDE.PROJITEMCAPACITY = G_TIDE.PROJITEMCAPACITY == 0 ? 16 : G_TIDE.PROJITEMCAPACITY * 2;
        G_TIDE.PROJITEMS.reserve((size_t)G_TIDE.PROJITEMCAPACITY);
    }
    // Brings the vector to the counted length, so that the new item lands at index PROJITEMCOUNT.
    G_TIDE.PROJITEMS.resize((size_t)G_TIDE.PROJITEMCOUNT);
    G_TIDE.PROJITEMS.push_back(TPROJECTITEM{stored, role});
    G_TIDE.PROJITEMCOUNT++;
    // The first .bas module becomes the main file when none is set. On loading, [Main] is written
    // before [Modules], so a main file named there wins.
    if (role == PROJITEM_MODULE && FNEXTRACTFILEEXT(stored) == ".bas" && G_TIDE.PROJMAINFILE.empty())
        G_TIDE.PROJMAINFILE = stored;
    G_TIDE.PROJMODIFIED = true;
    return true;
}

// Returns 0 for a file not in the project; the roles accepted when adding run from 1 to 3.
intptr_t FNPROJECTGETITEMROLE(const std::string& stored_path) {
    intptr_t i = find_item(stored_path);
    return i < 0 ? 0 : G_TIDE.PROJITEMS[(size_t)i].ROLE;
}

// Giving an item the role it already has returns false and does not mark the project as modified.
bool FNPROJECTCHANGEITEMROLE(const std::string& stored_path, intptr_t role) {
    if (!G_TIDE.PROJLOADED || role < 1 || role > 3) return false;
    intptr_t i = find_item(stored_path);
    if (i < 0) return false;
    TPROJECTITEM& it = G_TIDE.PROJITEMS[(size_t)i];
    if (it.ROLE == role) return false;
    intptr_t old = it.ROLE;
    it.ROLE = role;
    // The new role is stored by now, so an old main module is passed over when a replacement is
    // sought.
    if (old == PROJITEM_MODULE && FNPATHSEQUAL(G_TIDE.PROJMAINFILE, stored_path)) choose_new_main_module();
    else if (role == PROJITEM_MODULE && FNEXTRACTFILEEXT(it.PATH) == ".bas" && G_TIDE.PROJMAINFILE.empty())
        G_TIDE.PROJMAINFILE = it.PATH;
    G_TIDE.PROJMODIFIED = true;
    return true;
}

bool FNPROJECTREMOVEITEM(const std::string& stored_path) {
    intptr_t i = find_item(stored_path);
    if (i < 0) return false;
    // The item goes before the main module is chosen again, so that the search cannot return it.
    G_TIDE.PROJITEMS.erase(G_TIDE.PROJITEMS.begin() + i);
    G_TIDE.PROJITEMCOUNT--;
    if (FNPATHSEQUAL(G_TIDE.PROJMAINFILE, stored_path)) choose_new_main_module();
    G_TIDE.PROJMODIFIED = true;
    return true;
}

// Changes only the project's entry; the file on disk is not renamed here. The main file follows
// its item.
bool FNPROJECTRENAMEITEM(const std::string& stored_path, const std::string& new_path) {
    intptr_t i = find_item(stored_path);
    // new_path is stored as given apart from its slashes, so it should already be in the project's
    // stored form.
    std::string to = FNNORMALIZESLASHES(new_path);
    if (i < 0 || to.empty()) return false;
    G_TIDE.PROJITEMS[(size_t)i].PATH = to;
    if (FNPATHSEQUAL(G_TIDE.PROJMAINFILE, stored_path)) G_TIDE.PROJMAINFILE = to;
    G_TIDE.PROJMODIFIED = true;
    return true;
}

// ---------------------------------------------------------------------------
// Configurations and session

void SUBPROJECTINITDEFAULTCONFIGS() {
    // Every slot is emptied first, so no configuration of an earlier project remains behind the
    // two defaults.
    for (TPROJECTBUILDCONFIG& c : G_TIDE.PROJCONFIGS) c = TPROJECTBUILDCONFIG{};
    G_TIDE.PROJCONFIGS[0] = TPROJECTBUILDCONFIG{"Debug", "Bin/Debug", "Obj/Debug", "-g -exx", ""};
    G_TIDE.PROJCONFIGS[1] = TPROJECTBUILDCONFIG{"Release", "Bin/Release", "Obj/Release", "-O 2", ""};
    G_TIDE.PROJCONFIGCOUNT = 2;
    G_TIDE.PROJACTIVECONFIG = 0;
}

// Ignores case and outer blanks. A blank name gives -1, so a configuration without a name cannot
// be found.
intptr_t FNPROJECTFINDCONFIGINDEX(const std::string& name) {
    std::string key = FNASCIILOWER(FNTRIMBLANKS(name));
    if (key.empty()) return -1;
    for (intptr_t i = 0; i < G_TIDE.PROJCONFIGCOUNT && i < PROJECT_CONFIG_CAPACITY; ++i)
        if (FNASCIILOWER(FNTRIMBLANKS(G_TIDE.PROJCONFIGS[(size_t)i].NAME)) == key) return i;
    return -1;
}

// Gives null when no project is open, when configurations are switched off or when the index is
// out of range. Callers must then use their own fallback.
static const TPROJECTBUILDCONFIG* active_config() {
    if (!G_TIDE.PROJLOADED || !G_TIDE.PROJUSEBUILDCONFIGS) return nullptr;
    if (G_TIDE.PROJACTIVECONFIG < 0 || G_TIDE.PROJACTIVECONFIG >= G_TIDE.PROJCONFIGCOUNT ||
        G_TIDE.PROJACTIVECONFIG >= PROJECT_CONFIG_CAPACITY)
        return nullptr;
    return &G_TIDE.PROJCONFIGS[(size_t)G_TIDE.PROJACTIVECONFIG];
}

std::string FNPROJECTGETACTIVEOUTPUTDIR() {
    // An empty result can mean no usable configuration as well as one with a blank folder.
    const TPROJECTBUILDCONFIG* c = active_config();
    return c ? FNNORMALIZESLASHES(FNTRIMBLANKS(c->OUTPUTDIR)) : "";
}

std::string FNPROJECTGETACTIVEOBJDIR() {
    const TPROJECTBUILDCONFIG* c = active_config();
    std::string d = c ? FNNORMALIZESLASHES(FNTRIMBLANKS(c->OBJDIR)) : "";
    // A blank folder in the configuration falls back to the default in the same way as having no
    // configuration.
    return d.empty() ? PROJECT_DEFAULT_OBJDIR : d;
}

void SUBPROJECTCLEARSESSION() {
    G_TIDE.PROJSESSIONTABS.clear();
    G_TIDE.PROJSESSIONTABCOUNT = 0;
    G_TIDE.PROJACTIVEFILE.clear();
}

// Blank entries are dropped, but repeated ones are kept in the order they come.
void SUBPROJECTADDSESSIONTAB(const std::string& entry) {
    std::string e = FNNORMALIZESLASHES(FNTRIMBLANKS(entry));
    if (e.empty()) return;
    G_TIDE.PROJSESSIONTABS.push_back(e);
    G_TIDE.PROJSESSIONTABCOUNT = (intptr_t)G_TIDE.PROJSESSIONTABS.size();
}

// Leaves a usable state, not a blank one: the Debug and Release configurations and the default
// flags are back in place. Loading and creating both start here.
void SUBPROJECTCLEAR() {
    G_TIDE.PROJITEMS.clear();
    SUBPROJECTCLEARINCLUDEDIRS();
    SUBPROJECTCLEARLIBDIRS();
    SUBPROJECTCLEARSESSION();
    G_TIDE.PROJLOADED = false;
    G_TIDE.PROJMODIFIED = false;
    G_TIDE.PROJFILE.clear();
    G_TIDE.PROJDIR.clear();
    G_TIDE.PROJNAME.clear();
    G_TIDE.PROJBUILDMODE = 0;
    G_TIDE.PROJTARGETTYPE = 0;
    G_TIDE.PROJOUTPUTNAME.clear();
    G_TIDE.PROJENCODING = G_TIDE.DEFAULTENCODING.empty() ? "UTF-8" : G_TIDE.DEFAULTENCODING;
    G_TIDE.PROJCOMPILERFLAGS = "-exx";
    G_TIDE.PROJLINKERFLAGS.clear();
    G_TIDE.PROJMAINFILE.clear();
    G_TIDE.PROJRUNARGS.clear();
    G_TIDE.PROJRUNWORKDIR.clear();
    G_TIDE.PROJRUNENVPATH.clear();
    G_TIDE.PROJUSEBUILDCONFIGS = false;
    SUBPROJECTINITDEFAULTCONFIGS();
    // Count and capacity mirror the item list cleared above, so they have to be reset along with
    // it.
    G_TIDE.PROJITEMCOUNT = 0;
    G_TIDE.PROJITEMCAPACITY = 0;
}

// ---------------------------------------------------------------------------
// The .fbp file

bool FNPROJECTISVALIDFBPFILE(const std::string& path) {
    // Reads the first line only, so picking out project files stays cheap even for large ones.
    std::string p = fs_arg(path);
    if (!FNFSFILEEXISTS(p)) return false;
    FILE* f = g_fopen(FNUTF8TOOSPATH(p).c_str(), FOPEN_READ_NOINHERIT);
    if (!f) return false;
    std::string line;
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n' && line.size() <= (1u << 20)) line += (char)c;
    fclose(f);
    if (line.size() > (1u << 20)) return false;  // no header line is that long
    // A UTF-8 byte order mark in front of the header is allowed and must go before the comparison;
    // trimming then takes care of a carriage return at the end.
    if (line.size() > 2 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    return FNTRIMWHITE(line) == PROJECT_FILE_HEADER;
}

// A value as a line of the file can hold it and the reader gives it back: line breaks become blanks and
// outer blanks go. The reader applies the same rule, so writing what was read changes nothing.
static std::string fbp_value(const std::string& value) {
    // Each line break character becomes its own blank: "a\r\nb " gives "a" and "b" with two blanks
    // between them.
    std::string v = value;
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    return FNTRIMBLANKS(v);
}

static void add_key(std::string& out, const char* key, const std::string& value) {
    out += key;
    out += '=';
    out += fbp_value(value);
    out += '\n';
}

// Numbers the lines from 1. The reader ignores these numbers and goes by the order of the lines.
static void add_numbered(std::string& out, const char* section, const std::vector<std::string>& values) {
    out += section;
    out += '\n';
    for (size_t i = 0; i < values.size(); ++i) add_key(out, std::to_string(i + 1).c_str(), FNNORMALIZESLASHES(values[i]));
}

// Items are saved grouped by role: their order within a role survives a save and load, their order
// across roles does not.
static std::vector<std::string> items_of_role(intptr_t role) {
    std::vector<std::string> v;
    for (intptr_t i = 0; i < G_TIDE.PROJITEMCOUNT && i < (intptr_t)G_TIDE.PROJITEMS.size(); ++i)
        if (G_TIDE.PROJITEMS[(size_t)i].ROLE == role) v.push_back(G_TIDE.PROJITEMS[(size_t)i].PATH);
    return v;
}

// [Main] comes before [Modules] because adding a .bas module with no main file set makes that
// module the main one.
std::string FNPROJECTSERIALIZE() {
    std::string o;
    o += PROJECT_FILE_HEADER;
    o += "\n[Project]\n";
    add_key(o, "Name", G_TIDE.PROJNAME);
    add_key(o, "BuildMode", std::to_string(G_TIDE.PROJBUILDMODE));
    add_key(o, "TargetType", std::to_string(G_TIDE.PROJTARGETTYPE));
    add_key(o, "OutputName", FNNORMALIZESLASHES(G_TIDE.PROJOUTPUTNAME));
    add_key(o, "Encoding", G_TIDE.PROJENCODING);
    add_key(o, "CompilerFlags", G_TIDE.PROJCOMPILERFLAGS);
    add_key(o, "LinkerFlags", G_TIDE.PROJLINKERFLAGS);
    add_key(o, "RunArgs", G_TIDE.PROJRUNARGS);
    add_key(o, "RunWorkDir", FNNORMALIZESLASHES(G_TIDE.PROJRUNWORKDIR));
    add_key(o, "RunEnvPath", FNNORMALIZESLASHES(G_TIDE.PROJRUNENVPATH));
    add_key(o, "UseBuildConfigs", G_TIDE.PROJUSEBUILDCONFIGS ? "1" : "0");
    intptr_t count = std::min<intptr_t>(G_TIDE.PROJCONFIGCOUNT, PROJECT_CONFIG_CAPACITY);
    // An index out of range is written as an empty name, which loads as the first configuration.
    // The name is stored instead of the index, so it must be looked up again after reading.
    bool active_ok = G_TIDE.PROJACTIVECONFIG >= 0 && G_TIDE.PROJACTIVECONFIG < count;
    add_key(o, "ActiveConfig", active_ok ? G_TIDE.PROJCONFIGS[(size_t)G_TIDE.PROJACTIVECONFIG].NAME : "");
    o += '\n';
    for (intptr_t i = 0; i < count; ++i) {
        const TPROJECTBUILDCONFIG& c = G_TIDE.PROJCONFIGS[(size_t)i];
        // The name goes through the same cleaning as a value, because a line break would split the
        // section header in two.
        o += "[Config:" + fbp_value(c.NAME) + "]\n";
        add_key(o, "OutputDir", FNNORMALIZESLASHES(c.OUTPUTDIR));
        add_key(o, "ObjDir", FNNORMALIZESLASHES(c.OBJDIR));
        add_key(o, "CompilerFlags", c.COMPILERFLAGS);
        add_key(o, "LinkerFlags", c.LINKERFLAGS);
        o += '\n';
    }
    o += "[Main]\n";
    add_key(o, "MainFile", FNNORMALIZESLASHES(G_TIDE.PROJMAINFILE));
    o += '\n';
    add_numbered(o, "[Modules]", items_of_role(PROJITEM_MODULE));
    o += '\n';
    add_numbered(o, "[Includes]", items_of_role(PROJITEM_INCLUDE));
    o += '\n';
    add_numbered(o, "[Resources]", items_of_role(PROJITEM_RESOURCE));
    o += '\n';
    add_numbered(o, "[IncludeDirs]", G_TIDE.PROJINCLUDEDIRS);
    o += '\n';
    add_numbered(o, "[LibDirs]", G_TIDE.PROJLIBDIRS);
    o += "\n[Session]\n";
    add_key(o, "ActiveFile", FNNORMALIZESLASHES(G_TIDE.PROJACTIVEFILE));
    for (size_t i = 0; i < G_TIDE.PROJSESSIONTABS.size(); ++i)
        add_key(o, std::to_string(i + 1).c_str(), FNNORMALIZESLASHES(G_TIDE.PROJSESSIONTABS[i]));
    return o;
}

// An empty path saves to the project's present file; any other path becomes the project's file.
// Without either it returns false.
bool FNPROJECTSAVE(const std::string& path) {
    std::string target = path.empty() ? G_TIDE.PROJFILE : path;
    if (target.empty()) return false;
    G_TIDE.PROJFILE = FNTONATIVEPATH(target);
    G_TIDE.PROJDIR = FNEXTRACTDIR(G_TIDE.PROJFILE);
    // PROJMODIFIED is cleared only after a successful write, so a failed save still counts as
    // unsaved changes.
    if (!FNFSWRITEFILEATOMIC(G_TIDE.PROJFILE, FNPROJECTSERIALIZE())) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_SAVE_ERR", "Error saving file: %1", G_TIDE.PROJFILE));
        return false;
    }
    G_TIDE.PROJMODIFIED = false;
    return true;
}

// Leading signed decimal digits; 0 when there are none.
static intptr_t leading_int(const std::string& v) {
    // Reads "12abc" as 12 and "-3" as -3; "abc" and a lone sign give 0.
    size_t i = 0;
    bool neg = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) neg = v[i++] == '-';
    intptr_t n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        if (n > (INTPTR_MAX - 9) / 10) break;  // saturate instead of overflowing
        n = n * 10 + (v[i] - '0');
    }
    return neg ? -n : n;
}

namespace {
// What the reader carries from line to line. CONFIG is the index of the open configuration, or -1
// to ignore the keys of its section. ACTIVECONFIG waits here because the configurations it refers
// to come later in the file.
struct TFBPREADER {
    std::string SECTION;
    intptr_t CONFIG{-1};
    bool SAWCONFIG{false};
    std::string ACTIVECONFIG;
};
}  // namespace

// Section names are compared in upper case, so their case in the file does not matter.
static void fbp_open_section(TFBPREADER& r, const std::string& inner) {
    gchar* up = g_ascii_strup(FNTRIMBLANKS(inner).c_str(), -1);
    r.SECTION = up;
    g_free(up);
    r.CONFIG = -1;
    if (r.SECTION.compare(0, 7, "CONFIG:") != 0) return;
    r.SECTION = "CONFIG";
    // Taken from the original text, not the upper-case copy, so the name keeps its case:
    // "Config:Debug" without its first 7 characters is "Debug".
    std::string name = fbp_value(FNTRIMBLANKS(inner).substr(7));
    if (name.empty()) return;
    // The first named configuration discards the Debug and Release defaults set while clearing, so
    // the file's own list replaces them.
    if (!r.SAWCONFIG) {
        r.SAWCONFIG = true;
        G_TIDE.PROJCONFIGCOUNT = 0;
    }
    // A repeated name reopens the same configuration and its later values win. Once the table is
    // full, a new name leaves CONFIG at -1 and its keys are skipped.
    intptr_t found = FNPROJECTFINDCONFIGINDEX(name);
    if (found >= 0) {
        r.CONFIG = found;
    } else if (G_TIDE.PROJCONFIGCOUNT < PROJECT_CONFIG_CAPACITY) {
        G_TIDE.PROJCONFIGS[(size_t)G_TIDE.PROJCONFIGCOUNT] = TPROJECTBUILDCONFIG{name, "", "", "", ""};
        r.CONFIG = G_TIDE.PROJCONFIGCOUNT++;
    }
}

// Keys arrive in upper case. Unknown sections and keys are skipped without an error.
static void fbp_apply_key(TFBPREADER& r, const std::string& key, const std::string& value) {
    const std::string& s = r.SECTION;
    if (s == "PROJECT") {
        if (key == "NAME") G_TIDE.PROJNAME = value;
        else if (key == "BUILDMODE") G_TIDE.PROJBUILDMODE = leading_int(value);
        else if (key == "TARGETTYPE") G_TIDE.PROJTARGETTYPE = leading_int(value);
        else if (key == "OUTPUTNAME") G_TIDE.PROJOUTPUTNAME = value;
        else if (key == "ENCODING") G_TIDE.PROJENCODING = value;
        else if (key == "COMPILERFLAGS") G_TIDE.PROJCOMPILERFLAGS = value;
        else if (key == "LINKERFLAGS") G_TIDE.PROJLINKERFLAGS = value;
        else if (key == "RUNARGS") G_TIDE.PROJRUNARGS = value;
        else if (key == "RUNWORKDIR") G_TIDE.PROJRUNWORKDIR = FNNORMALIZESLASHES(value);
        else if (key == "RUNENVPATH") G_TIDE.PROJRUNENVPATH = FNNORMALIZESLASHES(value);
        else if (key == "USEBUILDCONFIGS") G_TIDE.PROJUSEBUILDCONFIGS = leading_int(value) != 0;
        else if (key == "ACTIVECONFIG") r.ACTIVECONFIG = value;
    } else if (s == "CONFIG" && r.CONFIG >= 0) {
        TPROJECTBUILDCONFIG& c = G_TIDE.PROJCONFIGS[(size_t)r.CONFIG];
        if (key == "OUTPUTDIR") c.OUTPUTDIR = FNNORMALIZESLASHES(value);
        else if (key == "OBJDIR") c.OBJDIR = FNNORMALIZESLASHES(value);
        else if (key == "COMPILERFLAGS") c.COMPILERFLAGS = value;
        else if (key == "LINKERFLAGS") c.LINKERFLAGS = value;
    } else if (s == "MAIN") {
        if (key == "MAINFILE") G_TIDE.PROJMAINFILE = FNNORMALIZESLASHES(value);
    } else if (s == "MODULES") {
        // The result is ignored on purpose: a blank or repeated line simply adds nothing.
        FNPROJECTADDITEM(value, PROJITEM_MODULE);
    } else if (s == "INCLUDES") {
        FNPROJECTADDITEM(value, PROJITEM_INCLUDE);
    } else if (s == "RESOURCES") {
        FNPROJECTADDITEM(value, PROJITEM_RESOURCE);
    } else if (s == "INCLUDEDIRS") {
        FNPROJECTADDINCLUDEDIR(value);
    } else if (s == "LIBDIRS") {
        FNPROJECTADDLIBDIR(value);
    } else if (s == "SESSION") {
        if (key == "ACTIVEFILE") G_TIDE.PROJACTIVEFILE = FNNORMALIZESLASHES(value);
        else SUBPROJECTADDSESSIONTAB(value);
    }
}

// Replaces the open project with the one described by bytes; lines that cannot be understood are
// skipped.
void SUBPROJECTPARSE(const std::string& fbp_path, const std::string& bytes) {
    SUBPROJECTCLEAR();
    // The add functions refuse to work without a loaded project and need PROJDIR to shorten paths,
    // so both are set before the first line is read.
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJFILE = FNTONATIVEPATH(fbp_path);
    G_TIDE.PROJDIR = FNEXTRACTDIR(G_TIDE.PROJFILE);
    // The file name stands in until a Name key replaces it.
    G_TIDE.PROJNAME = FNEXTRACTFILENAME(G_TIDE.PROJFILE);
    TFBPREADER r;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        // The last line may lack its line break; it then runs to the end of the bytes.
        std::string line = bytes.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? bytes.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = FNTRIMBLANKS(line);
        if (line.empty() || line[0] == ';') continue;
        // The length test keeps a lone "[" or "]" from being cut as a section.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            fbp_open_section(r, line.substr(1, line.size() - 2));
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them: "RunArgs=a=b"
        // gives "a=b".
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        gchar* up = g_ascii_strup(FNTRIMBLANKS(line.substr(0, eq)).c_str(), -1);
        std::string key = up;
        g_free(up);
        fbp_apply_key(r, key, fbp_value(line.substr(eq + 1)));
    }
    if (G_TIDE.PROJCONFIGCOUNT < 1) SUBPROJECTINITDEFAULTCONFIGS();
    // Looked up only now that all configurations are known; a missing or unknown name selects the
    // first one.
    intptr_t active = FNPROJECTFINDCONFIGINDEX(r.ACTIVECONFIG);
    G_TIDE.PROJACTIVECONFIG = active < 0 ? 0 : active;
    // Adding items and folders raised the flag during reading, although nothing differs from the
    // file yet.
    G_TIDE.PROJMODIFIED = false;
}

// A file without the right header leaves the open project as it was. If the contents cannot be
// read after that check, the project is cleared.
bool FNPROJECTLOAD(const std::string& path) {
    std::string p = FNTONATIVEPATH(path);
    if (!FNPROJECTISVALIDFBPFILE(p)) return false;
    gchar* data = nullptr;
    gsize len = 0;
    if (!g_file_get_contents(FNUTF8TOOSPATH(FNTRIMBLANKS(p)).c_str(), &data, &len, nullptr)) {
        SUBPROJECTCLEAR();
        return false;
    }
    // Uses the length given, so a NUL byte in the file does not cut the text short.
    std::string bytes(data, len);
    g_free(data);
    SUBPROJECTPARSE(FNTRIMBLANKS(p), bytes);
    return true;
}

// ---------------------------------------------------------------------------
// Creating projects

static void start_new_project(const std::string& fbp_path, const std::string& name) {
    // Clearing comes first because it resets every field set below, including the compiler flags.
    SUBPROJECTCLEAR();
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJFILE = FNTONATIVEPATH(fbp_path);
    G_TIDE.PROJDIR = FNEXTRACTDIR(G_TIDE.PROJFILE);
    G_TIDE.PROJNAME = name;
    G_TIDE.PROJOUTPUTNAME = name;
    G_TIDE.PROJENCODING = G_TIDE.DEFAULTENCODING.empty() ? "UTF-8" : G_TIDE.DEFAULTENCODING;
    G_TIDE.PROJCOMPILERFLAGS = G_TIDE.DEFAULTFLAGS;
}

bool FNPROJECTCREATEEMPTY(const std::string& fbp_path, const std::string& name) {
    start_new_project(fbp_path, name);
    G_TIDE.PROJMAINFILE = "main.bas";
    std::string main_path = FNRESOLVEPROJECTPATH("main.bas");
    // A main.bas already in the folder is kept and joins the project as it is.
    if (!FNFSFILEEXISTS(main_path)) {
        std::string eol = G_TIDE.DEFAULTEOLMODE == 0 ? "\r\n" : "\n";
        std::string text = "' Project: " + name + eol + eol + "Print \"Hello from " + name + "!\"" + eol;
        FNSAVETEXTFILEFROMUTF8(main_path, text, G_TIDE.PROJENCODING, G_TIDE.DEFAULTBOM, nullptr);
    }
    FNPROJECTADDITEM("main.bas", PROJITEM_MODULE);
    return FNPROJECTSAVE(G_TIDE.PROJFILE);
}

// A file named main.bas, in any case, takes the place of the module chosen when adding. If several
// are found, the last one wins.
static void take_main_if_named(const std::string& path) {
    if (FNASCIILOWER(FNEXTRACTFILENAME(path)) == "main.bas")
        G_TIDE.PROJMAINFILE = FNMAKERELATIVEPATH(G_TIDE.PROJDIR, path);
}

bool FNPROJECTCREATEFROMFILES(const std::string& fbp_path, const std::string& name,
                              const std::vector<std::string>& files) {
    start_new_project(fbp_path, name);
    for (const std::string& f : files) {
        if (FNTRIMBLANKS(f).empty()) continue;
        // Role 0 leaves the choice to the extension.
        FNPROJECTADDITEM(f, 0);
        take_main_if_named(f);
    }
    return FNPROJECTSAVE(G_TIDE.PROJFILE);
}

bool FNPROJECTCREATEFROMFOLDER(const std::string& fbp_path, const std::string& name, const std::string& folder,
                               bool recursive) {
    start_new_project(fbp_path, name);
    SUBSCANFOLDERINTERNAL(folder, recursive);
    return FNPROJECTSAVE(G_TIDE.PROJFILE);
}

#ifdef _WIN32  // Windows stat gives no inode: the volume and file index name a folder
using TVISITEDDIRS = std::set<std::pair<uint64_t, uint64_t>>;
#else
using TVISITEDDIRS = std::set<std::pair<dev_t, ino_t>>;
#endif

// Each real folder is entered once: links to a folder already walked (to "." or a parent) are skipped.
static void scan_folder(const std::string& folder, bool recursive, TVISITEDDIRS& visited) {
    std::string dir = FNTONATIVEPATH(folder);
#ifdef _WIN32
    std::pair<uint64_t, uint64_t> id;
    if (!FNWINFILEIDENTITY(dir, id.first, id.second) || !visited.insert(id).second) return;
#else
    GStatBuf st;
    // Device and inode name the folder itself, whatever path led to it. A failed insert means it
    // was walked before.
    if (g_stat(FNUTF8TOOSPATH(dir).c_str(), &st) != 0 || !visited.insert({st.st_dev, st.st_ino}).second) return;
#endif
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    if (!d) return;
    // Compared with the lower-case name, so "Bin" and "OBJ" are skipped too. Files with the
    // extensions below are passed over in the same way.
    static const char* skip_dirs[] = {".git", ".svn", PROJECT_DEFAULT_OBJDIR, "pycache", "bin", "obj"};
    static const char* skip_exts[] = {".o", ".a", ".exe", ".dll", ".so", ".fbp", ".obj"};
    // Subfolders are gathered first and walked after this folder is closed, so only one folder is
    // open at a time, however deep the tree. It also puts a folder's own files before those of its
    // subfolders.
    std::vector<std::string> subdirs;
    while (const gchar* entry = g_dir_read_name(d)) {
        std::string name = entry;
        std::string full = FNTONATIVEPATH(dir + "/" + name);
        std::string lower = FNASCIILOWER(name);
        if (FNFSDIREXISTS(full)) {
            bool skip = false;
            for (const char* s : skip_dirs) skip = skip || lower == s;
            if (!skip && recursive) subdirs.push_back(full);
            continue;
        }
        std::string ext = FNEXTRACTFILEEXT(name);
        bool skip = false;
        for (const char* s : skip_exts) skip = skip || ext == s;
        if (skip) continue;
        FNPROJECTADDITEM(full, 0);
        take_main_if_named(full);
    }
    g_dir_close(d);
    // The list is filled only in a recursive scan, so true is right here.
    for (const std::string& s : subdirs) scan_folder(s, true, visited);
}

void SUBSCANFOLDERINTERNAL(const std::string& folder, bool recursive) {
    // The record of visited folders lasts for one scan, so scanning the same folder again later
    // does walk it; files already in the project are then refused as duplicates.
    TVISITEDDIRS visited;
    scan_folder(folder, recursive, visited);
}
