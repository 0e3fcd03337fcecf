// The "[Shortcuts]" section of ide.ini and binding texts are outside input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/shortcuts_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    SUBBUILDSHORTCUTCATALOG();
    SUBSHORTCUTSLOADFROMINITEXT(text);
    // A written section reads back to the same text.
    std::string written = FNSHORTCUTSAPPLYTOINITEXT(text);
    SUBSHORTCUTSLOADFROMINITEXT(written);
    if (FNSHORTCUTSAPPLYTOINITEXT(written) != written) __builtin_trap();
    for (int64_t i = 0; i < G_ISHORTCUTCOUNT; ++i) {
        guint key = 0, mods = 0;
        SUBSHORTCUTSPARSEACCELTOGTK(G_ASHORTCUTS[i].CURRENTACCEL, key, mods);
        FNSHORTCUTSFINDCMDIDBYACCEL(G_ASHORTCUTS[i].CURRENTACCEL);
    }
    guint key = 0, mods = 0;
    SUBSHORTCUTSPARSEACCELTOGTK(text, key, mods);
    // Whatever a plug-in registers, the written file keeps its line structure.
    size_t half = size / 2;
    SUBSHORTCUTSREGISTERPLUGINACTION(text.substr(0, half), "P", text, text.substr(half));
    written = FNSHORTCUTSAPPLYTOINITEXT(text);
    SUBSHORTCUTSLOADFROMINITEXT(written);
    if (FNSHORTCUTSAPPLYTOINITEXT(written) != written) __builtin_trap();
    SUBSHORTCUTSUNREGISTERPLUGINPREFIX(text);
    return 0;
}
