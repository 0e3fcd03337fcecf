// Helpers the builder's own modules share.
#pragma once
#include <initializer_list>
#include <string>

namespace builder_private {
// Pieces joined with one blank each (an empty piece leaves two blanks), then trimmed.
std::string join_options(std::initializer_list<std::string> pieces);
// Whether the option (lower case, with its surrounding blanks) appears among the flags.
bool contains_nocase_padded(const std::string& flags, const char* option);
void show_build_output_page();
double seconds_now();
// Seconds since start, as "0.00".
std::string elapsed_text(double start);
// Compiles one saved source beside itself (with "-g" ensured for a debug build), writing the banners;
// exe and options receive the program's path and the options used. True on success.
// Marks a build as running for its lifetime (nested ones count once): build, run and debug
// commands are refused meanwhile and the toolbar's build buttons are insensitive.
struct TBUILDRUN {
    TBUILDRUN();
    ~TBUILDRUN();
    TBUILDRUN(const TBUILDRUN&) = delete;
    TBUILDRUN& operator=(const TBUILDRUN&) = delete;
};
bool compile_source_file(const std::string& source_path, const std::string& tab_name, bool debug_build,
                         std::string& exe, std::string& options);
}  // namespace builder_private
