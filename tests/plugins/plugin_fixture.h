// Shared by the plug-in tests.
#pragma once
#include <unistd.h>

#include <cstdio>

#include "plugins/host/plugin_manager.h"

// Shut-down sends stdout to /dev/null; the test runner still needs it.
inline void ShutdownPluginsKeepingStdout() {
    fflush(stdout);
    int saved = dup(1);
    SUBPLUGINSSYSTEMSHUTDOWN();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
}
