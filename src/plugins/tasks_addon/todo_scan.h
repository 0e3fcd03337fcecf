// Task comments in FreeBASIC source: the byte scanner, the marker matcher and the marker list.
// Plain functions over bytes, without the host or any widget.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TTODOITEM {
    std::string KIND;       // the matched marker, upper case
    std::string FILELABEL;  // what the File column shows
    std::string FILEPATH;   // full path, empty for an untitled tab
    int32_t TABINDEX = -1;  // the tab the text came from, -1 when read from disk
    int32_t LINE = 0;       // 1-based
    std::string TEXT;       // the comment after the marker, trimmed
};

// The marker list when the user has none.
inline constexpr const char* kTodoDefaultMarkers = "TODO, FIXME";

// What a scan matches against and where its tasks go.
struct TTODOSCAN {
    std::vector<std::string> MARKERS;
    bool CASESENSITIVE = false;
    std::vector<TTODOITEM> ITEMS;
};

// The marker list of a comma-separated text; "TODO", "FIXME" when nothing usable remains.
std::vector<std::string> FNTODOPARSEMARKERS(const std::string& csv);
// Matches one comment's text; on a match sets kind (upper case) and the task text.
bool FNTODOMATCHCOMMENT(const std::string& comment, const std::vector<std::string>& markers, bool case_sensitive,
                        std::string& kind, std::string& task);
// Appends at most one task for one comment text.
void SUBTODOMATCHCOMMENTLINE(TTODOSCAN& scan, const std::string& comment, const std::string& label,
                             const std::string& path, int32_t tab_index, int32_t line);
// Appends a task for every matching comment line of text.
void SUBTODOSCANSOURCETEXT(TTODOSCAN& scan, const std::string& text, const std::string& label,
                           const std::string& path, int32_t tab_index);
// The File column text of an open tab: the name after the last "/", or the untitled tab's title
// without one trailing "*".
std::string FNTODOTABLABEL(const std::string& path, const std::string& title);
// A project item path that needs no project folder in front.
bool FNTODOISABSOLUTEPATH(const std::string& path);
// The one line Copy puts on the clipboard; parts without text are left out.
std::string FNTODOROWTEXT(const std::string& label, const std::string& line, const std::string& kind,
                          const std::string& task);
// Raw bytes as valid UTF-8, every bad byte replaced, for the widgets.
std::string FNTODOVALIDUTF8(const std::string& bytes);
