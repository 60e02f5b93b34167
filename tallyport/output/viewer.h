#pragma once
// Shows an output file to the user in Notepad, without waiting for it. A
// seam, so tests see what would have been opened.

#include <string>

#include "seam.h"

class Viewer {
 public:
  virtual ~Viewer() = default;
  // False when the viewer could not be started.
  virtual bool Show(const std::string& path) = 0;
};

// Win32: the system folder's notepad.exe, started directly (no shell, no
// search of the current or program folder). POSIX: nothing to start.
extern Seam<Viewer> viewer;

// The command line that starts `program` with `path` as its one argument,
// both quoted, so blanks stay inside the argument. Empty when `path` cannot
// be one quoted argument: a double quote (no Windows file name holds one) or
// a trailing backslash would let it end early.
std::string ViewerCommandLine(const std::string& program, const std::string& path);
