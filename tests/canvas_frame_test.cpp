// The canvas's picture brought up to date where it changed: after any run of updates it is the
// VGA picture of the last buffer, and each update hands over just the boxes it redrew.
#include "platform/web/canvas_frame.h"

#include <gtest/gtest.h>

#include "platform/vga/vga_picture.h"

namespace chroma80 {
namespace {

const Font& font() {
  static const Font loaded = loadFont(std::nullopt);
  return loaded;
}

// The first pixel where the frame differs from the window's picture of the buffer, if any.
std::string differenceFromPicture(const CanvasFrame& frame, const ScreenBuffer& buffer,
                                  bool blink_visible) {
  const Picture picture = drawPicture(buffer, font(), blink_visible);
  const auto rgba = frame.rgba();
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const std::uint32_t pixel = picture.pixels[i];
    if (rgba[4 * i] != (pixel >> 16 & 0xFF) || rgba[4 * i + 1] != (pixel >> 8 & 0xFF) ||
        rgba[4 * i + 2] != (pixel & 0xFF) || rgba[4 * i + 3] != 0xFF) {
      return "pixel " + std::to_string(i % kPictureWidth) + "," + std::to_string(i / kPictureWidth);
    }
  }
  return "";
}

ScreenBuffer spaces(std::uint8_t attribute) {
  ScreenBuffer buffer{};
  for (int offset = 0; offset < kScreenBytes; offset += 2) {
    buffer[offset] = ' ';
    buffer[offset + 1] = attribute;
  }
  return buffer;
}

TEST(CanvasFrame, FirstUpdateDrawsTheWholePicture) {
  CanvasFrame frame(font());
  ScreenBuffer buffer = spaces(0x1E);
  buffer[cellOffset(3, 10)] = 0xC4;  // a line-drawing code: the ninth column repeats the eighth
  EXPECT_EQ(frame.update(buffer, true), (std::vector<PixelBox>{{0, 0, 720, 400}}));
  EXPECT_EQ(differenceFromPicture(frame, buffer, true), "");
  EXPECT_TRUE(frame.update(buffer, true).empty()) << "nothing changed";
}

TEST(CanvasFrame, OnlyTheChangedCellsAreRedrawn) {
  CanvasFrame frame(font());
  ScreenBuffer buffer = spaces(0x07);
  frame.update(buffer, true);
  buffer[cellOffset(6, 58)] = 'p';        // a character, as the random fill stores it
  buffer[cellOffset(25, 80) + 1] = 0x4F;  // the last attribute byte
  EXPECT_EQ(frame.update(buffer, true),
            (std::vector<PixelBox>{{57 * 9, 5 * 16, 9, 16}, {79 * 9, 24 * 16, 9, 16}}));
  EXPECT_EQ(differenceFromPicture(frame, buffer, true), "");
  buffer[cellOffset(1, 1)] = 'x';
  EXPECT_EQ(frame.update(buffer, true), (std::vector<PixelBox>{{0, 0, 9, 16}}));
  EXPECT_EQ(differenceFromPicture(frame, buffer, true), "");
}

TEST(CanvasFrame, ABlinkPhaseRedrawsTheBlinkingCellsOnly) {
  CanvasFrame frame(font());
  ScreenBuffer buffer = spaces(0x07);
  buffer[cellOffset(12, 40)] = 'B';
  buffer[cellOffset(12, 40) + 1] = 0x8E;  // blinking yellow on black
  frame.update(buffer, true);
  EXPECT_EQ(frame.update(buffer, false), (std::vector<PixelBox>{{39 * 9, 11 * 16, 9, 16}}));
  EXPECT_EQ(differenceFromPicture(frame, buffer, false), "");
  EXPECT_FALSE(frame.blinkVisibleShown());
  EXPECT_EQ(frame.update(buffer, true), (std::vector<PixelBox>{{39 * 9, 11 * 16, 9, 16}}));
  EXPECT_EQ(differenceFromPicture(frame, buffer, true), "");
}

// The page's areas in device pixels: the picture's shape cell by cell, the display's in full
// screen, and 1:1 to pan over below 720x400.
TEST(FitCanvas, CellsInDevicePixelsAndOneToOneBelowThePicture) {
  struct Case {
    PixelSize area;
    bool full_screen;
    PixelSize canvas, cell;
    bool pans;
  };
  const Case cases[] = {
      {{844, 352}, false, {720, 400}, {9, 16}, true},        // a phone on its side, 1 a CSS pixel
      {{390, 806}, false, {720, 400}, {9, 16}, true},        // upright
      {{1688, 708}, false, {1688, 708}, {16, 28}, false},    // on its side, 2 a CSS pixel
      {{1170, 2418}, false, {1170, 2418}, {14, 25}, false},  // upright, 3 a CSS pixel
      {{800, 444}, false, {800, 444}, {10, 17}, false},
      {{800, 480}, true, {800, 480}, {10, 19}, false},  // full screen: the display's shape
      {{640, 480}, true, {720, 400}, {9, 16}, true},    // a display too narrow for 1:1
  };
  for (const Case& c : cases) {
    const CanvasFit fitted = fitCanvas(c.area, c.full_screen, font());
    EXPECT_EQ(fitted.canvas, c.canvas) << c.area.width << "x" << c.area.height;
    EXPECT_EQ(fitted.fit.cell, c.cell) << c.area.width << "x" << c.area.height;
    EXPECT_EQ(fitted.pans, c.pans) << c.area.width << "x" << c.area.height;
  }
}

TEST(CanvasFrame, ANewAreaRedrawsTheWholeCanvasInItsDevicePixels) {
  CanvasFrame frame(font());
  const ScreenBuffer red = spaces(0x47);
  frame.update(red, true);
  EXPECT_TRUE(frame.resize({1688, 708}, false));
  EXPECT_EQ(frame.update(red, true), (std::vector<PixelBox>{{0, 0, 1688, 708}}));
  ASSERT_EQ(frame.rgba().size(), std::size_t{1688} * 708 * 4);
  // Red in the picture's frame (its leftover pixels too), black beside it; every pixel opaque.
  const PixelBox f = frame.fitted().fit.frame;
  long wrong = 0;
  for (int y = 0; y < 708; ++y) {
    for (int x = 0; x < 1688; ++x) {
      const bool in = x >= f.x && x < f.x + f.width && y >= f.y && y < f.y + f.height;
      const std::uint8_t* p = frame.rgba().data() + (std::size_t(y) * 1688 + x) * 4;
      wrong += p[0] != (in ? 0xAA : 0) || p[1] != 0 || p[2] != 0 || p[3] != 0xFF;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_FALSE(frame.resize({1688, 708}, false));
  EXPECT_TRUE(frame.update(red, true).empty()) << "the same area again changes nothing";
  // Below the picture's size the canvas is the picture at 1:1 whatever the area.
  EXPECT_TRUE(frame.resize({600, 350}, false));
  frame.update(red, true);
  EXPECT_FALSE(frame.resize({500, 300}, false)) << "another area, the same canvas";
  EXPECT_TRUE(frame.update(red, true).empty());
}

}  // namespace
}  // namespace chroma80
