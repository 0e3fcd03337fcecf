// The home and configuration folders from the profile variables, and the drives.
#include "platform/windows/win32_private.h"
#include "platform/windows/win_portable.h"

static TWINPROFILEENV profile_env() {
    TWINPROFILEENV e;
    e.USERPROFILE = FNWINGETENV("USERPROFILE");
    e.HOMEDRIVE = FNWINGETENV("HOMEDRIVE");
    e.HOMEPATH = FNWINGETENV("HOMEPATH");
    e.APPDATA = FNWINGETENV("APPDATA");
    e.CURRENTDIR = FNWINCURRENTDIR();
    return e;
}

std::string FNWINUSERHOMEDIR() { return FNWINHOMEFROMENV(profile_env()); }

std::string FNEXPLGETUSERHOMEDIR() { return FNWINEXPLHOMEFROMENV(profile_env()); }

std::string FNWINCONFIGFILEPATH(int kind, int slot) {
    std::string home = FNWINUSERHOMEDIR();
    std::string folder = FNWINCONFIGFOLDERTOMAKE(kind, home);
    // The cache folder is made only when missing; the configuration folder at every call, as its owners do.
    if (!folder.empty() && !(kind == WINCFG_SYSCACHEFILE && FNWINDIREXISTS(folder))) FNWINMAKEDIRS(folder);
    return FNWINCONFIGPATH(kind, home, slot);
}

uint32_t FNWINLOGICALDRIVES() { return GetLogicalDrives(); }
