// Text files: encoding detection on reading, conversion back on writing.
// Stateless and widget-free: safe on any thread.
#pragma once
#include <cstdint>
#include <string>

// Why a save failed, for the caller's Log line.
enum class ESAVEFAILURE { NONE, UNKNOWN_ENCODING, UNREPRESENTABLE, INVALID_TEXT, WRITE };

// Detects the encoding of bytes (mark, zero bytes, UTF-8 validity, else the request) and returns UTF-8.
std::string FNCONVERTBYTESTOUTF8(const char* bytes, int64_t count, const std::string& requested,
                                 std::string& out_encoding, bool& out_bom);

// True when the file could be opened (also for an empty file).
bool FNLOADTEXTFILEUTF8(const std::string& path, const std::string& requested, std::string& out_text,
                        std::string& out_encoding, bool& out_bom);

// The bytes of text in the named encoding, with its mark when asked; false when the text cannot be
// represented exactly (unknown encoding, characters the encoding lacks, invalid UTF-8).
bool FNENCODEUTF8TEXT(const std::string& text, const std::string& encoding, bool write_bom,
                      std::string& out_bytes, ESAVEFAILURE* why = nullptr);

// Writes text in the named encoding. A file is never left half-written: the bytes go to a temporary file
// in the same folder that replaces the original (keeping its permission bits); a symbolic link or a file
// with several hard links is written in place with every write checked. False on any failure.
bool FNSAVETEXTFILEFROMUTF8(const std::string& path, const std::string& text, const std::string& encoding,
                            bool write_bom, ESAVEFAILURE* why = nullptr);

// Replaces every byte at which UTF-8 validation stops by "?".
std::string FNSANITIZEUTF8STRING(const std::string& text);

// The encoding name trimmed and upper-cased; "UTF-8" for an empty name.
std::string FNNORMALIZEENCODINGNAME(const std::string& name);
