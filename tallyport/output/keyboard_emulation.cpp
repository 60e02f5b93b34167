#include "keyboard_emulation.h"

#include "keyboard.h"
#include "settings.h"

namespace {

constexpr std::uint16_t kVkShift = 0x10;
constexpr std::uint16_t kVkControl = 0x11;
constexpr std::uint16_t kVkMenu = 0x12;
constexpr std::uint16_t kNoKey = 0xFFFF;   // what the layout reports for a character it cannot type
constexpr std::uint32_t kKeyTime = 5;      // time stamp of the virtual-key events

// Keys of the control characters 0x00..0x1C; 0 where the layout decides.
constexpr std::uint8_t kControlKeys[0x1D] = {
    0,                                                // 0x00
    0x2D, 0x2E, 0x24, 0x23, 0x26, 0x28, 0x25,         // Insert, Delete, Home, End, Up, Down, Left
    0x08, 0x09, 0,    0x27, 0x21, 0,    0x22,         // Back, Tab, (LF), Right, Page Up, (CR), Page Down
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77,   // F1..F8
    0x78, 0x79, 0x7A, 0x7B,                           // F9..F12
    0x1B, 0x2B,                                       // Escape, Execute
};

void SendUnicode(std::uint8_t character) {
  Keyboard& k = *keyboard;
  k.Send({0, character, kKeyUnicode, 0, k.MessageExtraInfo()});
  k.Send({0, character, kKeyUnicode | kKeyUp, 0, k.MessageExtraInfo()});
}

void SendKey(std::uint16_t key) {
  Keyboard& k = *keyboard;
  const std::uint16_t code = key & 0xFF;
  const bool shift = (key & kShiftBit) && !k.CapsLockToggled();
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

std::uint16_t KeyForCharacter(std::uint8_t character) {
  if (character < sizeof kControlKeys && kControlKeys[character] != 0) return kControlKeys[character];
  return static_cast<std::uint16_t>(keyboard->KeyScan(static_cast<char>(character)));
}

void TypeRecord(const std::uint8_t* bytes, std::size_t count, const std::atomic<bool>& typing) {
  Keyboard& k = *keyboard;
  for (std::size_t i = 0; i < count; ++i) {
    if (!typing) return;
    const std::uint8_t byte = bytes[i];
    if (byte == '\n') continue;
    if (byte >= 0x80) {
      SendUnicode(byte);
    } else {
      const std::uint16_t key = KeyForCharacter(byte);
      if ((key & 0xFF) == 0) continue;
      // A character the layout has no key for still reaches the window.
      if (key == kNoKey) {
        SendUnicode(byte);
      } else {
        SendKey(key);
      }
    }
    if (settings.charDelay > 0) k.Pause(settings.charDelay);
  }
  if (count > 0) k.Pause(static_cast<int>(2 * count));
}
