// Language packages are outside input: any bytes must read without a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/lang_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string code = "x", name = "X";
    SUBLANGREADMETA(text, code, name);
    for (const auto& e : FNLANGPARSEENTRIES(text)) FNLANGREPLACETOKEN(e.VALUE, "%1", e.KEY);
    return 0;
}
