#include "shell/zunvar.h"

int main(int argc, char** argv) { return FNZUNVARMAIN(argc, argv); }
