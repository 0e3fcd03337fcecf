// Project model, the .fbp format, path and file-system helpers.
#pragma once
#include <cstdint>
#include <string>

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

// Path and file-system helpers.
std::string FNNORMALIZESLASHES(const std::string& text);
std::string FNTONATIVEPATH(const std::string& path);
std::string FNUTF8TOOSPATH(const std::string& path);
std::string FNOSTOUTF8PATH(const std::string& path);
bool FNFSFILEEXISTS(const std::string& path);
bool FNFSREMOVEFILE(const std::string& path);
bool FNFSRENAME(const std::string& from, const std::string& to);
// Writes bytes to tmp_path (default: path + ".tmp"), checking every write, then renames it over path.
// On failure the old file is untouched and the temporary file removed.
bool FNFSWRITEFILEATOMIC(const std::string& path, const std::string& bytes, const std::string& tmp_path = "");
std::string FNEXTRACTDIR(const std::string& path);
std::string FNEXTRACTFILENAME(const std::string& path);
std::string FNEXTRACTFILEEXT(const std::string& path);
std::string FNMAKERELATIVEPATH(const std::string& path, const std::string& base);
std::string FNRESOLVEPROJECTPATH(const std::string& path);
// Path identity as the file system sees it (case-sensitive on Linux).
bool FNPATHSEQUAL(const std::string& a, const std::string& b);

// Global include and library folders.
bool FNIDEADDGLOBALINCLUDEDIR(const std::string& dir);
bool FNIDEADDGLOBALLIBDIR(const std::string& dir);
void SUBIDECLEARGLOBALINCLUDEDIRS();
void SUBIDECLEARGLOBALLIBDIRS();

// Project model.
bool FNPROJECTISVALIDFBPFILE(const std::string& path);
bool FNPROJECTSAVE(const std::string& path);
void SUBPROJECTCLEAR();
void SUBOPENPROJECTBYPATH(const std::string& path);
bool FNCLOSECURRENTPROJECTWITHPROMPT();

// Modification time for equality checks only; 0 for a missing file.
int64_t FNGETFILEDISKTIMESTAMP(const std::string& path);
