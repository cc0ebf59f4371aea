// The one rule by which a display of pixels is brought up to date: whole where what it shows is
// not known, the changed cells otherwise; either way it ends as a whole draw of the same screen.
#include "platform/vga/pixel_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace chroma80 {
namespace {

const Font& font() {
  static const Font loaded = loadFont(std::nullopt);
  return loaded;
}

// A display of this size with the picture fitted over it by the display's own shape.
struct Display {
  PixelSize size;
  std::vector<std::uint32_t> pixels;
  explicit Display(PixelSize display_size)
      : size(display_size),
        pixels(static_cast<std::size_t>(display_size.width) * display_size.height, 0x123456) {}
  DisplayPixels target() { return {pixels.data(), size.width, 0}; }
  CellFit fit() const { return fitCells(size, {kCellWidth, font().height}, FitRule::Fill); }
};

ScreenBuffer fieldOf(std::uint8_t attribute) {
  ScreenBuffer screen{};
  for (int offset = 0; offset < kScreenBytes; offset += 2) {
    screen[offset] = 0xB1;
    screen[offset + 1] = attribute;
  }
  return screen;
}

// The pixels a frame never drawn before gives for this screen.
std::vector<std::uint32_t> drawnWhole(PixelSize size, const ScreenBuffer& screen, bool blink) {
  Display fresh(size);
  PixelFrame frame(font());
  frame.fitTo(fresh.size, fresh.fit());
  frame.draw(screen, blink, fresh.target());
  return fresh.pixels;
}

TEST(PixelFrame, TheFirstDrawIsWholeAndAnUnchangedOneSendsNothing) {
  Display display({1024, 768});
  PixelFrame frame(font());
  frame.fitTo(display.size, display.fit());
  EXPECT_TRUE(frame.stale());
  const ScreenBuffer screen = fieldOf(0x1E);
  EXPECT_EQ(frame.draw(screen, true, display.target()), (std::vector<PixelBox>{{0, 0, 1024, 768}}));
  EXPECT_FALSE(frame.stale());
  EXPECT_EQ(display.pixels, drawnWhole(display.size, screen, true));
  EXPECT_TRUE(frame.draw(screen, true, display.target()).empty());
  EXPECT_TRUE(frame.draw(screen, false, display.target()).empty()) << "nothing blinks";
}

TEST(PixelFrame, ChangedCellsAndBlinkPhasesEndAsAWholeDrawWould) {
  Display display({1366, 768});  // cells of uneven widths
  PixelFrame frame(font());
  frame.fitTo(display.size, display.fit());
  ScreenBuffer screen = fieldOf(0x07);
  frame.draw(screen, true, display.target());
  screen[cellOffset(1, 1)] = 'A';
  screen[cellOffset(25, 80) + 1] = 0xCE;  // blinking, at the corner: its margins change too
  screen[cellOffset(12, 40)] = 0xDB;
  const std::vector<PixelBox> boxes = frame.draw(screen, true, display.target());
  EXPECT_FALSE(boxes.empty());
  for (const PixelBox& box : boxes) {
    EXPECT_LT(box.width * box.height, display.size.width * display.size.height / 4);
  }
  EXPECT_EQ(display.pixels, drawnWhole(display.size, screen, true));
  EXPECT_FALSE(frame.draw(screen, false, display.target()).empty()) << "the corner blinks";
  EXPECT_EQ(display.pixels, drawnWhole(display.size, screen, false));
}

TEST(PixelFrame, AnInvalidatedOrRefittedFrameDrawsWholeAgain) {
  Display display({800, 600});
  PixelFrame frame(font());
  frame.fitTo(display.size, display.fit());
  const ScreenBuffer screen = fieldOf(0x4F);
  frame.draw(screen, true, display.target());

  frame.fitTo(display.size, display.fit());
  EXPECT_FALSE(frame.stale()) << "the same fit again";
  frame.invalidate();
  std::fill(display.pixels.begin(), display.pixels.end(), 0);  // what the display lost
  EXPECT_EQ(frame.draw(screen, true, display.target()), (std::vector<PixelBox>{{0, 0, 800, 600}}));
  EXPECT_EQ(display.pixels, drawnWhole(display.size, screen, true));

  Display larger({1600, 1200});
  frame.fitTo(larger.size, larger.fit());
  EXPECT_TRUE(frame.stale());
  EXPECT_EQ(frame.draw(screen, true, larger.target()), (std::vector<PixelBox>{{0, 0, 1600, 1200}}));
  EXPECT_EQ(larger.pixels, drawnWhole(larger.size, screen, true));
}

}  // namespace
}  // namespace chroma80
