// Project files are outside input: any bytes must load as far as they are valid, keep the model's
// invariants, and write back a file that reads again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "project/project_core.h"
#include "shell/zunvar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    SUBPROJECTPARSE("/fuzz/p/demo.fbp", bytes);
    if (G_TIDE.PROJCONFIGCOUNT < 1 || G_TIDE.PROJCONFIGCOUNT > PROJECT_CONFIG_CAPACITY) __builtin_trap();
    if (G_TIDE.PROJITEMCOUNT != (intptr_t)G_TIDE.PROJITEMS.size()) __builtin_trap();
    for (const TPROJECTITEM& it : G_TIDE.PROJITEMS)
        if (it.ROLE < 1 || it.ROLE > 3 || it.PATH.empty()) __builtin_trap();
    // Writing what was read and reading it again gives the same model: write(read(write(x))) == write(x).
    std::string once = FNPROJECTSERIALIZE();
    SUBPROJECTPARSE("/fuzz/p/demo.fbp", once);
    if (FNPROJECTSERIALIZE() != once) __builtin_trap();
    SUBPROJECTCLEAR();
    return 0;
}
