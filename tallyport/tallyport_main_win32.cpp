// Tallyport.exe: the program's entry point.

#include <windows.h>

#include "dll_search.h"
#include "startup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  LoadDllsFromSystemFolderOnly();
  return RunTallyport(ArgumentsText(GetCommandLineA()));
}
