// Snippet store: the array in file order, snippets.ini text both ways, and the insertion text.
// Plain functions without GTK or the host, so the tests compile them directly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TSNIPPETITEM {
    std::string CATEGORY;  // trimmed; may be empty
    std::string TITLE;     // trimmed; never empty for a stored snippet
    std::string CODE;      // as entered, any line ends
};

extern TSNIPPETITEM* G_PSNIPPETS;
extern int32_t G_ISNIPPETCOUNT;
extern int32_t G_ISNIPPETCAPACITY;

// Appends a snippet (category and title trimmed); its index, -1 when the array cannot grow.
int32_t FNSNIPPETSADDINTERNAL(const std::string& category, const std::string& title, const std::string& code);
void SUBSNIPPETSCLEARMEMORY();
// Removes one snippet; the later ones move down by one.
void SUBSNIPPETSREMOVEAT(int32_t index);

// Blanks and tabs off both ends.
std::string FNSNIPPETTRIM(const std::string& s);
std::string FNSNIPPETLOWER(std::string s);

std::string FNESCAPEINITEXT(const std::string& text);
std::string FNUNESCAPEINITEXT(const std::string& text);
// The whole snippets.ini for the store, each line ended by eol.
std::string FNSNIPPETSINITEXT(const std::string& eol);
// Appends the snippets a snippets.ini text holds, in file order; sections without a title are dropped.
void SUBSNIPPETSLOADINITEXT(const std::string& text);

// Every occurrence of token replaced, left to right, never inside an inserted replacement.
std::string FNREPLACETOKENALL(const std::string& text, const std::string& token, const std::string& replacement);

// The text a snippet inserts: line ends as the document's (eol) followed by the caret line's
// indentation, "$SELECTION$" replaced by selection, every "$CURSOR$" removed. cursor is the byte
// offset of the first "$CURSOR$" in the text, -1 without one.
struct TSNIPPETINSERT {
    std::string TEXT;
    int64_t CURSOR = -1;
};
TSNIPPETINSERT FNBUILDSNIPPETINSERT(const std::string& code, const std::string& eol, const std::string& indent,
                                    const std::string& selection);

// The manager's list filter: categoryLow empty for all categories; searchLow matched inside the
// lower-cased category, title and code.
bool FNSNIPPETPASSESFILTER(const TSNIPPETITEM& item, const std::string& categoryLow, const std::string& searchLow);
// The distinct non-empty categories (the first form of each, ignoring letter case), sorted ignoring case.
std::vector<std::string> FNSNIPPETCATEGORIES();
