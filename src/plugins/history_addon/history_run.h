// Backup runs: the job gathered on the GUI thread, the worker's file work and the completion.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct TBACKUPJOBITEM {
    std::string KEY;
    std::string RELSUBDIR;
    std::string BASENAME;
    std::string EXT;
    std::string CONTENT;
    uint64_t HASH{0};
    bool INCLUDE{false};
    bool WRITTEN{false};
};

struct TBACKUPJOB {
    bool MANUAL{false};
    bool SKIPPROJECT{false};
    bool SKIPFILES{false};
    bool LOGBACKUPS{false};
    std::string TIMESTAMP;
    std::string ROOTDIR;
    int32_t MAXFILEVERSIONS{0};
    int32_t MAXPROJVERSIONS{0};
    std::vector<TBACKUPJOBITEM> ITEMS;
    bool HASPROJECT{false};
    std::string PROJECTDIR;
    std::string PROJECTNAME;
    int32_t FILESWRITTEN{0};
    int32_t FILESFAILED{0};
    bool PROJECTSAVED{false};
    bool PROJECTFAILED{false};
    int64_t STARTEDAT{0};         // when the plug-in started: older hidden copies are leftovers
    int32_t LEFTOVERSREMOVED{0};  // unfinished copies of killed runs removed by this one
};

struct TTABHASHENTRY {
    std::string KEY;
    uint64_t HASH{0};
};

extern std::atomic<bool> G_BBACKUPINPROGRESS;
// Nanoseconds since the epoch when Init ran.
extern int64_t G_IPLUGINSTARTTIME;
extern std::vector<TTABHASHENTRY> G_ATABHASHES;

uint64_t FNPLGFNV1A64(const std::string& bytes);
// Identity and group of one tab: KEY, RELSUBDIR, BASENAME and EXT from its path (or, untitled,
// its title and global index) and the project folder ("" without one).
void SUBBACKUPNAMEITEM(TBACKUPJOBITEM& item, const std::string& path, const std::string& title, int32_t tab_index,
                       const std::string& project_dir);
// The group folder of an item below a backup root.
std::string FNBACKUPGROUPFOLDER(const std::string& root, const TBACKUPJOBITEM& item);
// The worker's part of a run: versions, rotation and the snapshot. No host, no toolkit.
void SUBBACKUPRUNJOBFILES(TBACKUPJOB& job);
std::string FNBACKUPLEFTOVERSLINE(int32_t removed);
// The Log lines a finished run earns: what it wrote, or what it could not write.
std::vector<std::string> FNBACKUPCOMPLETIONLINES(const TBACKUPJOB& job);
// Takes the hashes of the versions a run wrote.
void SUBBACKUPRECORDHASHES(const TBACKUPJOB& job);
// Stores a text about to be replaced as a new version of the item's group; name gets the file name.
bool FNBACKUPSTOREREPLACEDTEXT(const std::string& root, const TBACKUPJOBITEM& item, const std::string& text,
                               int32_t max_versions, const std::vector<std::string>& protect, std::string* name);

// GUI thread, through the host.
std::string FNPLGRESOLVEACTIVEBACKUPROOTDIR();
// The open project's folder (native, no trailing separator), "" without a project.
std::string FNBACKUPPROJECTDIR();
std::string FNBACKUPFETCHTABPATH(int32_t tab);
std::string FNBACKUPFETCHTABTITLE(int32_t tab);
std::string FNBACKUPFETCHTABTEXT(int32_t tab);
void SUBRUNBACKUPCYCLE(bool manual, bool skip_project, bool skip_files, bool current_only);
void SUBAUTOBACKUPRESTARTTIMER();
// Shut-down: timer removed, worker joined, hash table freed.
void SUBBACKUPSTOPTIMER();
void SUBBACKUPJOINWORKER();
void SUBBACKUPFREEHASHES();
void SUBBACKUPLOG(const std::string& line);
