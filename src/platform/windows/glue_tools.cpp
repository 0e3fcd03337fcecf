// What the Windows build of the tool runner calls: the command lines of a tool and $(TargetPath).
#include <gtk/gtk.h>

#include "editor/gui_editor.h"
#include "platform/windows/win32_layer.h"
#include "platform/windows/win_glue.h"
#include "platform/windows/win_portable.h"
#include "project/external_tools.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

std::string FNEXTTOOLSTARGETPATH(TEDITORTAB* tab) {
    TWINTARGETINPUT in;
    in.PROJLOADED = G_TIDE.PROJLOADED;
    in.PROJOUTPUTNAME = G_TIDE.PROJOUTPUTNAME;
    in.PROJNAME = G_TIDE.PROJNAME;
    in.PROJDIR = G_TIDE.PROJDIR;
    in.PROJTARGETTYPE = G_TIDE.PROJTARGETTYPE;
    if (in.PROJLOADED) in.OUTPUTDIR = FNPROJECTGETACTIVEOUTPUTDIR();
    if (tab) in.FILEPATH = tab->FILEPATH;
    return FNWINTARGETPATH(in);
}

// The tool's command line as tools.ini has it, with every macro expanded.
std::string FNWINTOOLCOMMANDLINE(const TEXTERNALTOOL& tool, const TEXTMACROVALUES& values) {
    return FNEXTTOOLSBUILDFULLCOMMANDLINE(FNEXTTOOLSEXPANDWITHVALUES(tool.COMMAND, values),
                                          FNEXTTOOLSEXPANDWITHVALUES(tool.ARGS, values));
}

// The same for "cmd /K": macro values marked while expanding, then escaped for the interpreter as pieces.
// False after a Log line when a value cannot be made safe there.
bool FNWINTOOLCONSOLECOMMANDLINE(const TEXTERNALTOOL& tool, const TEXTMACROVALUES& values, std::string& line) {
    TEXTMACROVALUES marks;
    std::vector<std::string> shown(values.VALUE, values.VALUE + EXTMACRO_COUNT);
    for (int k = 0; k < EXTMACRO_COUNT; ++k) marks.VALUE[k] = FNWINVALUEMARK(k);
    std::vector<TWINCMDPIECE> pieces = FNWINPIECESFROMMARKED(FNWINTOOLCOMMANDLINE(tool, marks), shown);
    std::string bad;
    if (FNWINCMDJOINPIECES(pieces, line, bad)) return true;
    SUBLOGOUTPUT(FNLANGFMT1("EXT_LOG_CONSOLE_UNSAFE",
                            "Error: a macro value cannot be given to the console safely, the tool was not started: %1",
                            bad));
    return false;
}
