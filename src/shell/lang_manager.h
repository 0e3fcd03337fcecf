// Translated texts and language packages.
#pragma once
#include <string>

void SUBLANGSYSTEMINIT();
// The text of key in the active language, else the English default given at the call site.
std::string FNLANGSTR(const std::string& key, const std::string& english);
std::string FNLANGFMT1(const std::string& key, const std::string& english, const std::string& a1);
std::string FNLANGFMT2(const std::string& key, const std::string& english, const std::string& a1,
                       const std::string& a2);
std::string FNLANGFMT3(const std::string& key, const std::string& english, const std::string& a1,
                       const std::string& a2, const std::string& a3);
