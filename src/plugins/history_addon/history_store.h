// The backup tree: names, stamps, size texts, the root folder, rotation and the file routines.
#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Set by the plug-in's shut-down; the long copy loops stop at their next look.
extern std::atomic<bool> G_BSHUTTINGDOWN;

// ASCII lower case; spaces trimmed from both ends.
std::string FNPLGLOWER(std::string text);
std::string FNPLGTRIMSPACES(const std::string& text);
std::string FNPLGSANITIZENAME(const std::string& name);
std::string FNPLGEXTRACTBASENAME(const std::string& name);
std::string FNPLGEXTRACTEXTWITHDOT(const std::string& name);
std::string FNPLGEXTRACTFILENAME(const std::string& path);
std::string FNPLGEXTRACTPARENTDIR(const std::string& path);
// "YYYY-MM-DD HH:MM:SS" from the rightmost stamp in a name, or the name itself.
std::string FNPLGFORMATBACKUPTIMESTAMP(const std::string& name);
std::string FNPLGFORMATFILESIZE(int64_t size);
// "YYYYMMDD_HHMMSS" of a local time; "00000000_000000" when it cannot be had.
std::string FNPLGMAKETIMESTAMP(time_t when);
std::string FNPLGREPLACETOKEN(const std::string& text, const std::string& token, const std::string& replacement);
std::string FNPLGLANGFMT2(const std::string& key, const std::string& default_text, const std::string& first,
                          const std::string& second);
std::string FNPLGOSTOUTF8PATH(const std::string& path);
std::string FNPLGUTF8TOOSPATH(const std::string& path);
// Text for display: valid UTF-8 unchanged, else converted from the locale's character set
// (fallback when that fails).
std::string FNPLGTEXTTOUTF8(const std::string& bytes, const std::string& fallback);

// $HOME/.Zunvar/backups.
std::string FNPLGGETDEFAULTGLOBALBACKUPDIR();
// The root for a location setting and what the IDE shows: 0 global, 1 the project's
// .zunvar_backup or an existing one up to two levels above the active file, 2 custom.
std::string FNPLGCHOOSEBACKUPROOT(int32_t location, const std::string& custom_dir, bool project_loaded,
                                  const std::string& project_dir, const std::string& active_path,
                                  const std::string& global_dir);

// The part of path below folder ("" when path does not lie below it).
std::string FNPLGPATHBELOW(const std::string& path, const std::string& folder);

// What the store reads of a file or folder, the same from either system's calls.
struct TPLGFILESTATUS {
    bool ISDIR{false};
    bool ISREG{false};
    bool ISLINK{false};  // only when the link itself was asked for
    int64_t SIZE{0};
    int64_t CHANGEDNS{0};         // last modification, nanoseconds since the epoch
    uint64_t DEVICE{0}, NODE{0};  // one pair per real file or folder
};
// follow: what a link leads to; otherwise a link itself. False when the path does not exist.
bool FNPLGFILESTATUS(const std::string& path, bool follow, TPLGFILESTATUS& status);
// The entries of a folder other than "." and ".."; false when it cannot be listed.
bool FNPLGLISTDIR(const std::string& dir, std::vector<std::string>& names);
// Folders one walk has entered, by identity, so a link cycle ends the descent.
using TPLGVISITEDDIRS = std::set<std::pair<uint64_t, uint64_t>>;
bool FNPLGFIRSTVISIT(TPLGVISITEDDIRS& visited, const TPLGFILESTATUS& status);

// Removes a file, or a link (a link to a folder as a link); false when it could not.
bool FNPLGREMOVEFILE(const std::string& path);

bool FNPLGISDIR(const std::string& path);
void SUBPLGENSUREDIRRECURSIVE(const std::string& dir);
void SUBPLGDELETEDIRRECURSIVE(const std::string& dir);
int32_t FNPLGCOUNTFILESRECURSIVE(const std::string& dir);
bool FNPLGREADTEXTFILERAW(const std::string& path, std::string& out);
int64_t FNPLGFILESIZE(const std::string& path);
// Copies every byte, checking each write and the close; false on any failure or shut-down.
bool FNPLGCOPYSINGLEFILEBINARY(const std::string& src, const std::string& dst);

// A regular file the diff view can show: at most 32 MiB and no NUL byte in its first 8 KiB.
bool FNPLGISCOMPARABLETEXTFILE(const std::string& path);

// Our own unfinished files and folders: hidden, never listed, counted or rotated.
bool FNPLGISTEMPNAME(const std::string& name);
// A version: written to a hidden temporary file in folder, checked, then given the first free
// name of stem + ext, stem + "_2" + ext, ...; never replaces a file. written_name gets the name.
bool FNPLGWRITEVERSIONFILE(const std::string& folder, const std::string& stem, const std::string& ext,
                           const std::string& content, std::string* written_name);
// A hidden temporary folder in parent for a snapshot being copied; "" when it cannot be made.
std::string FNPLGMAKETEMPDIR(const std::string& parent, const std::string& stem);
// Gives a finished temporary folder the first free name of stem, stem + "_2", ...
bool FNPLGPUBLISHDIR(const std::string& temp_dir, const std::string& parent, const std::string& stem,
                     std::string* final_name);

// Removes the hidden leftovers of copies and versions that a killed program never finished, in
// folder itself; the number removed. Only entries last changed before the time before (nanoseconds
// since the epoch: this plug-in's start) count, so this program's own copies in progress stay.
int32_t FNPLGREMOVELEFTOVERTEMPS(const std::string& folder, int64_t before);
// The same in every project's snapshot folder below root.
int32_t FNPLGREMOVELEFTOVERSNAPSHOTTEMPS(const std::string& root, int64_t before);

// A name made by this plug-in for prefix and suffix: prefix, a stamp, an optional "_n", suffix.
bool FNPLGISROTATIONCANDIDATE(const std::string& name, const std::string& prefix, const std::string& suffix);
// Deletes the oldest candidates beyond keep; names in protect are never deleted.
void SUBPLGROTATEENTRIES(const std::string& folder, const std::string& prefix, const std::string& suffix,
                         int32_t keep, bool folders, const std::vector<std::string>& protect = {});

// Skipped at every depth of a project copy.
bool FNPLGISFILTEREDPROJECTENTRY(const std::string& name);
// Copies the project tree without build output, VCS and backup folders; counter grows per file.
// With replace set each file is replaced atomically (a restore); false when a write failed or
// the copy stopped for shut-down (files that cannot be read are skipped).
bool FNPLGCOPYPROJECTTREEFILTERED(const std::string& src, const std::string& dst, int32_t& counter,
                                  bool replace = false);
