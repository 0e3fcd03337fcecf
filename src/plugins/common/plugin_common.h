// Routines compiled into every plug-in: texts through the host, paths, and settings.ini.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "plugins/host/plugin_api.h"

// The host table this plug-in was given by Init; null before Init and after Shutdown.
extern TPLUGINHOSTAPI* G_PHOST;

std::string FNPLGLANGSTR(const std::string& key, const std::string& default_text);
std::string FNPLGLANGFMT1(const std::string& key, const std::string& default_text, const std::string& argument);
std::string FNPLGTONATIVEPATH(const std::string& path);
std::string FNPLGJOINPATH(const std::string& first, const std::string& second);
// The plug-in's configuration folder from the host (created by it), empty without a host.
std::string FNPLGGETCONFIGDIR();
// <configuration folder>/settings.ini, or empty.
std::string FNAUTOBACKUPGETCONFIGINIPATH();
// A text of a host slot that takes only the copy-out buffer (project folder, name, ...); empty without.
std::string FNPLGFETCHHOSTTEXT(int32_t(ZUNVAR_PLUGIN_CALL* slot)(char*, int32_t));
// Comparison form of a path: trimmed, lower case, "/" separators.
std::string FNPLGNORMALIZESLASHESLOW(const std::string& path);

// settings.ini: the key=value pairs of a text, keys trimmed and lower case, values trimmed.
std::vector<std::pair<std::string, std::string>> FNPLGPARSESETTINGS(const std::string& text);
// The value's leading integer, 0 when it has none.
int64_t FNPLGLEADINGINT(const std::string& value);
// Off-form: off only for "0" or "false"; on-form: on only for "1" or "true" (any letter case).
bool FNPLGBOOLOFFFORM(const std::string& value);
bool FNPLGBOOLONFORM(const std::string& value);
// Fills the info record the host asks for; 0 for a null record or one too small.
int32_t FNPLGFILLINFO(TPLUGININFO* info, int32_t flags, const char* id, const char* name, const char* version,
                      const char* author, const char* description);
// Reads a whole file; false when it cannot be opened.
bool FNPLGREADFILE(const std::string& path, std::string& out);
// Replaces the file with text through a temporary file in the same folder (a link's target is
// replaced, keeping the link); the old file stays whole when any step fails.
bool FNPLGWRITEFILEATOMIC(const std::string& path, const std::string& text);
// Writes every byte to a descriptor, retrying short writes; false on any failure.
bool FNPLGWRITEALL(int fd, const std::string& text);

// Whether two paths name the same file: trimmed, "\" as "/", letter case as the file system has it
// (kept on Linux, folded on Windows).
bool FNPLGSAMEPATH(const std::string& a, const std::string& b);
// A tab's whole document by the copy-out rule (its bytes may hold anything), empty without a host.
std::string FNPLGGETTABTEXT(int32_t tab);
// A per-tab text (file path, title) fetched into a buffer of size bytes.
std::string FNPLGGETTABFIELD(int32_t (*slot)(int32_t, char*, int32_t), int32_t tab, size_t size);
// The tab's editor takes no edits (a debug session holds the buffers read-only).
bool FNPLGTABISREADONLY(int32_t tab);
