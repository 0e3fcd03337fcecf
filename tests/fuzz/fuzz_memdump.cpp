// Fuzzes the memory reply's groups, the dump's text in its five encodings and the Follow Address
// reading of a selection.
#include <cstddef>
#include <cstdint>
#include <string>

#include "debugger/dbg_core.h"
#include "debugger/dbg_lowlevel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // The first byte picks the block size; the rest follows "memory=[" in GDB's answer.
    G_TDBG.MEMSIZEINDEX = size ? data[0] % 7 : 2;
    G_TDBG.SYSISUTF8 = false;
    G_TDBG.SYSCHARSET = "WINDOWS-1252";
    G_TDBG.MEMSHOWN = false;
    SUBDBGONMEMORYREAD("9906^done,memory=[" + text);
    if (G_TDBG.MEMSHOWN)
        for (int encoding = 0; encoding < 5; ++encoding) FNDBGBUILDMEMORYDUMPTEXT(encoding);
    FNDBGMEMFOLLOWCANDIDATE(text);
    FNDBGMEMADDRCANDIDATE(text, size && (data[0] & 0x80), size ? data[0] % 8 : 0);
    return 0;
}
