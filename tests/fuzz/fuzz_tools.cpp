// tools.ini texts and a tool's command and argument texts are outside input: any bytes must read,
// write back the same tools and split without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "project/external_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    static TEXTERNALTOOL tools[EXTTOOL_CAPACITY], again[EXTTOOL_CAPACITY];
    intptr_t n = FNEXTTOOLSPARSEINI(text, tools);
    std::string written = FNEXTTOOLSSERIALIZEINI(tools, n);
    // Values are trimmed and single-line, so what was written reads back as the same file.
    if (FNEXTTOOLSSERIALIZEINI(again, FNEXTTOOLSPARSEINI(written, again)) != written) abort();
    TEXTMACROVALUES values;
    values.VALUE[EXTMACRO_FILEPATH] = text.substr(0, 16);
    std::vector<std::string> argv;
    size_t half = size / 2;
    FNEXTTOOLSBUILDARGV(text.substr(0, half), text.substr(half), values, argv);
    FNEXTTOOLSEXPANDWITHVALUES(text, values);
    return 0;
}
