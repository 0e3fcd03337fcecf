// Parses small FreeBASIC texts with the shipped keyword lists.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

#include "codeintel/fb_parser.h"
#include "editor/test_keywords_fixture.h"

inline std::map<int, std::string> ShippedKeywords() {
    std::map<int, std::string> files;
    for (int g = 0; g < KW_FILE_COUNT; ++g)
        files[g] = ReadFile(std::string(ZUNVAR_SOURCE_DIR) + "/data/keywords/" + FNFBLEXERGETDICTFILENAME(g));
    return files;
}

class ParserTest : public KeywordHome {
protected:
    TFBSYMBOLTABLE table_;

    void SetUp() override { UseKeywords(ShippedKeywords()); }

    void Parse(const std::string& src, const std::string& path = "/p/a.bas") {
        SUBFBPARSEBUFFER(src.data(), (intptr_t)src.size(), path, &table_);
    }

    // The newest symbol of that name and kind (0: any kind), or null.
    const TFBSYMBOL* Find(const std::string& name, intptr_t kind = 0) const {
        for (intptr_t i = table_.SYMBOLCOUNT - 1; i >= 0; --i) {
            const TFBSYMBOL& s = table_.SYMBOLS[(size_t)i];
            if (s.NAME == name && (kind == 0 || s.KIND == kind)) return &s;
        }
        return nullptr;
    }
};
