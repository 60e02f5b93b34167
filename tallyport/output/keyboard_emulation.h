#pragma once
// Keyboard emulation: a record typed as keystrokes into the window that has
// the keyboard focus, through the keyboard seam.

#include <atomic>
#include <cstddef>
#include <cstdint>

// Virtual-key code (low byte) and modifier bits (high byte: kShiftBit,
// kCtrlBit, kAltBit) for a character: a fixed key for the control characters
// 0x01..0x1C (cursor keys, F1..F12, Escape, ...), otherwise what the active
// layout assigns (0xFFFF when it has no key for it).
constexpr std::uint16_t kShiftBit = 0x0100;
constexpr std::uint16_t kCtrlBit = 0x0200;
constexpr std::uint16_t kAltBit = 0x0400;
std::uint16_t KeyForCharacter(std::uint8_t character);

// Types `count` bytes: LF is skipped; bytes 0x80..0xFF, and characters the
// layout cannot type, go as Unicode characters; every other byte as its key
// with Shift (unless Caps Lock is on), Ctrl and Alt around it. Pauses
// charDelay ms after each byte sent and 2 ms per byte at the end. Stops at
// the next byte once `typing` (the run's receiverRunning) is cleared, so a
// stopping collection never waits for a long record to be typed out. Never
// fails.
void TypeRecord(const std::uint8_t* bytes, std::size_t count, const std::atomic<bool>& typing);
