/*
 * Finds one rectangle that covers the differences between two pictures. Pictures of unlike size,
 * layout or palette are not compared: the whole new one counts as changed.
 */
#include "picture_change.h"

#include <algorithm>
#include <cstring>

namespace {

PixelArea Whole(const PixelPicture& p) { return {0, 0, std::max(p.width, 0), std::max(p.height, 0)}; }

bool Comparable(const PixelPicture& a, const PixelPicture& b) {
  return a.bits && b.bits && a.width > 0 && a.height > 0 && a.width == b.width && a.height == b.height &&
         a.stride == b.stride && a.bitsPerPixel == b.bitsPerPixel && a.bitsPerPixel > 0 && a.bottomUp == b.bottomUp &&
         a.palette == b.palette;
}

}  // namespace

PixelArea ChangedArea(const PixelPicture& before, const PixelPicture& after) {
  if (!Comparable(before, after)) return Whole(after);
  const int bytesPerPixel = std::max(after.bitsPerPixel / 8, 1);
  // Below 8 bits a byte holds several pixels: at 1 bit, a difference in byte 2 marks columns 16 to
  // 23.
  const int pixelsPerByte = after.bitsPerPixel < 8 ? 8 / after.bitsPerPixel : 1;
  const int rowBytes = (after.width * after.bitsPerPixel + 7) / 8;
  // Starts inside out, so that the first differing row sets all four sides.
  PixelArea changed{after.width, after.height, 0, 0};
  for (int stored = 0; stored < after.height; ++stored) {
    const std::uint8_t* a = before.bits + static_cast<std::size_t>(stored) * after.stride;
    const std::uint8_t* b = after.bits + static_cast<std::size_t>(stored) * after.stride;
    if (std::memcmp(a, b, static_cast<std::size_t>(rowBytes)) == 0) continue;
    // memcmp has found a difference, so both scans stop within the row.
    int first = 0, last = rowBytes - 1;
    while (a[first] == b[first]) ++first;
    while (a[last] == b[last]) --last;
    // Bottom-up pictures store the last row first: with height 10, stored row 0 is row 9.
    const int row = after.bottomUp ? after.height - 1 - stored : stored;
    const int left = (first / bytesPerPixel) * pixelsPerByte;
    const int right = std::min((last / bytesPerPixel + 1) * pixelsPerByte, after.width);
    changed.left = std::min(changed.left, left);
    changed.right = std::max(changed.right, right);
    changed.top = std::min(changed.top, row);
    changed.bottom = std::max(changed.bottom, row + 1);
  }
  return changed.Empty() ? PixelArea{} : changed;
}
