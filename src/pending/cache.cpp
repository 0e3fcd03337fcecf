// Least versions of neighbouring functions until their modules provide them.
#include <fstream>
#include <sstream>
#include <string>

#include "editor/encoding_utils.h"
#include "shell/zunvar.h"

void SUBREBUILDSYMBOLSTREEVIEW() {}


