// Smart editing of FreeBASIC source: a tolerant line scanner, indentation on Enter with block
// completion, Format Indentation and the matching block keyword highlight.
#pragma once
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

// One word of a line (or one other byte) with its byte columns; ENDCOL is just after its last byte.
struct TSMARTLINETOKSPAN {
    std::string TEXT;
    int64_t STARTCOL{0};
    int64_t ENDCOL{0};
};

// Capacities the callers give the token and span helpers; what does not fit is dropped.
constexpr intptr_t SMART_LINE_TOKENS = 64;
constexpr intptr_t SMART_LINE_SPANS = 64;
constexpr intptr_t SMART_CLOSER_SCAN_TOKENS = 32;
constexpr intptr_t SMART_LABEL_TOKENS = 4;
constexpr int SMART_BLOCK_INDICATOR = 9;

// Line analysis. Word characters are A-Z a-z 0-9 _ $; words compare lower-cased (ASCII only).
// A block-comment depth is 0 outside "/' ... '/", else the nesting depth; line readers take it in
// and hand it back for the next line.
std::string FNSMARTGETLINETEXT(GtkWidget* editor, intptr_t line);
std::string FNSMARTEXTRACTLEADINGINDENT(const std::string& text);
intptr_t FNSMARTCALCINDENTCOLS(const std::string& indent, intptr_t tab_width);
std::string FNSMARTGETSTEPINDENT();
std::string FNSMARTREPEATINDENT(const std::string& unit, intptr_t count);
// The code of a line: comments and "rem" removed, string contents blanked, trimmed.
std::string FNSMARTSTRIPLINEWITHBLOCKCOMMENT(const std::string& line, int64_t& depth);
void SUBSMARTTOKENIZELINE(const std::string& text, std::string* tokens, intptr_t capacity, intptr_t& count);
void SUBSMARTSCANLINETOKENSPANS(const std::string& line, int64_t& depth, TSMARTLINETOKSPAN* spans,
                                intptr_t capacity, intptr_t& count);
bool FNSMARTHASTRAILINGLINECONTINUATION(const std::string& code);
bool FNSMARTISINSIDEASMBLOCK(GtkWidget* editor, intptr_t line);
// The same test on a text: true when the line (from 0) lies inside "Asm" ... "End Asm".
bool FNSMARTISINSIDEASMBLOCKTEXT(const char* text, intptr_t length, intptr_t line);
// True when the code text opens a block with a closing statement; the outputs say how it is closed
// (lower-case words compared with later lines, and the text block completion inserts).
bool FNSMARTDETECTBLOCKOPENER(const std::string& code, bool& select_case, std::string& close_word1,
                              std::string& close_word2, std::string& close_text);
bool FNSMARTSHOULDADDSTEPINDENTAFTERLINE(const std::string& code);

// Indentation on Enter and block completion.
void SUBSMARTEDITONCHARADDED(GtkWidget* editor, int ch);
void SUBSMARTAPPLYAUTOINDENTONNEWLINE(GtkWidget* editor, intptr_t line, const std::string& above, bool step_allowed,
                                      bool step_suppressed, const std::string& above_code);
std::string FNSMARTFMTKEYWORD(const std::string& text);

// Format Indentation.
constexpr intptr_t SMART_SELECT_STACK = 32;
struct TSMARTFORMATSTATE {
    intptr_t LEVEL{0};
    intptr_t SELECTDEPTH{0};
    intptr_t SELECTSTACK[SMART_SELECT_STACK]{};
    intptr_t ASMDEPTH{0};
    int64_t COMMENTDEPTH{0};
    std::string PENDING;
    bool HASPENDING{false};
    intptr_t CONTLEVEL{0};
};
void SUBSMARTANALYZESINGLESTATEMENT(const std::string& statement, intptr_t& select_depth, intptr_t* select_stack,
                                    intptr_t& asm_depth, intptr_t cur, intptr_t& own, intptr_t& next,
                                    bool& other_directive);
// One line of a run: true when the line's indentation is to become new_indent.
bool FNSMARTFORMATLINE(TSMARTFORMATSTATE& state, const std::string& line, std::string& new_indent);
// A whole text re-indented from the given level; line ends are kept as they are.
std::string FNSMARTFORMATINDENTATIONTEXT(const std::string& text, intptr_t start_level);
void SUBSMARTEDITFORMATINDENTATION();

// Matching block keyword highlight (indicator 9). Kinds: 0 none, 1 opener, 2 middle, 3 closer.
void SUBSMARTCLASSIFYBLOCKSTATEMENT(const TSMARTLINETOKSPAN* spans, intptr_t first, intptr_t last, bool then_optional,
                                    intptr_t& kind, std::string& family, int64_t& start_col, int64_t& end_col);
void SUBSMARTHIGHLIGHTKEYWORDRANGE(GtkWidget* editor, intptr_t start, intptr_t end);
void SUBSMARTEDITUPDATEBLOCKHIGHLIGHT(GtkWidget* editor);
