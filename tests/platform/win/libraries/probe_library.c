/* A library with one export, which the tests load as the IDE loads a plug-in. */
__declspec(dllexport) int probe_answer(void) { return 42; }
