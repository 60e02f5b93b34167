/*
 * Derives the program's folder from the executable's path: C:\Tallyport\Tallyport.exe gives
 * C:\Tallyport.
 */
#include "program_shell.h"

std::string ProgramDirectoryFromExecutable() {
  const std::string path = programShell->ExecutablePath();
  const std::size_t last = path.rfind('\\');
  if (last == std::string::npos) return {};
  // Without its backslash, C: would mean the current directory on that drive, not its root.
  if (last > 0 && path[last - 1] == ':') return path.substr(0, last + 1);
  return path.substr(0, last);
}
