/*
 * Keeps the plug-in's settings in globals and converts them to and from the text of settings.ini.
 * Applying a text changes only the settings it names, so defaults for the others need a reset
 * beforehand. Saving builds the whole text from the current globals.
 */
#include "plugins/history_addon/history_settings.h"

#include "plugins/common/plugin_common.h"

// 0 means no timed backups.
int32_t G_IINTERVALMIN = 0;
int32_t G_IMAXFILEVERSIONS = 0;
// 0 turns off the rotation of project snapshots.
int32_t G_IMAXPROJVERSIONS = 0;
int32_t G_IBACKUPLOCATION = 1;
std::string G_SCUSTOMBACKUPDIR;
bool G_BBACKUPPROJONOPEN = false;
bool G_BLOGBACKUPS = true;

void SUBAUTOBACKUPRESETSETTINGS() {
    G_IINTERVALMIN = 0;
    G_IMAXFILEVERSIONS = 0;
    G_IMAXPROJVERSIONS = 0;
    G_IBACKUPLOCATION = 1;
    G_SCUSTOMBACKUPDIR.clear();
    G_BBACKUPPROJONOPEN = false;
    G_BLOGBACKUPS = true;
}

void SUBAUTOBACKUPAPPLYSETTINGSTEXT(const std::string& text) {
    // Out-of-range numbers are ignored, not clamped: with an interval of 10, "2000" exceeds 1440
    // and leaves 10. The check is done in 64 bits, before narrowing.
    auto take = [](const std::string& value, int64_t lo, int64_t hi, int32_t& setting) {
        int64_t n = FNPLGLEADINGINT(value);
        if (n >= lo && n <= hi) setting = (int32_t)n;
    };
    for (const auto& [key, value] : FNPLGPARSESETTINGS(text)) {
        // Compared in lower case although the text is written as "IntervalMin", so the parser has
        // to deliver lower-cased keys.
        if (key == "intervalmin")
            take(value, 0, 1440, G_IINTERVALMIN);
        else if (key == "maxfileversions")
            take(value, 0, 10000, G_IMAXFILEVERSIONS);
        else if (key == "maxprojversions")
            take(value, 0, 10000, G_IMAXPROJVERSIONS);
        else if (key == "backuplocation")
            take(value, 0, 2, G_IBACKUPLOCATION);
        else if (key == "custombackupdir")
            G_SCUSTOMBACKUPDIR = value;
        else if (key == "backupprojonopen")
            G_BBACKUPPROJONOPEN = FNPLGBOOLOFFFORM(value);
        else if (key == "logbackups")
            G_BLOGBACKUPS = FNPLGBOOLOFFFORM(value);
    }
}

std::string FNAUTOBACKUPSETTINGSTEXT() {
#ifdef _WIN32
    const std::string eol = "\r\n";
#else
    const std::string eol = "\n";
#endif
    return "[Settings]" + eol + "IntervalMin=" + std::to_string(G_IINTERVALMIN) + eol +
           "MaxFileVersions=" + std::to_string(G_IMAXFILEVERSIONS) + eol +
           "MaxProjVersions=" + std::to_string(G_IMAXPROJVERSIONS) + eol +
           "BackupLocation=" + std::to_string(G_IBACKUPLOCATION) + eol + "CustomBackupDir=" + G_SCUSTOMBACKUPDIR +
           eol + "BackupProjOnOpen=" + (G_BBACKUPPROJONOPEN ? "1" : "0") + eol +
           "LogBackups=" + (G_BLOGBACKUPS ? "1" : "0") + eol;
}

bool FNAUTOBACKUPSAVESETTINGS() {
    // Without a config path nothing is written and the result is false.
    std::string path = FNAUTOBACKUPGETCONFIGINIPATH();
    return !path.empty() && FNPLGWRITEFILEATOMIC(path, FNAUTOBACKUPSETTINGSTEXT());
}
