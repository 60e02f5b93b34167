/*
 * Shows the shell's folder dialog and converts the picked item to a path; chosenPath changes only
 * on success.
 */
#include <windows.h>
#include <shlobj.h>

#include "folder_browser.h"

namespace {

class Win32FolderBrowser : public FolderBrowser {
 public:
  bool Ask(WindowHandle owner, const std::string& title, std::string& chosenPath) override {
    BROWSEINFOA info{};
    info.hwndOwner = static_cast<HWND>(owner);
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_EDITBOX;
    PIDLIST_ABSOLUTE picked = SHBrowseForFolderA(&info);
    if (!picked) return false;
    char path[MAX_PATH] = {};
    const bool named = SHGetPathFromIDListA(picked, path) != FALSE;
    // The shell allocates the item list for its caller, so it is freed even when it has no path.
    ILFree(picked);
    if (named) chosenPath = path;
    return named;
  }
};

Win32FolderBrowser platformFace;

}  // namespace

Seam<FolderBrowser> folderBrowser(platformFace);
