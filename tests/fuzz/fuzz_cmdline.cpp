// Command-line arguments are outside input: any bytes must give a path or nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/zunvar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string arg(reinterpret_cast<const char*>(data), size);
    FNCOMMANDLINEARGTOPATH(arg, "/w");
    return 0;
}
