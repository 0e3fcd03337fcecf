// Any bytes parse without a crash into a table whose indexes stay consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_lexer_common.h"
#include "codeintel/fb_parser.h"

// Before libFuzzer starts its own threads: FuzzLoadKeywords sets HOME.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzLoadKeywords();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string buf(reinterpret_cast<const char*>(data), size);
    TFBSYMBOLTABLE table;
    SUBFBSYMBOLTABLEINIT(&table);
    SUBFBPARSEBUFFER(buf.data(), (intptr_t)buf.size(), "/f/a.bas", &table);
    // A truncated copy into the same table, as an editor buffer cut mid-statement.
    SUBFBPARSEBUFFER(buf.data(), (intptr_t)buf.size() / 2, "/f/b.bas", &table);
    if (table.SYMBOLCOUNT != (intptr_t)table.SYMBOLS.size() || table.SYMBOLCOUNT > table.SYMBOLCAPACITY) std::abort();
    if (table.BUCKETCOUNT & (table.BUCKETCOUNT - 1)) std::abort();
    for (intptr_t i = 0; i < table.SYMBOLCOUNT; ++i) {
        const TFBSYMBOL& s = table.SYMBOLS[(size_t)i];
        if (s.KIND < FBSYM_SUB || s.KIND > FBSYM_DECLARE) std::abort();
        if (s.ENDLINE < s.STARTLINE) std::abort();
    }
    intptr_t first, last;
    SUBFBPARSERGETPREFIXRANGE(&table, "a", first, last);
    if (table.SYMBOLCOUNT > 0) {
        const TFBSYMBOL& s = table.SYMBOLS[0];
        FNFBPARSERRESOLVEEXPRTYPE(&table, s.NAME + "->x.y(1)", "", "/f/a.bas", s.STARTLINE);
        TFBSYMBOL out;
        FNFBPARSERFINDDEFINITION(&table, s.NAME, s.OWNER, out, s.STARTLINE, "/f/a.bas");
        FNFBPARSERFINDENCLOSINGSCOPE(&table, "/f/a.bas", s.STARTLINE);
    }
    SUBFBSYMBOLTABLEFREE(&table);
    return 0;
}
