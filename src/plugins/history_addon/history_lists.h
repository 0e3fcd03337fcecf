// What the history window lists below a backup root, and where a snapshot file belongs now.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TBACKUPGROUPENTRY {
    std::string KEY;  // folder below files/, parts joined with "/"
    std::string FOLDER;
    std::string NAME;
};

struct TBACKUPFILEENTRY {
    std::string FILENAME;
    std::string FULLPATH;
    std::string TIMETEXT;
    std::string SIZETEXT;
};

struct TBACKUPSNAPENTRY {
    std::string NAME;
    std::string FULLPATH;
    std::string PROJECT;
    std::string TIMETEXT;
    int32_t FILECOUNT{0};
};

struct TBACKUPSNAPFILEENTRY {
    std::string RELPATH;
    std::string FULLPATH;
    std::string SIZETEXT;
};

// Every folder below files/ that directly holds a file, in listing order, parents first.
std::vector<TBACKUPGROUPENTRY> FNHISTSCANFILEGROUPS(const std::string& files_dir);
// The versions in a group folder, newest first.
std::vector<TBACKUPFILEENTRY> FNHISTLISTVERSIONS(const std::string& folder);
// The lower-cased keys that pick the group of the target file: its path below the project
// folder without extension (rel_key), and its base name (base_key).
void SUBHISTPREFERREDKEYS(const std::string& target_path, const std::string& target_title,
                          const std::string& project_dir, std::string& rel_key, std::string& base_key);
// The group to select: the kept one, the target's own, the first of its name, else 0; -1 when none.
int64_t FNHISTCHOOSEGROUP(const std::vector<TBACKUPGROUPENTRY>& groups, const std::string& keep_key,
                          const std::string& rel_key, const std::string& base_key);
// Every snapshot of every project below root/projects, newest first.
std::vector<TBACKUPSNAPENTRY> FNHISTLISTSNAPSHOTS(const std::string& root);
// The files of one snapshot, by lower-cased relative path.
std::vector<TBACKUPSNAPFILEENTRY> FNHISTLISTSNAPFILES(const std::string& snapshot_dir);
// Where a snapshot file belongs: below the project folder, or the open tab of that file (an
// exact path wins over a tab found by name). tab_paths are the tabs' paths by global index.
bool FNHISTRESOLVETARGET(const std::string& rel_path, const std::string& project_dir,
                         const std::vector<std::string>& tab_paths, std::string& target, int32_t& tab);
