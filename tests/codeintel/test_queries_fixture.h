// Code intelligence with the shipped keywords and the three shared tables filled from small texts.
#pragma once
#include <string>
#include <vector>

#include "codeintel/fb_intellisense.h"
#include "editor/fb_lexer.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

class IntelTest : public ::testing::Test {
protected:
    std::string home_;

    void SetUp() override {
        home_ = FreshTestHome();
        G_TIDE = TIDESTATE();
        for (int g = 0; g < KEYWORD_SWITCH_GROUPS; ++g) G_TIDE.KWHIGHLIGHT[g] = G_TIDE.KWAUTOCOMPLETE[g] = true;
        G_TIDE.ENABLEAUTOCOMPLETE = true;
        std::string kw = home_ + "/.Zunvar/keywords";
        g_mkdir_with_parents(kw.c_str(), 0755);
        for (int g = 0; g < KW_FILE_COUNT; ++g) {
            std::string name = FNFBLEXERGETDICTFILENAME(g);
            WriteFile(kw + "/" + name, ReadFile(std::string(ZUNVAR_SOURCE_DIR) + "/data/keywords/" + name));
        }
        SUBFBLEXERRELOADKEYWORDS();
        SUBINTELLISENSEINIT();
        G_SACTIVEFILEPATH.clear();
        G_INAVBACKCOUNT = 0;
    }

    void TearDown() override {
        SUBINTELLISENSESHUTDOWN();
        G_INAVBACKCOUNT = 0;
        G_TIDE = TIDESTATE();
    }

    static TFBSYMBOLTABLE& Table(int pass) {
        return pass == 0 ? G_TACTIVEFILETABLE : pass == 1 ? G_TPROJSYMTABLE : G_ASYSCACHES[0].SYMBOLS;
    }

    // Parses the text as the file at path and adds its symbols to the table of the pass
    // (0 active buffer, 1 project, 2 header cache slot 0).
    static void Load(int pass, const std::string& src, const std::string& path) {
        TFBSYMBOLTABLE t;
        SUBFBSYMBOLTABLEINIT(&t);
        SUBFBPARSEBUFFER(src.data(), (intptr_t)src.size(), path, &t);
        THISLOCK lock;
        SUBFBSYMBOLTABLEMERGE(&Table(pass), &t);
        SUBFBPARSERENSURESORTEDINDEX(&Table(pass));
        if (pass == 0 && G_SACTIVEFILEPATH.empty()) G_SACTIVEFILEPATH = path;
        SUBFBSYMBOLTABLEFREE(&t);
    }

    // The cached headers the current file may see.
    static void SetVisibleHeaders(const std::vector<std::string>& paths) {
        THISLOCK lock;
        for (const auto& p : paths) FNVISITEDSETTESTANDADD(G_TVISIBLEHEADERSSET, p);
        G_BVISIBLEHEADERSREADY = true;
    }
};
