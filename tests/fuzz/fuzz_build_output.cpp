// Compiler output is outside input: any line must classify without a crash, and a diagnostic's file
// part and message must come from the line itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "project/callbacks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    TBUILDLINE row = FNCLASSIFYBUILDLINE(line);
    if (row.KIND < 1 || row.KIND > 4) __builtin_trap();
    if (row.MESSAGE.size() > line.size() || row.FILEPART.size() > line.size()) __builtin_trap();
    if (row.LINE < 0) __builtin_trap();
    return 0;
}
