// debugger.ini is outside input: any bytes must read, and once written (entries without a path leave gaps in
// the numbering the first time), writing what is read back gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "debugger/dbg_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    G_TDBG.RECENTCOUNT = 0;
    SUBDBGPARSEAPPCONFIGTEXT(text);
    std::string written = FNDBGCOMPOSEAPPCONFIGTEXT();
    for (int round = 0; round < 2; ++round) {
        G_TDBG.RECENTCOUNT = 0;
        SUBDBGPARSEAPPCONFIGTEXT(written);
        std::string again = FNDBGCOMPOSEAPPCONFIGTEXT();
        if (round == 1 && again != written) abort();
        written = again;
    }
    return 0;
}
