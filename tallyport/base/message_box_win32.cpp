/*
 * Turns a request into MessageBoxA style bits and returns the system's answer as it comes.
 */
#include <windows.h>

#include "message_box.h"

namespace {

class Win32MessageBoxes : public MessageBoxes {
 public:
  int Show(const MessageBoxRequest& r) override {
    UINT style = MB_TOPMOST | (r.buttons == MessageButtons::YesNo ? MB_YESNO : MB_OK);
    switch (r.icon) {
      case MessageIcon::Warning:
        style |= MB_ICONWARNING;
        break;
      case MessageIcon::Question:
        style |= MB_ICONQUESTION;
        break;
      case MessageIcon::Information:
        style |= MB_ICONINFORMATION;
        break;
    }
    return MessageBoxA(static_cast<HWND>(r.owner), r.text.c_str(), r.caption.c_str(), style);
  }
};

// Show does not convert the answer, so the portable constants must equal the Win32 ones, or a
// caller would misread the button.
static_assert(kAnswerOk == IDOK && kAnswerYes == IDYES && kAnswerNo == IDNO);

Win32MessageBoxes platformFace;

}  // namespace

Seam<MessageBoxes> messageBoxes(platformFace);
