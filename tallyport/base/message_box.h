#pragma once
// Modal message boxes, always on top of other windows. A seam, so tests see
// what would have been shown and choose the answer.

#include <string>

#include "seam.h"
#include "window_handle.h"

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { Warning, Question, Information };

// The button the user chose, as the system numbers them.
constexpr int kAnswerOk = 1;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

struct MessageBoxRequest {
  WindowHandle owner = nullptr;
  std::string text;
  std::string caption;
  MessageButtons buttons = MessageButtons::Ok;
  MessageIcon icon = MessageIcon::Warning;
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows the box and returns the button chosen (0 when it could not be shown).
  virtual int Show(const MessageBoxRequest& request) = 0;
};

// Win32: MessageBoxA. POSIX (no desktop): the text goes to standard error and
// the answer is OK, or No for a question.
extern Seam<MessageBoxes> messageBoxes;

inline int ShowMessageBox(WindowHandle owner, std::string text, std::string caption, MessageButtons buttons,
                          MessageIcon icon) {
  return messageBoxes->Show({owner, std::move(text), std::move(caption), buttons, icon});
}
