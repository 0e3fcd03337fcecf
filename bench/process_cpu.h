// CPU time of another process, for the benchmarks that start the program and its peers.
#pragma once
#include <fstream>
#include <string>

#include <glib.h>

// Run time of every thread of the process so far, in ms (from the scheduler's statistics); -1 when gone.
inline double BenchProcessCpuMs(GPid pid) {
    double ns = 0;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    if (!d) return -1;
    while (const gchar* tid = g_dir_read_name(d)) {
        std::ifstream in(dir + "/" + tid + "/schedstat");
        double run = 0;
        if (in >> run) ns += run;
    }
    g_dir_close(d);
    return ns / 1e6;
}
