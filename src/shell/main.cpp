/*
 * Passes the command line to FNZUNVARMAIN and returns its result, except on Windows.
 */
#include "shell/zunvar.h"

#ifndef _WIN32  // Windows: glue_main.cpp
int main(int argc, char** argv) { return FNZUNVARMAIN(argc, argv); }
#endif
