/*
 * Asks for the output file through the common Save As dialog, which edits one fixed buffer: the
 * suggested name goes in, the confirmed full path comes out.
 */
#include <windows.h>
#include <commdlg.h>

#include "save_as_dialog.h"

namespace {

class Win32SaveAsDialog : public SaveAsDialog {
 public:
  bool Ask(const SaveAsRequest& r, std::string& chosenPath) override {
    char file[MAX_PATH] = {};
    // A name of MAX_PATH bytes or more is left out and the field opens empty; a shorter one leaves
    // at least one zero byte behind it as terminator.
    if (r.initialFile.size() < MAX_PATH) r.initialFile.copy(file, r.initialFile.size());
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = static_cast<HWND>(r.owner);
    dialog.lpstrFilter = "Data Files (*.TXT)\0*.TXT\0All Files (*.*)\0*.*\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrInitialDir = r.initialDirectory.c_str();
    dialog.lpstrDefExt = "TXT";
    // No overwrite prompt: appending to an existing file is a normal choice.
    dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    // Zero means cancelled or failed, such as a path too long for the buffer; chosenPath then
    // stays as it was.
    if (!GetSaveFileNameA(&dialog)) return false;
    chosenPath = file;
    return true;
  }
};

Win32SaveAsDialog platformFace;

}  // namespace

Seam<SaveAsDialog> saveAsDialog(platformFace);
