#pragma once
// Include search contexts shared by the indexing and the completion modules; private to code intelligence.
#include <string>
#include <vector>

#include "codeintel/fb_intellisense.h"
#include "codeintel/fb_parser.h"

#ifndef _WIN32
#include <sys/stat.h>
// The local time of a file's last change, in days from 1899-12-30.
double FNISSTATLOCALDAYS(const struct stat& st);
#endif

// A search context and the string arrays it points into.
struct TSEARCHCONTEXT {
    TFBPARSERPATHS paths;
    std::vector<std::string> proj_dirs, ide_dirs;
};

void SUBISMAKESEARCHCONTEXT(TSEARCHCONTEXT& c, const std::string& file_dir, const std::string& project_dir,
                            const TISSETTINGS& s, const std::string& inc1, const std::string& inc2);
// The include folders of a slot, detected first when the slot knows none.
void SUBISSLOTCOMPILERDIRS(intptr_t slot, const TISSETTINGS& settings, std::string& d1, std::string& d2);
// The compiler include folders the slot holds, as they are (under the lock).
void SUBISSLOTKNOWNDIRS(intptr_t slot, std::string& d1, std::string& d2);
