#pragma once
// The system's Save As dialog, with which the user picks the output file. A
// seam, so tests see how it was opened and choose what the user picks.

#include <string>

#include "seam.h"
#include "window_handle.h"

struct SaveAsRequest {
  WindowHandle owner = nullptr;
  std::string initialDirectory;
  std::string initialFile;  // may be empty
};

class SaveAsDialog {
 public:
  virtual ~SaveAsDialog() = default;
  // True with the full path the user confirmed; false when cancelled.
  virtual bool Ask(const SaveAsRequest& request, std::string& chosenPath) = 0;
};

// Win32: GetSaveFileNameA with the filters "Data Files (*.TXT)" and
// "All Files (*.*)", default extension TXT. POSIX: always cancelled.
extern Seam<SaveAsDialog> saveAsDialog;
