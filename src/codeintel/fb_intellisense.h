// Background symbol index and the header symbol cache; completion, call tips and navigation.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "codeintel/fb_parser.h"

struct TSYSCACHEFILE {
    std::string PATH;
    double MODTIME{0.0};
    int64_t NEXTINDEX{-1};
    std::vector<std::string> INCLUDES;
    int64_t INCLUDECOUNT{0};
};

struct TSYSCACHE {
    bool LOADED{false};
    bool DIRTY{false};
    std::string COMPILERINCDIR1;
    std::string COMPILERINCDIR2;
    TFBSYMBOLTABLE SYMBOLS;
    std::vector<TSYSCACHEFILE> FILES;
    int64_t FILECOUNT{0};
    int64_t FILECAPACITY{0};
    std::vector<int64_t> FILEBUCKETS;
    int64_t FILEBUCKETCOUNT{0};
};

// A set of lower-cased, slash-normalised paths with a fixed 256 buckets.
struct TVISITEDSET {
    std::vector<std::string> PATHS;
    int64_t COUNT{0};
    int64_t CAPACITY{0};
    std::vector<int64_t> NEXTINDEX;
    std::vector<int64_t> BUCKETS;
    int64_t BUCKETCOUNT{0};
};

// What a worker needs of the settings, copied on the GUI thread when the request is made.
struct TISSETTINGS {
    std::string COMPILERPATH;
    std::string COMPILERPATH1;
    std::string COMPILERPATH2;
    std::vector<std::string> INCLUDEDIRS;
    bool PROJLOADED{false};
    std::string PROJDIR;
    std::vector<std::string> PROJINCLUDEDIRS;
};
TISSETTINGS FNISCOPYSETTINGS();
intptr_t FNISACTIVESLOT();

// The code-intelligence lock. Functions that need it held take a THISHELD, which only a live
// THISLOCK hands out; the functions that lock by themselves take none.
class THISHELD {
    friend class THISLOCK;
    THISHELD() = default;
};
class THISLOCK {
public:
    THISLOCK();
    ~THISLOCK();
    THISLOCK(const THISLOCK&) = delete;
    THISLOCK& operator=(const THISLOCK&) = delete;
    const THISHELD& HELD() const { return held_; }

private:
    bool locked_{false};
    THISHELD held_;
};

extern std::mutex* G_HISMUTEX;
extern TSYSCACHE G_ASYSCACHES[2];
extern TVISITEDSET G_TVISIBLEHEADERSSET;
extern bool G_BVISIBLEHEADERSREADY;
extern TFBSYMBOLTABLE G_TPROJSYMTABLE;
extern TFBSYMBOLTABLE G_TACTIVEFILETABLE;
extern std::string G_SACTIVEFILEPATH;
extern std::atomic<int64_t> G_IPROJSCANGENERATION;
extern std::atomic<int64_t> G_IACTIVEPARSEGENERATION;

// Header cache: files, folders, slot records.
std::string FNISGETSYSCACHEFILEPATH(intptr_t slot);
void SUBISDETECTCOMPILERINCLUDEDIRS(intptr_t slot, const TISSETTINGS& settings, std::string& dir1, std::string& dir2);
std::string FNISGETGLOBALINCLUDESIGNATURE(const std::vector<std::string>& include_dirs);
double FNISGETFILEMODTIME(const std::string& path);
std::string FNISPATHKEY(const std::string& path);
void SUBSYSCACHECLEAR(const THISHELD&, TSYSCACHE& slot);
int64_t FNSYSCACHEFINDFILE(const THISHELD&, const TSYSCACHE& slot, const std::string& path);
int64_t FNSYSCACHETRACKFILE(const THISHELD&, TSYSCACHE& slot, const std::string& path, double time);
void SUBSYSCACHESETFILEINCLUDES(const THISHELD&, TSYSCACHE& slot, int64_t index, const std::string* names,
                                int64_t count);
// The cache file image of a slot, and the slot an image describes (false: format mismatch).
std::string FNSYSCACHEBUILDIMAGE(const THISHELD&, const TSYSCACHE& slot, const std::string& signature);
enum class ECACHEREAD { OK, MISMATCH, CHANGED };
ECACHEREAD FNSYSCACHEREADIMAGE(const std::string& image, const std::string& dir1, const std::string& signature,
                               TSYSCACHE& out);
void SUBSYSCACHELOADFROMDISK(intptr_t slot, const TISSETTINGS& settings);
void SUBSYSCACHESAVETODISK(intptr_t slot, const TISSETTINGS& settings);
gboolean FNIDLEISLOGMESSAGE(gpointer text);

// Sets and include walks.
bool FNVISITEDSETTESTANDADD(TVISITEDSET& set, const std::string& path);
bool FNVISITEDSETCONTAINS(const TVISITEDSET& set, const std::string& path);
void SUBVISITEDSETFREE(TVISITEDSET& set);
void SUBPARSEINCLUDERECURSIVE(intptr_t slot, const std::string& path, TFBSYMBOLTABLE* project_table,
                              bool project_table_shared, const std::string& project_dir, intptr_t depth,
                              TVISITEDSET& visited, const TISSETTINGS& settings,
                              const std::atomic<int64_t>* generation, int64_t expected);
void SUBISEXPANDCACHEDHEADERTREE(const THISHELD&, intptr_t slot, const std::string& path, TVISITEDSET& set,
                                 intptr_t depth, const TISSETTINGS& settings);
void SUBISMERGEPROJECTHEADERSINTOSET(const THISHELD&, intptr_t slot, TVISITEDSET& set, const TISSETTINGS& settings);
bool FNISSYSHEADERVISIBLEINCONTEXT(const THISHELD&, const std::string& path);

// Background indexing (GUI thread entry points).
void SUBINTELLISENSEINIT();
void SUBINTELLISENSESHUTDOWN();
void SUBINTELLISENSEREBUILDPROJECTASYNC();
void SUBINTELLISENSECLEARPROJECTINDEX();
void SUBINTELLISENSEUPDATESINGLEFILE(const std::string& path);
void SUBINTELLISENSESCHEDULEACTIVEBUFFERPARSE(GtkWidget* editor);
void SUBINTELLISENSESYNCACTIVETABNOW();
void SUBPARSESCIWIDGETBUFFERNOW(GtkWidget* editor);
void SUBINTELLISENSEONCOMPILERCHANGED();
void SUBINTELLISENSEONGLOBALINCLUDEDIRSCHANGED();
void SUBINTELLISENSEREBUILDSYMBOLCACHE();
// Parses text as the active buffer on a worker; the GUI-free core of SUBPARSESCIWIDGETBUFFERNOW.
void SUBISREQUESTACTIVEPARSE(const std::string& path, const std::string& text);
// True while any indexing worker runs or waits; tests and shutdown poll it.
bool FNISWORKERSBUSY();
// Counts of files parsed by the include walks (cache hits are not parsed).
extern std::atomic<int64_t> G_IISHEADERSPARSED;

// Navigation and tips.
void SUBINTELLISENSEGOTODEFINITION();
void SUBINTELLISENSENAVIGATEBACK();
void SUBINTELLISENSESHOWSYMBOLTYPETIP();
void SUBINTELLISENSETRIGGERAUTOCOMPLETE();
void SUBINTELLISENSETRIGGERCALLTIP();

// Symbols panel.
void SUBINITSYMBOLSTREE(GtkWidget* tree, GtkWidget* filter_entry);
void CBONSYMBOLSSORTTOGGLED(GtkToggleButton* button, gpointer data);

#include <string>
#include <gtk/gtk.h>
void SUBINTELLISENSEDISMISSPOPUPS(GtkWidget* editor);
void SUBINTELLISENSESYNCACTIVETABNOW();
void SUBINTELLISENSEUPDATESINGLEFILE(const std::string& path);
