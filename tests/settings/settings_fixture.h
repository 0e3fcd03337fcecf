// A private configuration folder per test, and the settings reset to a known state.
#pragma once
#include <cstdlib>
#include <string>

#include "codeintel/help_manager.h"
#include "settings/theme_manager.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

class SettingsHome : public ::testing::Test {
protected:
    std::string home, cfg, ini;

    void SetUp() override {
        home = FreshTestHome();
        cfg = home + "/.Zunvar";
        ini = cfg + "/ide.ini";
        G_TIDE.LANGUAGE.clear();
        SUBTHEMEINITDEFAULTLIGHT(G_TIDE.ACTIVETHEME);
        SUBIDESETREADFAILUREFORTESTS("");
        SUBHELPREADINITEXT("");
    }

    void TearDown() override {
        SUBIDEPREFSFLUSHPENDINGSAVE();  // a coalesced write never lands in another test's folder
        SUBIDESETREADFAILUREFORTESTS("");
        G_BIDEPREFSREADBLOCKED = false;
    }

    void WriteIni(const std::string& name, const std::string& text) {
        g_mkdir_with_parents(cfg.c_str(), 0755);
        ASSERT_TRUE(WriteFile(cfg + "/" + name, text));
    }
};
