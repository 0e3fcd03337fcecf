/* A plug-in for tests: records what the host gives it and what it is called with. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plugins/host/plugin_api.h"

#ifndef PROBE_API_VERSION
/* This macro and the two below can be set when compiling, so one source yields builds with another
   API version, id or init result. PROBE_NO_INIT drops the init export and its event hook
   altogether. */
#define PROBE_API_VERSION 1
#endif
#ifndef PROBE_ID
#define PROBE_ID "org.zunvar.tests.probe"
#endif
#ifndef PROBE_INIT_RESULT
#define PROBE_INIT_RESULT 1
#endif

static TPLUGINHOSTAPI* G_PHOST = NULL;

/* Exported so that whoever loads the library can read them by symbol name. Nothing here resets
   them, so they add up while the library stays loaded. */
ZUNVAR_PLUGIN_EXPORT int32_t probe_init_count = 0;
ZUNVAR_PLUGIN_EXPORT int32_t probe_shutdown_count = 0;
ZUNVAR_PLUGIN_EXPORT int32_t probe_event_count = 0;
ZUNVAR_PLUGIN_EXPORT int32_t probe_last_event = 0;
ZUNVAR_PLUGIN_EXPORT int32_t probe_host_cbsize = 0;
ZUNVAR_PLUGIN_EXPORT intptr_t probe_host_handle = 0;

/* Appends one line to the file named by PROBE_LOG, when set. */
static void probe_record(const char* what) {
    /* Opening in append mode and closing after each line lets several probe builds share one log. */
    const char* path = getenv("PROBE_LOG");
    if (!path || !*path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%s %s\n", PROBE_ID, what);
    fclose(f);
}

#ifndef PROBE_NO_INIT
static void ZUNVAR_PLUGIN_CALL probe_on_event(int32_t id, void* data, int32_t param, void* user) {
    (void)data;
    (void)param;
    (void)user;
    probe_event_count++;
    probe_last_event = id;
    probe_record("event");
}
#endif

static void copy_field(char* dst, size_t size, const char* text) {
    /* strncpy writes no terminator when the text fills the room, hence the zero in the last byte.
       The size must be at least 1, or size - 1 wraps. */
    strncpy(dst, text, size - 1);
    dst[size - 1] = 0;
}

ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginGetInfo(TPLUGININFO* info) {
    /* The size is checked before the first write, since a shorter struct would be overrun. */
    if (!info || info->CBSIZE < PLUGIN_INFO_SIZE) return 0;
    info->APIVERSION = PROBE_API_VERSION;
    info->FLAGS = 0;
    copy_field(info->ID, sizeof info->ID, PROBE_ID);
    copy_field(info->NAME, sizeof info->NAME, "  Probe  ");
    copy_field(info->VERSION, sizeof info->VERSION, "");
    copy_field(info->AUTHOR, sizeof info->AUTHOR, "Zunvar Team");
    copy_field(info->DESCRIPTION, sizeof info->DESCRIPTION, "Records what it is given.");
    probe_record("getinfo");
    return 1;
}

#ifndef PROBE_NO_INIT
ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginInit(TPLUGINHOSTAPI* host) {
    char buf[512];
    /* A refused host returns before the counters change, so they count accepted calls only. */
    if (!host || host->APIVERSION != PLUGIN_API_VERSION) return 0;
    G_PHOST = host;
    probe_init_count++;
    probe_host_cbsize = host->CBSIZE;
    probe_host_handle = host->PLUGINHANDLE;
    probe_record("init");
    host->REGISTEREVENTHOOK(host->PLUGINHANDLE, PLUGIN_EVENT_FILE_SAVED, probe_on_event, NULL);
    host->GETPLUGINLANGSTR(host->PLUGINHANDLE, "greeting", "Hello", buf, (int32_t)sizeof buf);
    {
        char line[600];
        snprintf(line, sizeof line, "[Probe] %s", buf);
        host->LOGMESSAGE(line);
    }
    /* Returned last, so a build with result 0 has already counted the call, registered its hook
       and logged its line. */
    return PROBE_INIT_RESULT;
}
#endif

ZUNVAR_PLUGIN_EXPORT void ZUNVAR_PLUGIN_CALL subZunvarPluginShutdown(void) {
    probe_shutdown_count++;
    probe_record("shutdown");
    G_PHOST = NULL;
}
