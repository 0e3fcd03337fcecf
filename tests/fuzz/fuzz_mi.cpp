// Fuzzes the MI line assembler, the record dispatcher and the MI value helpers with GDB output.
#include <cstddef>
#include <cstdint>
#include <string>

#include "debugger/dbg_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // The first byte picks a key for the value lookup; the rest is GDB's output stream.
    static const char* keys[] = {"reason", "func", "line", "file", "fullname", "msg", "name", "number", "new", ""};
    const char* key = keys[size ? data[0] % (sizeof keys / sizeof *keys) : 0];
    std::string value = FNDBGEXTRACTMIVAL(text, key);
    if (value.size() > text.size()) __builtin_trap();
    FNDBGUNESCAPEMISTRING(value);
    FNDBGUNESCAPEMISTRING(text);
    FNDBGPARSEHEXU64(text);
    G_TDBG.RAWMILOG = size && (data[0] & 0x80);
    SUBDBGFEEDGDBOUTPUT(text.data(), text.size());
    SUBDBGFEEDGDBOUTPUT("\n", 1);
    return 0;
}
