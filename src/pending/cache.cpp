// Least versions of neighbouring functions until their modules provide them.
#include <fstream>
#include <sstream>
#include <string>

#include "editor/encoding_utils.h"
#include "shell/zunvar.h"

// Makes project paths absolute and loads files whole: an empty path or one starting with "/" comes
// back unchanged, others are joined to the project folder.
std::string FNRESOLVEPROJECTPATH(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return G_TIDE.PROJDIR + "/" + path;
}

bool FNLOADTEXTFILEUTF8(const std::string& path, const std::string&, std::string& out_text, std::string& out_encoding,
                        bool& out_bom) {
    std::ifstream f(path, std::ios::binary);
    // A failed open returns before any of the three outputs is touched.
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out_text = ss.str();
    out_encoding = "UTF-8";
    out_bom = false;
    return true;
}
