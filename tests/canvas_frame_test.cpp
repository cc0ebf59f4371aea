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

}  // namespace
}  // namespace chroma80
