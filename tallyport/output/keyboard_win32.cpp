#include <windows.h>

#include "keyboard.h"
#include "win32_handle.h"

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

enum class Level { Read, Denied, Unknown };

// The integrity level of `process`: the last sub-authority of its token's
// mandatory label (0x2000 medium, 0x3000 high for an elevated program).
Level ReadIntegrityLevel(HANDLE process, DWORD& level) {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &opened))
    return GetLastError() == ERROR_ACCESS_DENIED ? Level::Denied : Level::Unknown;
  const KernelHandle token(opened);
  // The label and its SID, which is at most SECURITY_MAX_SID_SIZE bytes.
  alignas(TOKEN_MANDATORY_LABEL) BYTE answer[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  const BOOL read = GetTokenInformation(token.get(), TokenIntegrityLevel, answer, sizeof answer, &size);
  const DWORD error = GetLastError();
  if (!read) return error == ERROR_ACCESS_DENIED ? Level::Denied : Level::Unknown;
  const PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(answer)->Label.Sid;
  const UCHAR count = *GetSidSubAuthorityCount(sid);
  if (count == 0) return Level::Unknown;
  level = *GetSidSubAuthority(sid, count - 1);
  return Level::Read;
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

  std::uintptr_t ForegroundWindow() override {
    const HWND foreground = GetForegroundWindow();
    DWORD id = 0;
    if (!foreground || !GetWindowThreadProcessId(foreground, &id) || id == GetCurrentProcessId()) return 0;
    return reinterpret_cast<std::uintptr_t>(foreground);
  }

  // A process we may not even look into stands above us: typing into it
  // would lose the keys silently, so it counts as elevated. A level that
  // cannot be read for another reason does not keep the keys back.
  bool ForegroundElevated() override {
    const HWND foreground = GetForegroundWindow();
    DWORD id = 0;
    if (!foreground || !GetWindowThreadProcessId(foreground, &id) || id == GetCurrentProcessId()) return false;
    DWORD ours = 0, theirs = 0;
    if (ReadIntegrityLevel(GetCurrentProcess(), ours) != Level::Read) return false;
    const KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!process.valid()) return GetLastError() == ERROR_ACCESS_DENIED;
    const Level level = ReadIntegrityLevel(process.get(), theirs);
    return level == Level::Denied || (level == Level::Read && theirs > ours);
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
