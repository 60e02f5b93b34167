#include <windows.h>

#include "keyboard.h"

namespace {

static_assert(kKeyUp == KEYEVENTF_KEYUP && kKeyUnicode == KEYEVENTF_UNICODE);

// The window with the keyboard focus; the foreground window itself when no
// window of its thread has the focus.
HWND FocusWindow() {
  const HWND foreground = GetForegroundWindow();
  if (!foreground) return nullptr;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(foreground, nullptr), &info) && info.hwndFocus) return info.hwndFocus;
  return foreground;
}

class Win32Keyboard : public Keyboard {
 public:
  KeyboardLayout FocusLayout() override {
    const HWND focus = FocusWindow();
    return reinterpret_cast<KeyboardLayout>(GetKeyboardLayout(focus ? GetWindowThreadProcessId(focus, nullptr) : 0));
  }

  std::int16_t KeyScan(char character, KeyboardLayout layout) override {
    return VkKeyScanExA(character, reinterpret_cast<HKL>(layout));
  }

  // The Caps Lock state that turns the case of the keys we send is the one
  // of the focused window's thread. Our own thread reads no keyboard input,
  // so its key state does not follow Caps Lock: it borrows that thread's for
  // the moment it reads it, once per record, before the record's first key.
  bool CapsLockToggled() override {
    const HWND focus = FocusWindow();
    const DWORD self = GetCurrentThreadId();
    const DWORD owner = focus ? GetWindowThreadProcessId(focus, nullptr) : 0;
    const bool attached = owner && owner != self && AttachThreadInput(self, owner, TRUE);
    const bool toggled = (GetKeyState(VK_CAPITAL) & 0xFF) != 0;
    if (attached) AttachThreadInput(self, owner, FALSE);
    return toggled;
  }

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
