// Temporary repositories driven by the real git, with git's global configuration in the test's HOME.
#pragma once
#include <glib.h>

#include <string>
#include <vector>

#include "plugins/revision_addon/git_core.h"
#include "support/test_support.h"

// Runs git in dir; the exit code goes to *code when given.
inline std::string Git(const std::string& dir, const std::vector<std::string>& args, int64_t* code = nullptr) {
    std::string out;
    int64_t c = FNGITEXECSYNCRAW("git", dir, args, out, true);
    if (code) *code = c;
    return out;
}

// A fresh git configuration for this test process and an empty work folder.
inline std::string MakeGitWorkDir() {
    EXPECT_TRUE(WriteFile(TestHome() + "/.gitconfig",
                          "[user]\n\tname = Test User\n\temail = test@example.org\n[init]\n\tdefaultBranch = main\n"
                          "[advice]\n\tdetachedHead = false\n[protocol \"file\"]\n\tallow = always\n"));
    return MakeTempDir("zunvar-git");
}

inline std::string InitRepo(const std::string& root, const std::string& name) {
    std::string dir = root + "/" + name;
    g_mkdir_with_parents(dir.c_str(), 0755);
    int64_t code = -1;
    Git(dir, {"init", "-q"}, &code);
    EXPECT_EQ(code, 0);
    return dir;
}

inline void CommitAll(const std::string& dir, const std::string& message) {
    int64_t code = -1;
    Git(dir, {"add", "-A"}, &code);
    EXPECT_EQ(code, 0);
    std::string out = Git(dir, {"commit", "-q", "--allow-empty", "--allow-empty-message", "-m", message}, &code);
    EXPECT_EQ(code, 0) << out;
}
