#include "keyboard_emulation.h"

namespace {

constexpr std::uint16_t kVkShift = 0x10;
constexpr std::uint16_t kVkControl = 0x11;
constexpr std::uint16_t kVkMenu = 0x12;
constexpr std::uint16_t kNoKey = 0xFFFF;  // what the layout reports for a character it cannot type
constexpr std::uint32_t kKeyTime = 5;     // time stamp of the virtual-key events

// Keys of the control characters 0x00..0x1C; 0 where the layout decides.
constexpr std::uint8_t kControlKeys[0x1D] = {
    0,                                               // 0x00
    0x2D, 0x2E, 0x24, 0x23, 0x26, 0x28, 0x25,        // Insert, Delete, Home, End, Up, Down, Left
    0x08, 0x09, 0,    0x27, 0x21, 0,    0x22,        // Back, Tab, (LF), Right, Page Up, (CR), Page Down
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77,  // F1..F8
    0x78, 0x79, 0x7A, 0x7B,                          // F9..F12
    0x1B, 0x2B,                                      // Escape, Execute
};

// Windows-1252 0x80..0x9F; from 0xA0 on the code page is Latin-1.
constexpr std::uint16_t kWindows1252[0x20] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

bool IsLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void SendUnicode(std::uint16_t character) {
  Keyboard& k = *keyboard;
  k.Send({0, character, kKeyUnicode, 0, k.MessageExtraInfo()});
  k.Send({0, character, kKeyUnicode | kKeyUp, 0, k.MessageExtraInfo()});
}

// `invertShift` for a letter while Caps Lock is on: Caps Lock turns the case
// of the letters only, so that a letter comes out as the record holds it.
void SendKey(std::uint16_t key, bool invertShift) {
  Keyboard& k = *keyboard;
  const std::uint16_t code = key & 0xFF;
  const bool shift = ((key & kShiftBit) != 0) != invertShift;
  const bool ctrl = key & kCtrlBit;
  const bool alt = key & kAltBit;
  const auto send = [&k](std::uint16_t vk, std::uint32_t flags) { k.Send({vk, 0, flags, kKeyTime, 0}); };
  if (shift) send(kVkShift, 0);
  if (ctrl) send(kVkControl, 0);
  if (alt) send(kVkMenu, 0);
  send(code, 0);
  send(code, kKeyUp);
  if (shift) send(kVkShift, kKeyUp);
  if (ctrl) send(kVkControl, kKeyUp);
  if (alt) send(kVkMenu, kKeyUp);
}

}  // namespace

std::uint16_t KeyForCharacter(std::uint8_t character, KeyboardLayout layout) {
  if (character < sizeof kControlKeys && kControlKeys[character] != 0) return kControlKeys[character];
  return static_cast<std::uint16_t>(keyboard->KeyScan(static_cast<char>(character), layout));
}

std::uint16_t Windows1252Character(std::uint8_t byte) {
  return byte >= 0x80 && byte < 0xA0 ? kWindows1252[byte - 0x80] : byte;
}

Typing TypeRecord(const std::uint8_t* bytes, std::size_t count, std::int32_t charDelay,
                  const std::atomic<bool>& typing) {
  Keyboard& k = *keyboard;
  const KeyboardLayout layout = k.FocusLayout();
  const bool capsLock = k.CapsLockToggled();
  bool sent = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = bytes[i];
    if (byte == '\n') continue;
    const std::uint16_t key = byte >= 0x80 ? 0 : KeyForCharacter(byte, layout);
    if (byte < 0x80 && (key & 0xFF) == 0) continue;
    // Only what would reach the window counts: a record whose keys are all
    // out is whole, though a line feed or the last pause is still to come.
    if (!typing) return sent ? Typing::Cut : Typing::NotBegun;
    if (byte >= 0x80) {
      SendUnicode(Windows1252Character(byte));
    } else if (key == kNoKey) {
      // A character the layout has no key for still reaches the window.
      SendUnicode(byte);
    } else {
      SendKey(key, capsLock && IsLetter(byte));
    }
    sent = true;
    if (charDelay > 0) k.Pause(charDelay);
  }
  if (count > 0) k.Pause(static_cast<int>(2 * count));
  return Typing::Whole;
}
