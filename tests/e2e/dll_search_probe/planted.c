/* A DLL someone planted beside a program: it only has to load. */

__declspec(dllexport) int Planted(void) { return 1; }
