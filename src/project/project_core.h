// Project model, the .fbp format, path and file-system helpers.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct stat;

struct TPROJECTBUILDCONFIG {
    std::string NAME;
    std::string OUTPUTDIR;
    std::string OBJDIR;
    std::string COMPILERFLAGS;
    std::string LINKERFLAGS;
};

// Roles of a project item.
constexpr intptr_t PROJITEM_MODULE = 1;
constexpr intptr_t PROJITEM_INCLUDE = 2;
constexpr intptr_t PROJITEM_RESOURCE = 3;

struct TPROJECTITEM {
    std::string PATH;
    intptr_t ROLE{0};
};

// The first line of every project file.
inline constexpr const char* PROJECT_FILE_HEADER = "; Zunvar Project File v1";
// Object folder of incremental builds when no configuration names one.
inline constexpr const char* PROJECT_DEFAULT_OBJDIR = ".zunvar_obj";

// The fopen mode of a file read that no child inherits: "e" is glibc's letter, "N" the Windows run time's.
#ifdef _WIN32
inline constexpr const char* FOPEN_READ_NOINHERIT = "rbN";
#else
inline constexpr const char* FOPEN_READ_NOINHERIT = "rbe";
#endif

// Path and file-system helpers. Stateless except FNRESOLVEPROJECTPATH (reads PROJDIR).
std::string FNNORMALIZESLASHES(const std::string& text);
std::string FNTONATIVEPATH(const std::string& path);
std::string FNUTF8TOOSPATH(const std::string& path);
std::string FNOSTOUTF8PATH(const std::string& path);
bool FNFSFILEEXISTS(const std::string& path);
// A regular file whose first 2,048 bytes hold no zero byte, or that starts with a UTF-16 mark; an empty file counts.
bool FNFSLOOKSLIKETEXTFILE(const std::string& path);
bool FNFSDIREXISTS(const std::string& path);
bool FNFSMAKEDIRRECURSIVE(const std::string& path);
bool FNFSREMOVEFILE(const std::string& path);
bool FNFSREMOVEDIR(const std::string& path);
bool FNFSRENAME(const std::string& from, const std::string& to);
bool FNFSCHDIR(const std::string& path);
// Writes bytes to a temporary file beside the file (a unique ".<name>.zvtmp-<pid>-<random>", or tmp_path
// when given, e.g. "ide.ini.tmp"), checking every write, then renames it over the file and syncs the folder.
// A symbolic link stays one: its final target is replaced, from a temporary file in the target's folder.
// A replaced file keeps its permission bits; a new one gets 0666 less the umask.
// On failure the old file is untouched and the temporary file removed.
// With mode_of, the file gets the permission bits of that file instead (a backup as private as its original).
bool FNFSWRITEFILEATOMIC(const std::string& path, const std::string& bytes, const std::string& tmp_path = "",
                         const std::string& mode_of = "");
// FNFSWRITEFILEATOMIC with a Log line naming the file when the write fails.
bool FNFSWRITEFILEORLOG(const std::string& path, const std::string& bytes, const std::string& tmp_path = "");

// Building blocks of safe writes (native paths).
mode_t FNFSNEWFILEMODE();
// The file a chain of symbolic links finally names (it may not exist yet); the path itself otherwise.
std::string FNFSRESOLVELINKS(const std::string& native_path);
bool FNFSSYNCDIR(const std::string& dir);
bool FNFSREADWHOLEFILE(const std::string& native_path, std::string& out);
// A new, fully written and synced file beside target (".<name>.zvtmp-..." or, as_copy, ".<name>.zvcopy-...");
// its path, or "" on failure (nothing is left behind then).
std::string FNFSCREATETEMPBESIDE(const std::string& target, const std::string& bytes, mode_t mode,
                                 const struct stat* owner, bool as_copy);
// Renames tmp over target and syncs the folder; the temporary file is removed when the rename fails.
bool FNFSREPLACEWITHTEMP(const std::string& tmp, const std::string& target);
// Overwrites the file's bytes in place (same inode, owner, links) without truncating first.
bool FNFSWRITEINPLACE(const std::string& target, const std::string& bytes);
// Removes temporary files that killed writers left beside target; the number removed.
int FNFSREMOVESTALETEMPS(const std::string& native_target);
// Complete copies of new content that an interrupted in-place write left beside target. Copies equal to
// the file are removed; the others are returned and kept.
std::vector<std::string> FNFSINTERRUPTEDCOPIES(const std::string& native_target);
// Creates the file only when the name is free (O_EXCL); false when it exists or cannot be made.
bool FNFSCREATEEXCLUSIVE(const std::string& native_path);
// The program's own temporary folder for this run (mode 0700, made on first use); "" when it cannot be made.
std::string FNPRIVATETEMPDIR();
// Removes that folder when it is empty; a program still running from it keeps it.
void SUBREMOVEPRIVATETEMPDIR();
std::string FNEXTRACTDIR(const std::string& path);
std::string FNEXTRACTFILENAME(const std::string& path);
std::string FNEXTRACTFILEEXT(const std::string& path);
std::string FNMAKERELATIVEPATH(const std::string& base, const std::string& path);
std::string FNRESOLVEPROJECTPATH(const std::string& path);
intptr_t FNCLASSIFYFILEROLE(const std::string& path);
// Path identity as the file system sees it (case-sensitive on Linux): equal keys, equal paths.
std::string FNPATHIDENTITYKEY(const std::string& path);
bool FNPATHSEQUAL(const std::string& a, const std::string& b);

// Small text helpers shared by the project modules.
std::string FNTRIMCHARS(const std::string& text, const char* chars);
std::string FNTRIMBLANKS(const std::string& text);          // spaces only
std::string FNTRIMWHITE(const std::string& text);           // blanks, tabs, CR, LF
std::string FNASCIILOWER(const std::string& text);
std::string FNASCIIUPPER(const std::string& text);
bool FNASCIIEQUALNOCASE(const std::string& a, const std::string& b);
// FNASCIIEQUALNOCASE(FNTRIMBLANKS(text), want) without a copy: key dispatch compares every binding per key press.
bool FNTRIMMEDEQUALNOCASE(const std::string& text, const std::string& want);
bool FNPATHABSOLUTE(const std::string& slash_path);         // "/..." or "X:/..."

// Global include and library folders (usable before GTK starts). A folder as the lists keep it:
// trimmed, in "/" form, without trailing slashes except for "/" and a drive root such as "C:/".
std::string FNFOLDERLISTFORM(const std::string& dir);
bool FNIDEADDGLOBALINCLUDEDIR(const std::string& dir);
bool FNIDEADDGLOBALLIBDIR(const std::string& dir);
void SUBIDECLEARGLOBALINCLUDEDIRS();
void SUBIDECLEARGLOBALLIBDIRS();

// Project model.
void SUBPROJECTCLEAR();
bool FNPROJECTADDITEM(const std::string& path, intptr_t role);
intptr_t FNPROJECTGETITEMROLE(const std::string& stored_path);
bool FNPROJECTCHANGEITEMROLE(const std::string& stored_path, intptr_t role);
bool FNPROJECTREMOVEITEM(const std::string& stored_path);
// Gives the item its new stored path (its role stays); the main module follows it.
bool FNPROJECTRENAMEITEM(const std::string& stored_path, const std::string& new_path);
void SUBPROJECTCLEARINCLUDEDIRS();
void SUBPROJECTCLEARLIBDIRS();
bool FNPROJECTADDINCLUDEDIR(const std::string& dir);
bool FNPROJECTADDLIBDIR(const std::string& dir);
std::string FNBUILDINCLUDEDIRFLAGS(bool with_project);
std::string FNBUILDLIBDIRFLAGS(bool with_project);
void SUBPROJECTINITDEFAULTCONFIGS();
intptr_t FNPROJECTFINDCONFIGINDEX(const std::string& name);
std::string FNPROJECTGETACTIVEOUTPUTDIR();
std::string FNPROJECTGETACTIVEOBJDIR();
void SUBPROJECTCLEARSESSION();
void SUBPROJECTADDSESSIONTAB(const std::string& entry);

// The .fbp file and project creation.
bool FNPROJECTISVALIDFBPFILE(const std::string& path);
std::string FNPROJECTSERIALIZE();
bool FNPROJECTSAVE(const std::string& path);
bool FNPROJECTLOAD(const std::string& path);
// Fills the model from .fbp bytes (the project file path sets PROJFILE/PROJDIR/PROJNAME).
void SUBPROJECTPARSE(const std::string& fbp_path, const std::string& bytes);
bool FNPROJECTCREATEEMPTY(const std::string& fbp_path, const std::string& name);
bool FNPROJECTCREATEFROMFILES(const std::string& fbp_path, const std::string& name,
                              const std::vector<std::string>& files);
bool FNPROJECTCREATEFROMFOLDER(const std::string& fbp_path, const std::string& name, const std::string& folder,
                               bool recursive);
void SUBSCANFOLDERINTERNAL(const std::string& folder, bool recursive);

// Implemented by the project tree and dialogs (gui_project).
void SUBOPENPROJECTBYPATH(const std::string& path);
bool FNCLOSECURRENTPROJECTWITHPROMPT();

// Building, running and debug launch.
void SUBBUILDCURRENTFILE(bool run_after);
void SUBBUILDPROJECT(bool force_full_rebuild, bool run_after);
void SUBRUNCURRENTFILEBINARY();
void SUBRUNPROJECTBINARY();
void SUBQUICKRUNCURRENTFILE();
void SUBDEBUGCURRENTFILEORPROJECT();
void SUBDEBUGWITHOUTBUILD();
// Modification time for equality checks only; 0 for a missing file.
int64_t FNGETFILEDISKTIMESTAMP(const std::string& path);
