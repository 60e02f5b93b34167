#include <cstdio>

#include "message_box.h"

namespace {

// No desktop here: say it on standard error and take the cautious answer.
class ConsoleMessageBoxes : public MessageBoxes {
 public:
  int Show(const MessageBoxRequest& r) override {
    std::fprintf(stderr, "[%s] %s\n", r.caption.c_str(), r.text.c_str());
    return r.buttons == MessageButtons::YesNo ? kAnswerNo : kAnswerOk;
  }
};

ConsoleMessageBoxes platformFace;

}  // namespace

Seam<MessageBoxes> messageBoxes(platformFace);
