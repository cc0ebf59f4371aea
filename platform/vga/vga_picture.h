// The text screen as a VGA draws it: cells 9 pixels wide, the font's 8 glyph pixels and a ninth
// that repeats the eighth for the line-drawing codes 0xC0-0xDF (so box lines run unbroken) and is
// background for the rest. A blinking cell shows its background in the hidden phase. Pure: a
// buffer and a font in, 0xRRGGBB pixels out.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

#include "console/palette.h"
#include "console/screen_buffer.h"
#include "platform/vga/font.h"

namespace chroma80 {

inline constexpr int kCellWidth = 9;
inline constexpr int kPictureWidth = kColumns * kCellWidth;  // 720

// A set of the screen's cells: bit row * kColumns + column, both from 0.
inline constexpr int kCells = kRows * kColumns;
using CellSet = std::bitset<kCells>;

// A colour as 0xRRGGBB.
constexpr std::uint32_t packedRgb(const Rgb& rgb) {
  return static_cast<std::uint32_t>(rgb.r) << 16 | static_cast<std::uint32_t>(rgb.g) << 8 | rgb.b;
}

// The 0xRRGGBB colour of a cell's background.
std::uint32_t backgroundPixel(std::uint8_t attribute);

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

// The same, for the given cells only; the others' pixels are left as they are.
void drawCellsInto(const ScreenBuffer& buffer, const Font& font, bool blink_visible,
                   const CellSet& cells, std::span<std::uint32_t> pixels);

// Whether a cell looks different in the two blink phases: a blinking cell with pixels of its
// glyph in a colour other than its background (a blinking blank, or a glyph in its own background
// colour, looks the same in both).
bool blinkChangesLook(std::uint8_t character, std::uint8_t attribute, const Font& font);
bool anyBlinkChangesLook(const ScreenBuffer& buffer, const Font& font);

}  // namespace chroma80
