// DLL search probe: loads "planted.dll" by bare name, as the common dialogs
// and the shell load their DLLs, and says "loaded" or "not loaded". With
// --system-only it first restricts the DLL search the way both programs do
// at start.
//
//   dll_search_probe [--system-only]

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "dll_search.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--system-only") == 0 && !LoadDllsFromSystemFolderOnly()) {
    std::printf("not restricted\n");
    return 2;
  }
  std::printf(LoadLibraryA("planted.dll") != nullptr ? "loaded\n" : "not loaded\n");
  return 0;
}
