#pragma once
// What changes on screen when one picture replaces another of the same
// place: the smallest rectangle that holds every pixel whose colour differs.
// Portable, so that the Win32 picture control can repaint only that part of
// an animation's frame, and nothing when the new frame looks the same.

#include <cstdint>
#include <vector>

// The pixels of a picture as stored: `height` rows of `stride` bytes, each
// pixel `bitsPerPixel` wide (8, 16, 24 or 32; fewer bits per pixel compare
// whole bytes), rows stored from the bottom up when `bottomUp` (as in most
// device-independent bitmaps). A picture of at most 8 bits per pixel names
// its colours through `palette` (one 32-bit entry per colour).
struct PixelPicture {
  const std::uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int bitsPerPixel = 0;
  bool bottomUp = false;
  std::vector<std::uint32_t> palette;
};

// A rectangle in picture coordinates, rows counted from the top, right and
// bottom excluded.
struct PixelArea {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const PixelArea&) const = default;
};

// The area of `after` that shows differently from `before`: empty when they
// look the same; the whole of `after` when they cannot be compared pixel by
// pixel (another size or layout, another palette, no pixels).
PixelArea ChangedArea(const PixelPicture& before, const PixelPicture& after);
