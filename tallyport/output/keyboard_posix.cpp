/*
 * Stands in for the keyboard where there is no desktop: keys sent go nowhere, and Pause alone has
 * a real effect, blocking the calling thread.
 */
#include <chrono>
#include <thread>

#include "keyboard.h"

namespace {

class NoKeyboard : public Keyboard {
 public:
  KeyboardLayout FocusLayout() override { return 0; }
  std::int16_t KeyScan(char, KeyboardLayout) override { return -1; }
  bool CapsLockToggled() override { return false; }
  // Nonzero because EmitRecord takes 0 for a moved focus and would refuse the record.
  std::uintptr_t ForegroundWindow() override { return 1; }  // always the same one, which drops the keys
  bool ForegroundElevated() override { return false; }
  std::uintptr_t MessageExtraInfo() override { return 0; }
  void Send(const KeyEvent&) override {}
  void Pause(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

NoKeyboard platformFace;

}  // namespace

Seam<Keyboard> keyboard(platformFace);
