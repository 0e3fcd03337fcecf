// The FreeBASIC comment stripper; pure text work.
#pragma once
#include <string>

// Mode 0 keeps every line; mode 1 also drops lines that held only comment text.
std::string FNSTRIPFBCOMMENTS(const std::string& text, int mode);
