#include <windows.h>

#include "keyboard.h"

namespace {

static_assert(kKeyUp == KEYEVENTF_KEYUP && kKeyUnicode == KEYEVENTF_UNICODE);

class Win32Keyboard : public Keyboard {
 public:
  std::int16_t KeyScan(char character) override { return VkKeyScanA(character); }
  bool CapsLockToggled() override { return (GetKeyState(VK_CAPITAL) & 0xFF) != 0; }
  std::uintptr_t MessageExtraInfo() override { return static_cast<std::uintptr_t>(GetMessageExtraInfo()); }
  void Send(const KeyEvent& e) override {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = e.virtualKey;
    input.ki.wScan = e.character;
    input.ki.dwFlags = e.flags;
    input.ki.time = e.time;
    input.ki.dwExtraInfo = static_cast<ULONG_PTR>(e.extraInfo);
    SendInput(1, &input, sizeof input);
  }
  void Pause(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }
};

Win32Keyboard platformFace;

}  // namespace

Seam<Keyboard> keyboard(platformFace);
