// File contents are outside input: detection must never crash, and what it returns for a Unicode
// encoding must convert back without loss.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/encoding_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    std::string encoding;
    bool bom = false;
    std::string requested = size > 0 && (data[0] & 1) ? "ISO-8859-1" : "";
    std::string text = FNCONVERTBYTESTOUTF8(bytes, (int64_t)size, requested, encoding, bom);
    std::string repaired = FNSANITIZEUTF8STRING(text);
    std::string out;
    if (FNENCODEUTF8TEXT(repaired, "UTF-16LE", true, out)) {
        std::string enc2;
        bool bom2 = false;
        std::string back = FNCONVERTBYTESTOUTF8(out.data(), (int64_t)out.size(), "", enc2, bom2);
        if (back != repaired) abort();
    }
    return 0;
}
