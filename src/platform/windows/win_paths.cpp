// The home and configuration folders from given environment values, the drive list and $(TargetPath).
#include "platform/windows/win_portable.h"

// Turns environment values, folder names and project settings into Windows paths without asking
// the system for anything. Most of the work is done in "/" form, so that one separator has to be
// searched for, and results that need it are turned to "\" at the end. The configuration functions
// come as a pair, one naming a file or folder and the other the folder that must exist for it. The
// extension helpers serve the builder's output names, while the target path has its own joining
// rules for a loaded project and for a lone file.
static std::string slashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

static std::string without_trailing(std::string s, bool all, const char* seps = "/") {
    while (!s.empty() && std::string(seps).find(s.back()) != std::string::npos && (!all || s.size() > 1)) {
        s.pop_back();
        if (!all) break;
    }
    return s;
}

std::string FNWINHOMEFROMENV(const TWINPROFILEENV& env) {
    std::string home = env.USERPROFILE;
    if (home.empty()) home = env.HOMEDRIVE + env.HOMEPATH;
    if (home.empty()) home = env.APPDATA;
    if (home.empty()) home = ".";
    return slashes(home);
}

std::string FNWINEXPLHOMEFROMENV(const TWINPROFILEENV& env) {
    std::string home = env.USERPROFILE;
    if (home.empty()) home = env.HOMEDRIVE + env.HOMEPATH;
    if (home.empty()) home = env.CURRENTDIR;
    home = slashes(home);
    while (home.size() > 1 && home.back() == '/' && !(home.size() == 3 && home[1] == ':')) home.pop_back();
    return home;
}

std::string FNWINCONFIGPATH(int kind, const std::string& home, int slot) {
    std::string one = without_trailing(home, false);
    switch (kind) {
        case WINCFG_DEBUGGERINI: return one + "/Zunvar/debugger.ini";
        case WINCFG_THEMEDIR: return one + "/Zunvar";
        case WINCFG_SHORTCUTSINI:
        case WINCFG_LANGINI: return one + "/Zunvar/ide.ini";
        case WINCFG_KEYWORDSDIR:
            // The home is already in "\" form when its end is trimmed, so the separator set must
            // hold both characters.
            return FNWINBACKSLASHES(without_trailing(FNWINBACKSLASHES(home), false, "/\\") + "/Zunvar/keywords");
        case WINCFG_SYSCACHEFILE:
            return FNWINBACKSLASHES(one + "/Zunvar/cache/sys_symbols_" + std::to_string(slot) + ".cache");
        case WINCFG_HELPINI: return FNWINBACKSLASHES(one + "/Zunvar/ide.ini");
        case WINCFG_TOOLSINI: return FNWINBACKSLASHES(without_trailing(home, true) + "/Zunvar/tools.ini");
        case WINCFG_PLUGINBASE: return FNWINBACKSLASHES(without_trailing(home, true) + "/Zunvar");
        default: return "";
    }
}

// The trimming has to match FNWINCONFIGPATH, or the folder made would differ from the one the file
// is opened in. Kinds that ask for no folder give an empty text.
std::string FNWINCONFIGFOLDERTOMAKE(int kind, const std::string& home) {
    std::string one = without_trailing(home, false);
    if (kind == WINCFG_DEBUGGERINI || kind == WINCFG_THEMEDIR) return FNWINBACKSLASHES(one + "/Zunvar");
    if (kind == WINCFG_SYSCACHEFILE) return FNWINBACKSLASHES(one + "/Zunvar/cache");
    return "";
}

// Bit 0 is A. A mask of 12 with the current folder "d:/work" gives "C:/" and "D:/" with selected
// 1. Selected is also 0 when the list is empty, so it is an index only for a list with entries.
std::vector<std::string> FNWINDRIVELIST(uint32_t mask, const std::string& current_dir, int& selected) {
    std::vector<std::string> drives;
    std::string key = current_dir.substr(0, 2);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    selected = 0;
    for (int bit = 0; bit < 26; ++bit) {
        if (!(mask & (1u << bit))) continue;
        std::string d = std::string(1, (char)('A' + bit)) + ":/";
        if (d.compare(0, 2, key) == 0) selected = (int)drives.size();
        drives.push_back(d);
    }
    return drives;
}

// ---------------------------------------------------------------------------
// The builder's Windows values

static std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
    return s;
}

// The file name's last extension with its dot, lower-cased; "" for none.
static std::string extension_of(const std::string& path) {
    std::string p = slashes(path);
    std::string file = p.substr(p.rfind('/') == std::string::npos ? 0 : p.rfind('/') + 1);
    size_t dot = file.rfind('.');
    // A leading dot does not start an extension, so a file named just ".rc" has none and is no
    // link input.
    return dot == std::string::npos || dot == 0 ? "" : lower(file.substr(dot));
}

static std::string without_extension(const std::string& path) {
    std::string ext = extension_of(path);
    // Lower-casing is limited to ASCII letters and keeps the length, so the extension's size can
    // be cut from the original spelling.
    return path.substr(0, path.size() - ext.size());
}

std::string FNWINSINGLEFILEEXEPATH(const std::string& source_path) {
    return FNWINBACKSLASHES(without_extension(slashes(source_path)) + ".exe");
}

std::string FNWINPROJECTOUTPUTRELPATH(const std::string& output_name, const std::string& name, int64_t target_type) {
    std::string out = output_name.empty() ? name : output_name;
    bool program = target_type == 0 || target_type == 1 || target_type == 4;
    // Only an existing ".exe" counts: "demo.EXE" stays as it is, while "demo.v2" becomes
    // "demo.v2.exe".
    return program && extension_of(out) != ".exe" ? out + ".exe" : out;
}

bool FNWINISLINKINPUT(const std::string& path) {
    std::string ext = extension_of(path);
    for (const char* e : {".rc", ".res", ".o", ".obj", ".a", ".lib"})
        if (ext == e) return true;
    return false;
}

// ---------------------------------------------------------------------------
// $(TargetPath)

static std::string trim_blanks(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Expects "/" form, so callers convert their separators first.
static bool absolute(const std::string& p) { return (!p.empty() && p[0] == '/') || (p.size() > 2 && p[1] == ':' && p[2] == '/'); }

// A name against the project folder, in "\" form.
static std::string resolve_in_project(const std::string& name, const std::string& project_dir) {
    std::string p = slashes(trim_blanks(name));
    if (p.empty()) return "";
    if (!absolute(p) && !project_dir.empty()) p = slashes(project_dir) + "/" + p;
    return FNWINBACKSLASHES(p);
}

std::string FNWINTARGETPATH(const TWINTARGETINPUT& in) {
    if (in.PROJLOADED) {
        std::string name = trim_blanks(in.PROJOUTPUTNAME);
        if (name.empty()) name = in.PROJNAME + (in.PROJTARGETTYPE == 2 || in.PROJTARGETTYPE == 3 ? "" : ".exe");
        std::string norm = slashes(name);
        bool relative = norm.size() < 3 || !(norm[0] == '/' || norm.compare(1, 2, ":/") == 0);
        // The output folder goes in front first and the result is then resolved, so an absolute
        // output folder skips the project folder. With project "C:/p", output folder "bin", name
        // "app" and type 0, the result is "C:\p\bin\app.exe".
        if (!in.OUTPUTDIR.empty() && relative) return resolve_in_project(in.OUTPUTDIR + "/" + norm, in.PROJDIR);
        return resolve_in_project(name, in.PROJDIR);
    }
    if (in.FILEPATH.empty()) return "";
    std::string path = slashes(in.FILEPATH);
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = file.rfind('.');
    // The dot must not be the first character: "main.bas" gives "main.exe", but ".setup" gives
    // ".setup.exe".
    std::string stem = dot != std::string::npos && dot >= 1 ? file.substr(0, dot) : file;
    return dir.empty() ? stem + ".exe" : FNWINBACKSLASHES(dir + "/" + stem + ".exe");
}
