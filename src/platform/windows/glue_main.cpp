// The program's entry on Windows, with the OLE2 drag-and-drop switch, and the Windows defaults.
#include <gtk/gtk.h>

#include "settings/theme_manager.h"
#include "platform/windows/win_glue.h"
#include "shell/zunvar.h"

// The settings' Windows defaults, set after the common ones and before ide.ini is read.
void SUBWINAPPLYSETTINGDEFAULTS() {
    G_TIDE.DEFAULTENCODING = "Windows-1251";
    G_TIDE.DEFAULTEOLMODE = 0;
    G_TIDE.TERMINALPATH = "cmd.exe";
    G_TIDE.WIN32EXPERIMENTALOLE2DND = true;
}

int main(int argc, char** argv) {
    SUBLOADIDEPREFERENCESFROMINI();
    // Before GTK starts and before any thread runs, so setting the environment races nothing.
    if (G_TIDE.WIN32EXPERIMENTALOLE2DND) g_setenv("GDK_WIN32_USE_EXPERIMENTAL_OLE2_DND", "1", TRUE);
    gtk_init(&argc, &argv);
    SUBWININSTALLGTKHOOKS();
    SUBBUILDMAINWINDOW();
    SUBOPENCOMMANDLINEPATHS(argc, argv);
    gtk_main();
    SUBFINALSHUTDOWN();
    return 0;
}
