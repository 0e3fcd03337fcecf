// Settings, theme and help texts are outside input: any bytes must read without a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "codeintel/help_manager.h"
#include "settings/theme_manager.h"
#include "shell/zunvar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    G_TIDE.LANGUAGE.clear();
    SUBIDEPREFSSETDEFAULTS();
    SUBIDEPREFSAPPLYINITEXT(text);
    FNIDEPREFSFORMATINITEXT();
    TIDETHEME theme;
    SUBTHEMEREADFROMTEXT(text, "fuzz.ini", theme);
    FNTHEMEFORMATFILETEXT(theme);
    FNTHEMEBUILDSHELLCSS(theme);
    SUBHELPREADINITEXT(text);
    FNHELPAPPLYTOINITEXT(text);
    return 0;
}
