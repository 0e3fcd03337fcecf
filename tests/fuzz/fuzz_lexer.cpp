// Any bytes lex into a well-formed stream, and keyword re-casing changes only ASCII letter case.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_lexer_common.h"

namespace {

// Each input is lexed twice into one reused stream, first with join 0 and then with join 1, and
// CheckStream tests both results before the keyword re-casing runs on a separate copy. The keyword
// dictionary is loaded once beforehand. CheckStream aborts unless the one EOF token comes last,
// spans stay inside the buffer, lines never go back and KWGROUP is non-negative exactly on
// keywords.
void CheckStream(const TFBTOKENSTREAM& s, intptr_t len) {
    if (s.COUNT < 1 || s.TOKENS[s.COUNT - 1].KIND != FBTOK_EOF) std::abort();
    intptr_t line = 1;
    for (intptr_t i = 0; i < s.COUNT; ++i) {
        const TFBTOKEN& t = s.TOKENS[i];
        if (t.KIND == FBTOK_EOF && i != s.COUNT - 1) std::abort();
        if (t.START < 0 || t.LENGTH < 0 || t.START + t.LENGTH > (len > 0 ? len : 0)) std::abort();
        if (t.LINE < line) std::abort();
        line = t.LINE;
        if ((t.KIND == FBTOK_KEYWORD) != (t.KWGROUP >= 0)) std::abort();
    }
}

}  // namespace

// Before libFuzzer starts its own threads: FuzzLoadKeywords sets HOME.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzLoadKeywords();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string buf(reinterpret_cast<const char*>(data), size);
    TFBTOKENSTREAM s;
    SUBFBTOKENSTREAMINIT(&s);
    for (int join = 0; join < 2; ++join) {
        SUBFBLEXBUFFER(buf.data(), (intptr_t)buf.size(), &s, join);
        CheckStream(s, (intptr_t)buf.size());
        if (join) {
            for (intptr_t i = 0; i < s.COUNT; ++i)
                if (s.TOKENS[i].KIND == FBTOK_CONTINUATION) std::abort();
        }
    }
    SUBFBTOKENSTREAMFREE(&s);
    std::string cased = buf;
    // The first byte picks mode 1 to 3, so byte 5 gives 1 + 5 % 3 = 3; empty input has no byte to
    // read.
    SUBFBLEXERFORMATKEYWORDSCASE(cased.data(), (intptr_t)cased.size(), size ? 1 + data[0] % 3 : 1);
    for (size_t i = 0; i < buf.size(); ++i) {
        unsigned char a = (unsigned char)buf[i], b = (unsigned char)cased[i];
        // OR with 32 folds ASCII case: 'A' and 'a' both give 97 and pass, while '@' and '`' both
        // give 96, below 'a', and abort.
        if (a != b && ((a | 32) != (b | 32) || (a | 32) < 'a' || (a | 32) > 'z')) std::abort();
    }
    return 0;
}
