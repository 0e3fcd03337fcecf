// Text files: encoding detection on reading, conversion back on writing.
#pragma once
#include <string>

// True when the file could be opened (also for an empty file).
bool FNLOADTEXTFILEUTF8(const std::string& path, const std::string& requested, std::string& out_text,
                        std::string& out_encoding, bool& out_bom);
