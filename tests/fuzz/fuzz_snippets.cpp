// snippets.ini is outside input: any bytes must read without a fault, and what was read writes back
// to a text that reads as the same snippets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugins/clips_addon/clips_store.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    SUBSNIPPETSCLEARMEMORY();
    SUBSNIPPETSLOADINITEXT(text);
    std::string written = FNSNIPPETSINITEXT("\n");
    int32_t count = G_ISNIPPETCOUNT;
    SUBSNIPPETSCLEARMEMORY();
    SUBSNIPPETSLOADINITEXT(written);
    if (G_ISNIPPETCOUNT != count || FNSNIPPETSINITEXT("\n") != written) abort();
    FNBUILDSNIPPETINSERT(text, "\r\n", "\t", text);
    SUBSNIPPETSCLEARMEMORY();
    return 0;
}
