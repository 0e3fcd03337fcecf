// Small folder helpers the backup plug-in's tests share.
#pragma once
#include <glib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"

// The entries of a folder, sorted; empty when it cannot be listed.
inline std::vector<std::string> HistNamesIn(const std::string& folder) {
    std::vector<std::string> out;
    if (GDir* d = g_dir_open(folder.c_str(), 0, nullptr)) {
        while (const char* n = g_dir_read_name(d)) out.push_back(n);
        g_dir_close(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Writes a file, making its folders first.
inline bool HistTouch(const std::string& path, const std::string& bytes = "x") {
    gchar* parent = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(parent, 0755);
    g_free(parent);
    return WriteFile(path, bytes);
}
