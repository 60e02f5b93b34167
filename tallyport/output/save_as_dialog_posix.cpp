/*
 * Answers each request as cancelled, so ChooseOutputFile returns 0 and leaves directory and name
 * unchanged.
 */
#include "save_as_dialog.h"

namespace {

class NoSaveAsDialog : public SaveAsDialog {
 public:
  bool Ask(const SaveAsRequest&, std::string&) override { return false; }
};

NoSaveAsDialog platformFace;

}  // namespace

Seam<SaveAsDialog> saveAsDialog(platformFace);
