/*
 * Checks how help entries travel between ini text and the global list G_AHELPFILES: parsing,
 * writing back into existing text, and saving to the settings file. SUBHELPREADINITEXT fills the
 * list that FNHELPAPPLYTOINITEXT and SUBHELPSAVETOINI write out, so each test loads its entries
 * first. HelpList flattens the list into strings so that one comparison covers order, count and
 * content.
 */
#include "codeintel/help_manager.h"
#include "settings_fixture.h"

namespace {

std::vector<std::string> HelpList() {
    std::vector<std::string> out;
    for (intptr_t i = 0; i < G_IHELPFILECOUNT; ++i)
        out.push_back(G_AHELPFILES[i].TITLE + "|" + G_AHELPFILES[i].FILEPATH + "|" + G_AHELPFILES[i].ENCODING);
    return out;
}

}  // namespace

TEST(HelpIni, ReadsOnlyTheHelpSectionAndCompactsTheList) {
    // The index in "Filex" reads as 0, so /zero-again.chm replaces the first path while title and
    // encoding of slot 0 stay. Slots 1 and 2 have no usable path and drop out, which moves slot 3
    // to position 1 with a title taken from its file name.
    SUBHELPREADINITEXT(
        "File0=/outside.chm\n"
        "[HELP]\n"
        "Count=9\n"
        "title0=Manual\n"
        "FILE0=/docs/manual.chm\n"
        "Enc0=cp1251\n"
        "Title1=Dropped, no file\n"
        "File2=  \n"
        "File3=$A/help/lib.v2.chm\n"
        "Title64=out of range\nFile64=/x.chm\nFile-1=/y.chm\n"
        "Filex=/zero-again.chm\n"
        "[Other]\nFile5=/not-help.chm\n");
    EXPECT_EQ(HelpList(), (std::vector<std::string>{"Manual|/zero-again.chm|cp1251", "lib.v2|$A/help/lib.v2.chm|"}));

    SUBHELPREADINITEXT("[Help]\nFile1=/b.chm\n");
    EXPECT_EQ(HelpList(), (std::vector<std::string>{"b|/b.chm|"}));
    // The shorter second list must also blank the slot that the first read had filled.
    EXPECT_EQ(G_AHELPFILES[1].FILEPATH, "");
}

TEST(HelpIni, ApplyReplacesTheSectionAndEndsTheText) {
    SUBHELPREADINITEXT("[Help]\nTitle0=Ref\nFile0=/r.chm\nEnc0= utf-8 \n");
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"", "[Help]\nCount=1\nTitle0=Ref\nFile0=/r.chm\nEnc0=utf-8\n"},
        {"[A]\nk=v\n", "[A]\nk=v\n\n[Help]\nCount=1\nTitle0=Ref\nFile0=/r.chm\nEnc0=utf-8\n"},
        {"[A]\n\n", "[A]\n\n[Help]\nCount=1\nTitle0=Ref\nFile0=/r.chm\nEnc0=utf-8\n"},
        {"[A]\n [help] \nTitle0=old\n[B]\nx=1\n[Help]\nFile9=/old\n",
         "[A]\n[B]\nx=1\n\n[Help]\nCount=1\nTitle0=Ref\nFile0=/r.chm\nEnc0=utf-8\n"},
        {"[A]\r\nk=v\r\n", "[A]\nk=v\n\n[Help]\nCount=1\nTitle0=Ref\nFile0=/r.chm\nEnc0=utf-8\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(FNHELPAPPLYTOINITEXT(c.text), c.want) << c.text;
}

using HelpSave = SettingsHome;

TEST_F(HelpSave, GoesThroughTheSettingsWriterThatKeepsTheBackup) {
    SUBLOADIDEPREFERENCESFROMINI();
    SUBHELPREADINITEXT("[Help]\nFile0=/m.chm\n");
    SUBHELPSAVETOINI();
    std::string all = ReadFile(ini);
    EXPECT_EQ(all.rfind("[General]\n", 0), 0u);
    EXPECT_NE(all.find("\n[Help]\nCount=1\nTitle0=m\nFile0=/m.chm\n"), std::string::npos);

    WriteIni("ide.ini", "[General]\nLanguage=de\n[Help]\nFile0=/old.chm\n");
    // The list in memory still holds /m.chm, so it replaces the section just written to disk, and
    // the text it replaces survives as the backup.
    SUBHELPSAVETOINI();
    std::string now = ReadFile(ini);
    EXPECT_EQ(now.rfind("[General]\n", 0), 0u);
    EXPECT_NE(now.find("\n[Help]\nCount=1\nTitle0=m\nFile0=/m.chm\n"), std::string::npos);
    EXPECT_EQ(ReadFile(ini + ".bak"), "[General]\nLanguage=de\n[Help]\nFile0=/old.chm\n");
    EXPECT_FALSE(FileExists(ini + ".tmp"));
}
