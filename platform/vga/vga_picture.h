// The text screen as a VGA draws it: cells 9 pixels wide, the font's 8 glyph pixels and a ninth
// that repeats the eighth for the line-drawing codes 0xC0-0xDF (so box lines run unbroken) and is
// background for the rest. A blinking cell shows its background in the hidden phase. Pure: a
// buffer and a font in, 0xRRGGBB pixels out.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "console/screen_buffer.h"
#include "platform/vga/font.h"

namespace chroma80 {

inline constexpr int kCellWidth = 9;
inline constexpr int kPictureWidth = kColumns * kCellWidth;  // 720

// The nine pixels of one scanline of one cell.
std::array<std::uint32_t, kCellWidth> cellScanline(std::uint8_t character, std::uint8_t attribute,
                                                   int scanline, const Font& font,
                                                   bool blink_visible);

struct Picture {
  int width = kPictureWidth;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // row by row, 0xRRGGBB
};

Picture drawPicture(const ScreenBuffer& buffer, const Font& font, bool blink_visible);

// Draws into pixels of width kPictureWidth and height kRows * font.height.
void drawPictureInto(const ScreenBuffer& buffer, const Font& font, bool blink_visible,
                     std::span<std::uint32_t> pixels);

}  // namespace chroma80
