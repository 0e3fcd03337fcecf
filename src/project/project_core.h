// Project model, the .fbp format, path and file-system helpers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

// Path and file-system helpers. Stateless except FNRESOLVEPROJECTPATH (reads PROJDIR).
std::string FNNORMALIZESLASHES(const std::string& text);
std::string FNTONATIVEPATH(const std::string& path);
std::string FNUTF8TOOSPATH(const std::string& path);
std::string FNOSTOUTF8PATH(const std::string& path);
bool FNFSFILEEXISTS(const std::string& path);
int64_t FNGETFILEDISKTIMESTAMP(const std::string& path);
bool FNFSDIREXISTS(const std::string& path);
bool FNFSMAKEDIRRECURSIVE(const std::string& path);
bool FNFSREMOVEFILE(const std::string& path);
bool FNFSREMOVEDIR(const std::string& path);
bool FNFSRENAME(const std::string& from, const std::string& to);
bool FNFSCHDIR(const std::string& path);
// Writes bytes to tmp_path (default: path + ".tmp"), checking every write, then renames it over path.
// On failure the old file is untouched and the temporary file removed.
bool FNFSWRITEFILEATOMIC(const std::string& path, const std::string& bytes, const std::string& tmp_path = "");
std::string FNEXTRACTDIR(const std::string& path);
std::string FNEXTRACTFILENAME(const std::string& path);
std::string FNEXTRACTFILEEXT(const std::string& path);
std::string FNMAKERELATIVEPATH(const std::string& base, const std::string& path);
std::string FNRESOLVEPROJECTPATH(const std::string& path);
intptr_t FNCLASSIFYFILEROLE(const std::string& path);
// Path identity as the file system sees it (case-sensitive on Linux).
bool FNPATHSEQUAL(const std::string& a, const std::string& b);

// Small text helpers shared by the project modules.
std::string FNTRIMCHARS(const std::string& text, const char* chars);
std::string FNTRIMBLANKS(const std::string& text);          // spaces only
std::string FNTRIMWHITE(const std::string& text);           // blanks, tabs, CR, LF
std::string FNASCIILOWER(const std::string& text);
bool FNPATHABSOLUTE(const std::string& slash_path);         // "/..." or "X:/..."

// Global include and library folders (usable before GTK starts).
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
