// A private keyword folder for lexer and dictionary tests.
#pragma once
#include <cstdlib>
#include <map>
#include <string>

#include "editor/fb_lexer.h"
#include "project/project_core.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

// Empties HOME and gives it a keyword folder whose eleven keyword files hold the given texts (others empty),
// switches every group on and reloads the dictionary.
class KeywordHome : public ::testing::Test {
protected:
    std::string home_;

    void UseKeywords(const std::map<int, std::string>& files) {
        home_ = FreshTestHome();
        std::string dir = home_ + "/.Zunvar/keywords";
        RemoveTree(dir);
        std::string cmd = "mkdir -p '" + dir + "'";
        ASSERT_EQ(0, std::system(cmd.c_str()));
        for (int g = 0; g < KW_FILE_COUNT; ++g) {
            auto it = files.find(g);
            ASSERT_TRUE(WriteFile(dir + "/" + FNFBLEXERGETDICTFILENAME(g), it == files.end() ? "" : it->second));
        }
        SetSwitches(true, true);
        SUBFBLEXERRELOADKEYWORDS();
    }

    static void SetSwitches(bool highlight, bool complete) {
        for (int g = 0; g < KEYWORD_SWITCH_GROUPS; ++g) {
            G_TIDE.KWHIGHLIGHT[g] = highlight;
            G_TIDE.KWAUTOCOMPLETE[g] = complete;
        }
    }

    std::string UserFile(int g) const { return home_ + "/.Zunvar/keywords/" + FNFBLEXERGETDICTFILENAME(g); }

    void TearDown() override {
        if (!home_.empty()) FreshTestHome();
    }
};

// The program keyword folder beside this test binary, with the same fixed content in every test.
inline std::string WriteProgramKeywordFixture() {
    std::string prog = FNGETEXEDIR() + "/keywords";
    EXPECT_EQ(0, std::system(("mkdir -p '" + prog + "/keywords5'").c_str()));  // not a regular file
    EXPECT_TRUE(FNFSWRITEFILEATOMIC(prog + "/keywords2", "Dim Print\n"));
    EXPECT_TRUE(FNFSWRITEFILEATOMIC(prog + "/keywords3", "Seeded"));
    EXPECT_TRUE(FNFSWRITEFILEATOMIC(prog + "/keywords4", ""));
    EXPECT_TRUE(FNFSWRITEFILEATOMIC(prog + "/keywordssh", "echo"));
    return prog;
}

// A small FreeBASIC dictionary: directives, types, statements.
inline std::map<int, std::string> SmallFbKeywords() {
    return {{0, "#define defined"},
            {1, "Integer Long String ZString WString Ptr Const"},
            {2, "Dim Sub Function End Print rem For Next As Type"}};
}
