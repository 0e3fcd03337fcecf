// A module with a Type block and a public Sub, and the header the generator makes of it.
#pragma once
#include <string>

inline const std::string kPointModule =
    "Type Point\n"
    "    x As Integer\n"
    "    y As Integer\n"
    "End Type\n"
    "\n"
    "Public Sub Draw (p As Point)\n"
    "    Print p.x\n"
    "End Sub\n";

inline const std::string kPointHeader =
    "#ifndef __MODULE_BI__\n"
    "#define __MODULE_BI__\n"
    "\n"
    "Type Point\n"
    "    x As Integer\n"
    "    y As Integer\n"
    "End Type\n"
    "\n"
    "Declare Sub Draw (p As Point)\n"
    "\n"
    "#endif\n";
