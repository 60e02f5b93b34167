#pragma once
// Synthesised keyboard input for keyboard emulation: the keys go to whichever
// window has the focus. A seam, so tests see every event and pause in order,
// and move the focus between records.

#include <cstdint>

#include "seam.h"

// Event flags, with the values of the system's KEYEVENTF_ constants.
constexpr std::uint32_t kKeyUp = 0x0002;
constexpr std::uint32_t kKeyUnicode = 0x0004;

// A keyboard layout of the system (an HKL).
using KeyboardLayout = std::uintptr_t;

struct KeyEvent {
  std::uint16_t virtualKey = 0;  // 0 for a Unicode character
  std::uint16_t character = 0;   // the character of a Unicode event, else 0
  std::uint32_t flags = 0;       // kKeyUp, kKeyUnicode
  std::uint32_t time = 0;        // time stamp handed to the system
  std::uintptr_t extraInfo = 0;

  bool operator==(const KeyEvent&) const = default;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The layout of the thread whose window has the keyboard focus: the keys
  // are meant for that window, whose layout may differ from ours.
  virtual KeyboardLayout FocusLayout() = 0;
  // The key and modifier bits (high byte: 1 Shift, 2 Ctrl, 4 Alt) `layout`
  // uses for this character; -1 when it has none (VkKeyScanExA).
  virtual std::int16_t KeyScan(char character, KeyboardLayout layout) = 0;
  // Caps Lock as the window that has the keyboard focus sees it.
  virtual bool CapsLockToggled() = 0;
  // The top-level window the keys we send go to: the foreground window. 0
  // when there is none, or when it is one of ours (the receive window, a
  // message box of ours), where the keys would work our own buttons.
  virtual std::uintptr_t ForegroundWindow() = 0;
  // True when the foreground window belongs to a process of a higher
  // integrity level than ours (an elevated program): the system drops the
  // keys we send it.
  virtual bool ForegroundElevated() = 0;
  virtual std::uintptr_t MessageExtraInfo() = 0;
  // Hands one event to the system (one SendInput call per event).
  virtual void Send(const KeyEvent& event) = 0;
  // Holds the typing thread.
  virtual void Pause(int milliseconds) = 0;
};

// Win32: the system's keyboard. POSIX: no keyboard (keys are dropped, every
// character is unknown to the layout), real pauses.
extern Seam<Keyboard> keyboard;
