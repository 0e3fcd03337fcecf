// CHM help and its keyword index.
#pragma once
#include <cstdint>
#include <string>

// One configured help file.
struct THELPFILEENTRY {
    std::string TITLE;
    std::string FILEPATH;  // as entered; "$A" stands for the program's folder
    std::string ENCODING;
};

constexpr int HELP_FILE_CAPACITY = 64;
extern THELPFILEENTRY G_AHELPFILES[HELP_FILE_CAPACITY];
extern intptr_t G_IHELPFILECOUNT;

void SUBHELPSYSTEMINIT();
void SUBHELPSHUTDOWN();

void SUBHELPOPENCONTEXT();
void SUBHELPREFRESHMENU();
std::string FNHELPGETINIPATH();
// Reads the "[Help]" section of the settings file chosen at start-up.
void SUBHELPLOADFROMINI();
// Reads the help list from settings text (the body of SUBHELPLOADFROMINI).
void SUBHELPREADINITEXT(const std::string& ini_text);
// ini_text with its "[Help]" section replaced by the current help list, which ends the text.
std::string FNHELPAPPLYTOINITEXT(const std::string& ini_text);
void SUBHELPSAVETOINI();
