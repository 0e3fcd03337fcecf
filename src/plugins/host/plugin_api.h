/* Zunvar plug-in interface, version 1. Shared by the host and every plug-in; plain C. */
#ifndef ZUNVAR_PLUGIN_API_H
#define ZUNVAR_PLUGIN_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(_WIN64)
/* 32-bit Windows has several calling conventions, so the one used across the boundary is spelled
   out. A plug-in built with another default still agrees with the host on who clears the stack. */
#define ZUNVAR_PLUGIN_CALL __cdecl
#else
#define ZUNVAR_PLUGIN_CALL
#endif

#if defined(_WIN32)
#define ZUNVAR_PLUGIN_EXPORT __declspec(dllexport)
#else
/* Default visibility keeps the symbol in the library's dynamic table even when the plug-in is
   built with hidden symbols, so a lookup by name can find it. */
#define ZUNVAR_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#define PLUGIN_API_VERSION 1
/* Three int32_t fields and five character arrays without padding: 12 + 64 + 128 + 32 + 128 + 512 =
   876. */
#define PLUGIN_INFO_SIZE 876

#define PLUGIN_MAX_PLUGINS 64
/* The host's table limits count the items of all plug-ins together. Once 128 menu items exist,
   ADDMENUITEM returns -1 to whichever plug-in asks next. */
#define PLUGIN_MAX_MENU_ITEMS 128
#define PLUGIN_MAX_UI_ITEMS 64
/* REGISTEREVENTHOOK returns nothing, so a plug-in gets no sign that a hook was turned away because
   the table was full. */
#define PLUGIN_MAX_HOOKS 256

/* Event ids are plain numbers, not bits to be combined, so each event needs its own registration.
   The values are compiled into plug-ins and must not be renumbered. */
#define PLUGIN_EVENT_FILE_OPENED 1
#define PLUGIN_EVENT_FILE_SAVING 2
#define PLUGIN_EVENT_FILE_SAVED 3
#define PLUGIN_EVENT_FILE_CLOSED 4
#define PLUGIN_EVENT_TAB_ACTIVATED 5
#define PLUGIN_EVENT_CHAR_ADDED 6
#define PLUGIN_EVENT_UPDATE_UI 7
#define PLUGIN_EVENT_PROJECT_OPENED 8
#define PLUGIN_EVENT_PROJECT_CLOSED 9
#define PLUGIN_EVENT_BUILD_STARTED 10
#define PLUGIN_EVENT_BUILD_FINISHED 11
#define PLUGIN_EVENT_DIFF_CLOSED 12

#define PLUGIN_MENU_TOOLS_PLUGINS 0
#define PLUGIN_MENU_TOOLS 1
#define PLUGIN_MENU_EDITOR_CONTEXT 2

/* Widgets cross the boundary as opaque pointers. */
typedef struct _GtkWidget GtkWidget;

/* Text travels in fixed arrays inside the record, so no string memory has to be freed across the
   boundary. */
typedef struct TPLUGININFO {
    int32_t CBSIZE;
    int32_t APIVERSION;
    int32_t FLAGS;
    /* The host builds shortcut keys and the configuration folder name from this text. A plug-in
       that changes its ID is therefore given other keys and another folder. */
    char ID[64];
    char NAME[128];
    char VERSION[32];
    char AUTHOR[128];
    char DESCRIPTION[512];
} TPLUGININFO;

/* A click on a toolbar button passes -1 as itemIndex, because a button has no place in the menu
   table. */
typedef void(ZUNVAR_PLUGIN_CALL* TPLUGINMENUCALLBACK)(void* userData, int32_t itemIndex);
typedef void(ZUNVAR_PLUGIN_CALL* TPLUGINEVENTCALLBACK)(int32_t eventId, void* eventData, int32_t eventParam,
                                                       void* userData);

/* Declares one function pointer member. ZV_SLOT(int32_t, GETTABCOUNT, void) becomes a pointer
   named GETTABCOUNT to a function that takes nothing and returns int32_t. */
#define ZV_SLOT(ret, name, ...) ret(ZUNVAR_PLUGIN_CALL* name)(__VA_ARGS__)

/* Plug-ins reach the slots by their compiled offsets, so the order is binary contract: inserting,
   removing or moving a slot makes existing plug-ins call the wrong function. */
typedef struct TPLUGINHOSTAPI {
    int32_t CBSIZE;
    int32_t APIVERSION;
    /* One more than the plug-in's index in the host's table, so 0 is never valid. The plug-in
       passes it back in each slot that takes a handle. */
    intptr_t PLUGINHANDLE;
    /* A negative tab means the active tab here and in the other slots that look a tab up, but
       SETACTIVETABINDEX refuses it. */
    ZV_SLOT(intptr_t, SENDSCINTILLA, int32_t tab, uint32_t message, uintptr_t wparam, intptr_t lparam);
    ZV_SLOT(int32_t, GETTABCOUNT, void);
    ZV_SLOT(int32_t, GETACTIVETABINDEX, void);
    ZV_SLOT(int32_t, SETACTIVETABINDEX, int32_t tab);
    ZV_SLOT(GtkWidget*, GETTABSCINTILLAWIDGET, int32_t tab);
    ZV_SLOT(int32_t, NEWTAB, const char* title, const char* text);
    ZV_SLOT(int32_t, OPENFILE, const char* path);
    ZV_SLOT(int32_t, SAVETAB, int32_t tab, int32_t saveAs);
    ZV_SLOT(void, SAVEALLTABS, int32_t projectOnly);
    ZV_SLOT(int32_t, CLOSETAB, int32_t tab);
    /* Text slots cut the copy to dstLen - 1 bytes plus a zero but return the full length. A
       plug-in can call with a null dst first, then allocate that length plus one. */
    ZV_SLOT(int32_t, GETTABFILEPATH, int32_t tab, char* dst, int32_t dstLen);
    ZV_SLOT(int32_t, GETTABTITLE, int32_t tab, char* dst, int32_t dstLen);
    ZV_SLOT(int32_t, ISTABMODIFIED, int32_t tab);
    ZV_SLOT(int32_t, GETTABENCODING, int32_t tab, char* dst, int32_t dstLen);
    ZV_SLOT(void, SETTABENCODING, int32_t tab, const char* encoding, int32_t bom);
    ZV_SLOT(int32_t, GETTABSYNTAXMODE, int32_t tab);
    ZV_SLOT(void, SETTABSYNTAXMODE, int32_t tab, int32_t mode);
    ZV_SLOT(int32_t, GETTEXT, int32_t tab, char* dst, int32_t dstLen);
    ZV_SLOT(void, SETTEXT, int32_t tab, const char* text);
    ZV_SLOT(int32_t, GETSELECTEDTEXT, int32_t tab, char* dst, int32_t dstLen);
    ZV_SLOT(void, REPLACESELECTION, int32_t tab, const char* text);
    ZV_SLOT(void, GETCURSORPOS, int32_t tab, int32_t* line, int32_t* column);
    ZV_SLOT(void, SETCURSORPOS, int32_t tab, int32_t line, int32_t column);
    ZV_SLOT(GtkWidget*, GETMAINWINDOW, void);
    ZV_SLOT(GtkWidget*, GETSIDEBARNOTEBOOK, void);
    ZV_SLOT(GtkWidget*, GETBOTTOMNOTEBOOK, void);
    ZV_SLOT(GtkWidget*, GETSTATUSBARBOX, void);
    ZV_SLOT(int32_t, ADDMENUITEM, intptr_t handle, int32_t location, const char* label, const char* defaultAccel,
            TPLUGINMENUCALLBACK callback, void* userData);
    ZV_SLOT(GtkWidget*, ADDTOOLBARBUTTON, intptr_t handle, const char* icon, const char* tooltip,
            TPLUGINMENUCALLBACK callback, void* userData);
    ZV_SLOT(int32_t, ADDSIDEBARTAB, intptr_t handle, GtkWidget* widget, const char* title);
    ZV_SLOT(int32_t, ADDBOTTOMTAB, intptr_t handle, GtkWidget* widget, const char* title);
    ZV_SLOT(void, REMOVEPLUGINWIDGET, intptr_t handle, GtkWidget* widget);
    ZV_SLOT(void, LOGMESSAGE, const char* text);
    ZV_SLOT(void, DEBUGLOGMESSAGE, const char* text);
    ZV_SLOT(void, CLEARBUILDDIAGNOSTICS, void);
    ZV_SLOT(void, ADDBUILDDIAGNOSTIC, int32_t severity, const char* fileLabel, int32_t line, const char* message,
            const char* path, int32_t clearFirst);
    ZV_SLOT(void, DIFFOPENFILES, const char* leftPath, const char* rightPath);
    ZV_SLOT(void, DIFFOPENFILEWITHTAB, const char* path, int32_t tab);
    ZV_SLOT(int32_t, ISPROJECTLOADED, void);
    ZV_SLOT(int32_t, GETPROJECTNAME, char* dst, int32_t dstLen);
    ZV_SLOT(int32_t, GETPROJECTDIR, char* dst, int32_t dstLen);
    ZV_SLOT(int32_t, GETPROJECTFBPPATH, char* dst, int32_t dstLen);
    ZV_SLOT(int32_t, GETPROJECTMAINFILE, char* dst, int32_t dstLen);
    ZV_SLOT(int32_t, GETPROJECTCOMPILERFLAGS, char* dst, int32_t dstLen);
    ZV_SLOT(int32_t, GETPROJECTITEMCOUNT, void);
    /* Returns 1 or 0 for success rather than a length, and kind may be null. */
    ZV_SLOT(int32_t, GETPROJECTITEMINFO, int32_t index, char* dst, int32_t dstLen, int32_t* kind);
    ZV_SLOT(int32_t, PROJECTADDITEM, const char* path, int32_t kind);
    ZV_SLOT(int32_t, PROJECTREMOVEITEM, const char* path);
    ZV_SLOT(int32_t, PROJECTSAVE, void);
    ZV_SLOT(void, BUILDPROJECT, int32_t rebuildAll, int32_t runAfter);
    ZV_SLOT(void, BUILDCURRENTFILE, int32_t runAfter);
    ZV_SLOT(void, RUNTARGET, void);
    ZV_SLOT(int32_t, GETCOMPILERPATH, char* dst, int32_t dstLen);
    ZV_SLOT(int32_t, EXPANDMACROS, const char* text, char* dst, int32_t dstLen);
    ZV_SLOT(void, REGISTEREVENTHOOK, intptr_t handle, int32_t eventId, TPLUGINEVENTCALLBACK callback, void* userData);
    /* A null callback removes each hook the plug-in holds for that event. */
    ZV_SLOT(void, UNREGISTEREVENTHOOK, intptr_t handle, int32_t eventId, TPLUGINEVENTCALLBACK callback);
    ZV_SLOT(int32_t, GETLANGUAGECODE, char* dst, int32_t dstLen);
    ZV_SLOT(int32_t, GETPLUGINLANGSTR, intptr_t handle, const char* key, const char* defaultText, char* dst,
            int32_t dstLen);
    ZV_SLOT(int32_t, GETPLUGINCONFIGDIR, intptr_t handle, char* dst, int32_t dstLen);
    ZV_SLOT(void, BEGINEXTERNALCHANGEMUTE, void);
    ZV_SLOT(void, ENDEXTERNALCHANGEMUTE, int32_t reload);
} TPLUGINHOSTAPI;

#undef ZV_SLOT

/* The four exports, looked up by these exact names. */
typedef int32_t(ZUNVAR_PLUGIN_CALL* TPLUGINGETINFOPROC)(TPLUGININFO* info);
typedef int32_t(ZUNVAR_PLUGIN_CALL* TPLUGININITPROC)(TPLUGINHOSTAPI* host);
typedef void(ZUNVAR_PLUGIN_CALL* TPLUGINSHUTDOWNPROC)(void);
typedef void(ZUNVAR_PLUGIN_CALL* TPLUGINCONFIGUREPROC)(void);

/* The lookup uses the plain name, so a plug-in written in C++ must give these functions C linkage,
   or name mangling hides them. */
#define PLUGIN_EXPORT_GETINFO "fnZunvarPluginGetInfo"
#define PLUGIN_EXPORT_INIT "fnZunvarPluginInit"
#define PLUGIN_EXPORT_SHUTDOWN "subZunvarPluginShutdown"
#define PLUGIN_EXPORT_CONFIGURE "subZunvarPluginConfigure"

/* The record layouts are part of the contract. */
#if defined(__cplusplus)
#define ZV_STATIC_ASSERT static_assert
#else
#define ZV_STATIC_ASSERT _Static_assert
#endif
ZV_STATIC_ASSERT(sizeof(TPLUGININFO) == PLUGIN_INFO_SIZE, "TPLUGININFO size");
ZV_STATIC_ASSERT(offsetof(TPLUGININFO, FLAGS) == 8, "FLAGS offset");
ZV_STATIC_ASSERT(offsetof(TPLUGININFO, ID) == 12, "ID offset");
/* Each offset is the previous one plus that array's size: 12 + 64 = 76, 76 + 128 = 204, 204 + 32 =
   236, 236 + 128 = 364. */
ZV_STATIC_ASSERT(offsetof(TPLUGININFO, NAME) == 76, "NAME offset");
ZV_STATIC_ASSERT(offsetof(TPLUGININFO, VERSION) == 204, "VERSION offset");
ZV_STATIC_ASSERT(offsetof(TPLUGININFO, AUTHOR) == 236, "AUTHOR offset");
ZV_STATIC_ASSERT(offsetof(TPLUGININFO, DESCRIPTION) == 364, "DESCRIPTION offset");
/* Slot 0 is PLUGINHANDLE, right after the two int32_t fields. In a 64-bit build slot 28 lies at 8
   + 28 * 8 = 232. */
#define ZV_SLOT_OFFSET(k) (2 * sizeof(int32_t) + sizeof(intptr_t) * (size_t)(k))
ZV_STATIC_ASSERT(sizeof(void*) == sizeof(intptr_t), "pointer-sized slots");
ZV_STATIC_ASSERT(offsetof(TPLUGINHOSTAPI, PLUGINHANDLE) == 8, "PLUGINHANDLE offset");
/* These anchors catch a slot added or removed ahead of them. Swapping two slots between anchors
   moves no anchor, so that order must be kept by hand. */
ZV_STATIC_ASSERT(offsetof(TPLUGINHOSTAPI, SENDSCINTILLA) == ZV_SLOT_OFFSET(1), "slot 1");
ZV_STATIC_ASSERT(offsetof(TPLUGINHOSTAPI, GETSTATUSBARBOX) == ZV_SLOT_OFFSET(27), "slot 27");
ZV_STATIC_ASSERT(offsetof(TPLUGINHOSTAPI, ADDMENUITEM) == ZV_SLOT_OFFSET(28), "slot 28");
ZV_STATIC_ASSERT(offsetof(TPLUGINHOSTAPI, LOGMESSAGE) == ZV_SLOT_OFFSET(33), "slot 33");
ZV_STATIC_ASSERT(offsetof(TPLUGINHOSTAPI, EXPANDMACROS) == ZV_SLOT_OFFSET(54), "slot 54");
ZV_STATIC_ASSERT(offsetof(TPLUGINHOSTAPI, ENDEXTERNALCHANGEMUTE) == ZV_SLOT_OFFSET(61), "slot 61");
ZV_STATIC_ASSERT(sizeof(TPLUGINHOSTAPI) == ZV_SLOT_OFFSET(62), "host table size");
#if INTPTR_MAX == INT64_MAX
/* 62 slots, the handle and 61 functions: 8 + 62 * 8 = 504, with the last one at 8 + 61 * 8 = 496. */
ZV_STATIC_ASSERT(sizeof(TPLUGINHOSTAPI) == 504, "host table is 504 bytes in 64-bit builds");
ZV_STATIC_ASSERT(offsetof(TPLUGINHOSTAPI, ENDEXTERNALCHANGEMUTE) == 496, "slot 61 at 496");
#else
/* With 4-byte pointers the same sums give 8 + 62 * 4 = 256 and 8 + 61 * 4 = 252. */
ZV_STATIC_ASSERT(sizeof(TPLUGINHOSTAPI) == 256, "host table is 256 bytes in 32-bit builds");
ZV_STATIC_ASSERT(offsetof(TPLUGINHOSTAPI, ENDEXTERNALCHANGEMUTE) == 252, "slot 61 at 252");
#endif

#ifdef __cplusplus
}
#endif

#endif
