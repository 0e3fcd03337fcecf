/*
 * Reads a backup folder from disk into the lists that the history window shows, and decides which
 * entry or editor tab fits a given file. The folder walks share one helper that lists a directory
 * with file status, and the recursive ones carry a set of visited folders so that links cannot
 * send them round in circles. Results are plain values with no link to the window, and an
 * unreadable folder gives an empty list. Group choice takes two steps: keys are first derived from
 * the target file, then compared with the scanned groups.
 */
#include "plugins/history_addon/history_lists.h"

#include <algorithm>
#include <utility>

#include "plugins/common/plugin_common.h"
#include "plugins/history_addon/history_store.h"

namespace {

using TVISITED = TPLGVISITEDDIRS;

struct TENTRY {
    std::string name;
    std::string full;
    TPLGFILESTATUS st;
};

// The entries of a folder with their (followed) file status; our unfinished copies are left out.
std::vector<TENTRY> entries(const std::string& dir) {
    std::vector<TENTRY> out;
    std::vector<std::string> names;
    if (!FNPLGLISTDIR(dir, names)) return out;
    for (const std::string& name : names) {
        if (FNPLGISTEMPNAME(name)) continue;
        TENTRY t{name, FNPLGJOINPATH(dir, name), {}};
        // An entry whose status cannot be read, such as a link to a missing file, is left out
        // without stopping the listing.
        if (FNPLGFILESTATUS(t.full, true, t.st)) out.push_back(std::move(t));
    }
    return out;
}

bool first_visit(TVISITED& v, const TPLGFILESTATUS& st) { return FNPLGFIRSTVISIT(v, st); }

// A folder becomes a group when it directly holds a regular file, and its subfolders are searched
// either way. For "files/src/Mod/Mod_1.bas" the group has key "src/Mod" and name "Mod", while
// "src" alone is not listed.
void scan_groups(std::vector<TBACKUPGROUPENTRY>& out, const std::string& folder, const std::string& prefix,
                 TVISITED& visited) {
    for (const TENTRY& e : entries(folder)) {
        // The visited set is shared by the whole recursion, so a folder reached by two routes is
        // listed once.
        if (!e.st.ISDIR || !first_visit(visited, e.st)) continue;
        std::string key = prefix.empty() ? e.name : prefix + "/" + e.name;
        std::vector<TENTRY> inside = entries(e.full);
        if (std::any_of(inside.begin(), inside.end(), [](const TENTRY& x) { return x.st.ISREG; }))
            out.push_back({key, e.full, e.name});
        scan_groups(out, e.full, key, visited);
    }
}

// Gathers everything that is not a folder, with its path relative to the snapshot. An empty folder
// leaves no trace in the list.
void collect_snap_files(std::vector<TBACKUPSNAPFILEENTRY>& out, const std::string& folder, const std::string& prefix,
                        TVISITED& visited) {
    for (const TENTRY& e : entries(folder)) {
        std::string rel = prefix.empty() ? e.name : prefix + "/" + e.name;
        if (e.st.ISDIR) {
            if (first_visit(visited, e.st)) collect_snap_files(out, e.full, rel, visited);
        } else {
            out.push_back({rel, e.full, FNPLGFORMATFILESIZE(e.st.SIZE)});
        }
    }
}

}  // namespace

std::vector<TBACKUPGROUPENTRY> FNHISTSCANFILEGROUPS(const std::string& files_dir) {
    std::vector<TBACKUPGROUPENTRY> out;
    TVISITED visited;
    TPLGFILESTATUS st;
    // The starting folder is marked first, so a link inside it that leads back up is not walked
    // again.
    if (FNPLGFILESTATUS(files_dir, true, st)) first_visit(visited, st);
    scan_groups(out, files_dir, "", visited);
    return out;
}

std::vector<TBACKUPFILEENTRY> FNHISTLISTVERSIONS(const std::string& folder) {
    std::vector<TBACKUPFILEENTRY> out;
    for (const TENTRY& e : entries(folder))
        if (e.st.ISREG)
            out.push_back({e.name, e.full, FNPLGFORMATBACKUPTIMESTAMP(e.name),
                           FNPLGFORMATFILESIZE(e.st.SIZE)});
    // Descending by file name. Row 0 of this order is what the window selects when no kept name
    // matches.
    std::sort(out.begin(), out.end(),
              [](const TBACKUPFILEENTRY& a, const TBACKUPFILEENTRY& b) { return a.FILENAME > b.FILENAME; });
    return out;
}

// Derives the lower-case keys for FNHISTCHOOSEGROUP. "/p/src/Mod.bas" in project "/p" gives
// rel_key "src/mod" and base_key "mod". Without a path only base_key can be set, from the title,
// and a path outside the project leaves rel_key empty.
void SUBHISTPREFERREDKEYS(const std::string& target_path, const std::string& target_title,
                          const std::string& project_dir, std::string& rel_key, std::string& base_key) {
    rel_key.clear();
    base_key.clear();
    if (target_path.empty()) {
        if (!target_title.empty())
            base_key = FNPLGLOWER(FNPLGSANITIZENAME(FNPLGEXTRACTBASENAME(FNPLGEXTRACTFILENAME(target_title))));
        return;
    }
    base_key = FNPLGLOWER(FNPLGSANITIZENAME(FNPLGEXTRACTBASENAME(FNPLGEXTRACTFILENAME(target_path))));
    std::string rest = FNPLGPATHBELOW(target_path, FNPLGTONATIVEPATH(FNPLGTRIMSPACES(project_dir)));
    if (rest.empty()) return;
    size_t slash = rest.rfind('/'), dot = rest.rfind('.');
    size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    // The dot must come after the first character of the file name. So "src.v2/readme" keeps its
    // folder's dot, and "src/.cfg" is not cut down to nothing.
    if (dot != std::string::npos && dot > name_start) rest = rest.substr(0, dot);
    for (char& c : rest)
        if (c == '\\') c = '/';
    rel_key = FNPLGLOWER(rest);
}

// The kept key wins, then the project-relative key, then the first group with the same base name,
// then entry 0. For groups "a/Mod" and "b/Mod", rel_key "b/mod" gives 1, while base_key "mod"
// alone gives 0. An empty list gives -1.
int64_t FNHISTCHOOSEGROUP(const std::vector<TBACKUPGROUPENTRY>& groups, const std::string& keep_key,
                          const std::string& rel_key, const std::string& base_key) {
    if (groups.empty()) return -1;
    int64_t keep = -1, rel = -1, base = -1;
    for (size_t i = 0; i < groups.size(); ++i) {
        std::string key = FNPLGLOWER(groups[i].KEY);
        if (!keep_key.empty() && key == FNPLGLOWER(keep_key)) keep = (int64_t)i;
        if (!rel_key.empty() && key == rel_key) rel = (int64_t)i;
        if (base < 0 && !base_key.empty() && FNPLGLOWER(groups[i].NAME) == base_key) base = (int64_t)i;
    }
    return keep >= 0 ? keep : rel >= 0 ? rel : base >= 0 ? base : 0;
}

// Expects two levels, a folder for each project and the snapshots inside it. All files of each
// snapshot are counted, so the cost grows with the size of the backups.
std::vector<TBACKUPSNAPENTRY> FNHISTLISTSNAPSHOTS(const std::string& root) {
    std::vector<TBACKUPSNAPENTRY> out;
    for (const TENTRY& p : entries(FNPLGJOINPATH(root, "projects"))) {
        if (!p.st.ISDIR) continue;
        for (const TENTRY& s : entries(p.full))
            if (s.st.ISDIR)
                out.push_back({s.name, s.full, p.name, FNPLGFORMATBACKUPTIMESTAMP(s.name),
                               FNPLGCOUNTFILESRECURSIVE(s.full)});
    }
    // Sorted by time text and not by name, because names start with the project and would group by
    // it. Equal times keep the order in which they were found.
    std::stable_sort(out.begin(), out.end(),
                     [](const TBACKUPSNAPENTRY& a, const TBACKUPSNAPENTRY& b) { return a.TIMETEXT > b.TIMETEXT; });
    return out;
}

std::vector<TBACKUPSNAPFILEENTRY> FNHISTLISTSNAPFILES(const std::string& snapshot_dir) {
    std::vector<TBACKUPSNAPFILEENTRY> out;
    TVISITED visited;
    TPLGFILESTATUS st;
    if (FNPLGFILESTATUS(snapshot_dir, true, st)) first_visit(visited, st);
    collect_snap_files(out, snapshot_dir, "", visited);
    std::stable_sort(out.begin(), out.end(), [](const TBACKUPSNAPFILEENTRY& a, const TBACKUPSNAPFILEENTRY& b) {
        return FNPLGLOWER(a.RELPATH) < FNPLGLOWER(b.RELPATH);
    });
    return out;
}

// Finds where a snapshot file belongs and which tab holds it. It returns false when there is
// neither a project folder nor a tab with the same file name.
bool FNHISTRESOLVETARGET(const std::string& rel_path, const std::string& project_dir,
                         const std::vector<std::string>& tab_paths, std::string& target, int32_t& tab) {
    target.clear();
    tab = -1;
    std::string rel = FNPLGTONATIVEPATH(FNPLGTRIMSPACES(rel_path));
    std::string dir = FNPLGTONATIVEPATH(FNPLGTRIMSPACES(project_dir));
    if (!dir.empty()) target = FNPLGJOINPATH(dir, rel);
    std::string rel_name = FNPLGLOWER(FNPLGEXTRACTFILENAME(rel));
    for (size_t i = 0; i < tab_paths.size(); ++i) {
        std::string p = FNPLGTONATIVEPATH(FNPLGTRIMSPACES(tab_paths[i]));
        if (p.empty()) continue;
        // A full path match ends the search and overrides an earlier match by name. For
        // "/p/src/a.bas" and the tabs "/x/a.bas" and "/p/src/a.bas", tab is first 0 and then 1.
        if (!target.empty() && FNPLGSAMEPATH(p, target)) {
            tab = (int32_t)i;
            break;
        }
        if (tab < 0 && FNPLGLOWER(FNPLGEXTRACTFILENAME(p)) == rel_name) {
            tab = (int32_t)i;
            // Without a project folder, the first tab with the same file name supplies the target
            // path.
            if (target.empty()) target = p;
        }
    }
    return !target.empty() || tab >= 0;
}
