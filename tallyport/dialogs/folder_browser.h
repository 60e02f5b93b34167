#pragma once
// The system's folder browser, with which the user picks the output
// directory for generated file names. A seam, so tests see how it was opened
// and choose what the user picks.

#include <string>

#include "seam.h"
#include "window_handle.h"

class FolderBrowser {
 public:
  virtual ~FolderBrowser() = default;
  // Opens over `owner` with `title`, the whole name space as root, an edit box
  // for typing a folder name and no folder preselected. True with the full
  // path of the folder picked; false when cancelled or when the pick has no
  // file-system path.
  virtual bool Ask(WindowHandle owner, const std::string& title, std::string& chosenPath) = 0;
};

// Win32: SHBrowseForFolderA. POSIX: always cancelled.
extern Seam<FolderBrowser> folderBrowser;
