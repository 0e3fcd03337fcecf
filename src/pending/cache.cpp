// Least versions of neighbouring functions until their modules provide them.
void SUBREBUILDSYMBOLSTREEVIEW() {}
#include <string>
std::string FNRESOLVEPROJECTPATH(const std::string& path);
#include "shell/zunvar.h"
std::string FNRESOLVEPROJECTPATH(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return G_TIDE.PROJDIR + "/" + path;
}
#include <string>
#include "shell/zunvar.h"
std::string FNRESOLVEPROJECTPATH(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return G_TIDE.PROJDIR + "/" + path;
}
