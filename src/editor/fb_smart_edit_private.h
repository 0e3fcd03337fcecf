// Helpers the smart editing modules share.
#pragma once
#include <gtk/gtk.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace smart_private {

inline bool is_word_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}
inline bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }
inline bool one_of(const std::string& w, std::initializer_list<const char*> words) {
    for (const char* k : words)
        if (w == k) return true;
    return false;
}
// Words that may stand before a procedure's or a block's head word.
inline bool is_modifier(const std::string& w) {
    return one_of(w, {"static", "virtual", "abstract", "override", "overload", "export"});
}
// "Function = x", "Property = x", "Operator = x": an assignment to the procedure's result, which opens
// no block; the head word is toks[h] of n tokens. "Operator = (a As T, b As T)" defines the operator.
bool is_result_assignment(const std::string* toks, intptr_t h, intptr_t n);
// "Extern" alone, or an "Extern" block naming its library: its strings are blanks by now.
// after is the lower-cased token that follows the head word at index head of n tokens.
inline bool is_extern_block_tail(intptr_t head, intptr_t n, const std::string& after) {
    return head == n - 1 || (head == n - 2 && after == "lib");
}
std::string lower(const std::string& s);
std::string trim_blanks(const std::string& s);
// The document of a tab editor, or of the active tab for the clone view, is in FreeBASIC mode; a
// widget without a document counts as FreeBASIC.
bool is_freebasic_editor(GtkWidget* editor);
// The byte before pos has one of the block-comment styles of the "freebasic" lexer.
bool block_comment_style_before(GtkWidget* editor, intptr_t pos);
intptr_t tab_width_or_default();

}  // namespace smart_private
