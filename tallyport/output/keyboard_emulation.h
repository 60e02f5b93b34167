#pragma once
// Keyboard emulation: a record typed as keystrokes into the window that has
// the keyboard focus, through the keyboard seam.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "keyboard.h"

// Virtual-key code (low byte) and modifier bits (high byte: kShiftBit,
// kCtrlBit, kAltBit) for a character: a fixed key for the control characters
// 0x01..0x1C (cursor keys, F1..F12, Escape, ...), otherwise what `layout`
// assigns (0xFFFF when it has no key for it).
constexpr std::uint16_t kShiftBit = 0x0100;
constexpr std::uint16_t kCtrlBit = 0x0200;
constexpr std::uint16_t kAltBit = 0x0400;
std::uint16_t KeyForCharacter(std::uint8_t character, KeyboardLayout layout);

// The Unicode character of a Windows-1252 byte 0x80..0xFF (0x80 is U+20AC,
// the euro sign); the five bytes the code page leaves free keep their value.
std::uint16_t Windows1252Character(std::uint8_t byte);

// Types `count` bytes for the window that has the focus, with its thread's
// layout and Caps Lock (both read once, before the first key): LF is
// skipped; bytes 0x80..0xFF go as the Unicode characters of Windows-1252,
// and so do characters the layout cannot type; every other byte as its key
// with Shift, Ctrl and Alt around it as the layout says, Shift inverted for
// the letters while Caps Lock is on. Pauses `charDelay` ms after each byte
// sent and 2 ms per byte at the end.
// Stops before the next key once `typing` (the run's receiverRunning) is
// cleared, so a stopping collection never waits for a long record to be
// typed out.
enum class Typing {
  Whole,     // every key of it went out
  Cut,       // stopped after some of its keys had gone out
  NotBegun,  // stopped before any key of it went out
};
Typing TypeRecord(const std::uint8_t* bytes, std::size_t count, std::int32_t charDelay,
                  const std::atomic<bool>& typing);
