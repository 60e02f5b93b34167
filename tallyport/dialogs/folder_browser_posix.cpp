/*
 * Answers every request as cancelled and leaves the caller's path as it was.
 */
#include "folder_browser.h"

namespace {

class NoFolderBrowser : public FolderBrowser {
 public:
  bool Ask(WindowHandle, const std::string&, std::string&) override { return false; }
};

NoFolderBrowser platformFace;

}  // namespace

Seam<FolderBrowser> folderBrowser(platformFace);
