// The part of a picture that a new frame changes: what the picture control
// repaints when an animation moves on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture_change.h"

namespace {

// A 4 × 3 picture of 8-bit pixels, rows of 4 bytes padded to 8, written as
// text from the top row down: one digit per pixel.
struct Picture {
  std::vector<std::uint8_t> bytes;
  PixelPicture pixels;
};

Picture Make(const std::vector<std::string>& rows, bool bottomUp = false, std::vector<std::uint32_t> palette = {1, 2}) {
  Picture p;
  const int height = static_cast<int>(rows.size()), width = static_cast<int>(rows[0].size()), stride = 8;
  p.bytes.assign(static_cast<std::size_t>(height * stride), 0xEE);
  for (int row = 0; row < height; ++row) {
    const int stored = bottomUp ? height - 1 - row : row;
    for (int x = 0; x < width; ++x)
      p.bytes[static_cast<std::size_t>(stored * stride + x)] = static_cast<std::uint8_t>(rows[row][x] - '0');
  }
  p.pixels = {p.bytes.data(), width, height, stride, 8, bottomUp, std::move(palette)};
  return p;
}

const std::vector<std::string> kFrame = {"0000", "0110", "0000"};

struct Case {
  std::string name;
  std::vector<std::string> next;
  bool bottomUp;
  PixelArea expected;
};

TEST(ChangedArea, IsTheSmallestRectangleAroundTheChangedPixels) {
  const std::vector<Case> cases = {
      {"the same frame: nothing to repaint", kFrame, false, {}},
      {"the same frame stored bottom up", kFrame, true, {}},
      {"one pixel", {"0000", "0100", "0000"}, false, {2, 1, 3, 2}},
      {"one pixel, bottom up: rows still count from the top", {"0000", "0100", "0000"}, true, {2, 1, 3, 2}},
      {"two corners span the whole picture", {"1000", "0110", "0001"}, false, {0, 0, 4, 3}},
      {"pixels apart on two rows", {"0000", "1110", "0100"}, false, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture before = Make(kFrame, c.bottomUp), after = Make(c.next, c.bottomUp);
    EXPECT_EQ(ChangedArea(before.pixels, after.pixels), c.expected);
  }
}

TEST(ChangedArea, PaddingBeyondTheRowIsNoChange) {
  Picture before = Make(kFrame), after = Make(kFrame);
  after.bytes[4] = 0x11;  // the padding of the top row
  EXPECT_TRUE(ChangedArea(before.pixels, after.pixels).Empty());
}

TEST(ChangedArea, WiderPixelsAndPackedPixelsMapBackToPixels) {
  // 24 bits per pixel: byte 7 is the second byte of pixel 2.
  std::vector<std::uint8_t> a(12, 0), b(12, 0);
  b[7] = 1;
  const PixelPicture wide{a.data(), 4, 1, 12, 24, false, {}};
  PixelPicture wideAfter = wide;
  wideAfter.bits = b.data();
  EXPECT_EQ(ChangedArea(wide, wideAfter), (PixelArea{2, 0, 3, 1}));
  // 4 bits per pixel: byte 1 holds pixels 2 and 3.
  const PixelPicture packed{a.data(), 6, 1, 4, 4, false, {0, 1}};
  PixelPicture packedAfter = packed;
  packedAfter.bits = b.data() + 6;  // byte 1 of it is b[7]
  EXPECT_EQ(ChangedArea(packed, packedAfter), (PixelArea{2, 0, 4, 1}));
}

TEST(ChangedArea, PicturesThatCannotBeComparedAreRepaintedWhole) {
  const Picture frame = Make(kFrame);
  const PixelArea whole{0, 0, 4, 3};
  const Picture otherPalette = Make(kFrame, false, {1, 3});
  EXPECT_EQ(ChangedArea(frame.pixels, otherPalette.pixels), whole);
  const Picture taller = Make({"0000", "0110", "0000", "0000"});
  EXPECT_EQ(ChangedArea(taller.pixels, frame.pixels), whole);
  const Picture flipped = Make(kFrame, true);
  EXPECT_EQ(ChangedArea(flipped.pixels, frame.pixels), whole);
  PixelPicture none = frame.pixels;
  none.bits = nullptr;
  EXPECT_EQ(ChangedArea(none, frame.pixels), whole);
}

}  // namespace
