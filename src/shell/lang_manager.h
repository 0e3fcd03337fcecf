// Translated texts and language packages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One known language.
struct TLANGPACKAGE {
    std::string CODE;  // lower case
    std::string NAME;  // shown in the language list
    std::string PATH;  // the ".lng" file; empty for the built-in English
};

// One loaded text.
struct TLANGENTRY {
    std::string KEY;    // trimmed, upper case
    std::string VALUE;  // escapes decoded
};

constexpr int LANG_PACKAGE_CAPACITY = 32;
constexpr int LANG_ENTRY_CAPACITY = 1024;
extern TLANGPACKAGE G_ALANGPACKAGES[LANG_PACKAGE_CAPACITY];
extern intptr_t G_ILANGPACKAGECOUNT;

// lang_dir: the folder of ".lng" files; empty for the "lang" folder beside the program.
void SUBLANGSYSTEMINIT(const std::string& lang_dir = "");
void SUBLANGSCANPACKAGES(const std::string& lang_dir = "");
void SUBLANGLOADENTRIESFROMFILE(const std::string& path);
void SUBLANGSETACTIVEBYCODE(const std::string& code);
intptr_t FNLANGFINDINDEXBYCODE(const std::string& code);
intptr_t FNLANGGETCOUNT();
std::string FNLANGGETCODEBYINDEX(intptr_t index);
std::string FNLANGGETNAMEBYINDEX(intptr_t index);
// Number of texts of the active package (the table any thread sees now).
intptr_t FNLANGGETENTRYCOUNT();
// The translated texts of a package file's text, in file order, at most LANG_ENTRY_CAPACITY.
std::vector<TLANGENTRY> FNLANGPARSEENTRIES(const std::string& text);
// The package code and name that a file's "[meta]" section gives (unchanged when it gives none).
void SUBLANGREADMETA(const std::string& text, std::string& code, std::string& name);
// Decodes "\n", "\t" and "\\"; any other backslash stays.
std::string FNLANGUNESCAPE(const std::string& text);

// The text of key in the active language, else the English default given at the call site.
// Safe to call from any thread.
std::string FNLANGSTR(const std::string& key, const std::string& english);
std::string FNLANGFMT1(const std::string& key, const std::string& english, const std::string& a1);
std::string FNLANGFMT2(const std::string& key, const std::string& english, const std::string& a1,
                       const std::string& a2);
std::string FNLANGFMT3(const std::string& key, const std::string& english, const std::string& a1,
                       const std::string& a2, const std::string& a3);
std::string FNLANGREPLACETOKEN(const std::string& text, const std::string& token, const std::string& value);
