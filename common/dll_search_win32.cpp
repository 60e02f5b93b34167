#include <windows.h>

#include "dll_search.h"

bool LoadDllsFromSystemFolderOnly() {
  // Looked up, not imported: an import the system lacks would stop the
  // program from starting at all.
  using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return false;
  const FARPROC found = GetProcAddress(kernel, "SetDefaultDllDirectories");
  if (found == nullptr) return false;
  const auto call = reinterpret_cast<SetDefaultDllDirectoriesCall>(reinterpret_cast<void (*)()>(found));
  return call(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}
