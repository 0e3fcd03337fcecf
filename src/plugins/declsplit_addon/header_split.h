// A FreeBASIC module's header: the line scan, the guard and layout, and the module without the
// extracted parts. Plain functions over texts, without the host or any widget.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum { HG_MODE_EXTRACT = 0, HG_MODE_GENERATE_ONLY = 1, HG_MODE_COPY_NAMES = 2 };

// Definitions and declarations the generator left where they stand, because moving them would
// change the program.
struct THGHELD {
    int32_t CONDITIONAL = 0;    // inside #if, #ifdef or #ifndef blocks
    int32_t ENCLOSED = 0;       // inside Namespace or Extern blocks
    int32_t BEFOREINCLUDE = 0;  // mode 0: a #define or #macro above an #include line
};

struct THGRESULT {
    std::string HEADERTEXT;
    std::string MODULETEXT;  // mode 0 only: the module without what went into the header
    std::string NAMES;       // the declared procedures, one a line
    int32_t NAMECOUNT = 0;
    THGHELD HELD;
};

// Token n (1-based) of a line cut at blanks, tabs, "(", ":" and "="; empty when there are fewer.
std::string FNHGGETTOKEN(const std::string& line, int n);
bool FNHGISWORDBOUNDARY(unsigned char c);
// The line's code before an apostrophe or a "rem" word outside strings, trimmed.
std::string FNHGSTRIPINLINECOMMENT(const std::string& line);
// The module's file name: after the last "/" of the path, else the untitled tab's title; "module.bas"
// when both are empty.
std::string FNHGMODULEFILENAME(const std::string& path, const std::string& title);
// The file name with its last extension replaced by ".bi".
std::string FNHGHEADERNAME(const std::string& file_name);
// Beside the module: its folder and the header name; empty for an untitled module.
std::string FNHGHEADERPATH(const std::string& module_path, const std::string& header_name);
std::string FNHGGUARD(const std::string& header_name);
// Runs the scan over text for mode and builds the header and, in mode 0, the new module text.
THGRESULT FNHGGENERATE(const std::string& text, const std::string& header_name, int mode);

// An open tab as the header search sees it.
struct THGTABINFO {
    std::string PATH;
    std::string TITLE;
};
// The tab that shows the header: the one at header_path, else an untitled tab titled header_name;
// the module's own tab is never taken. same_path is the file system's path identity. -1 when none.
int32_t FNHGFINDHEADERTAB(const std::vector<THGTABINFO>& tabs, int32_t module_tab, const std::string& header_path,
                          const std::string& header_name,
                          bool (*same_path)(const std::string&, const std::string&));
