/*
 * Renders the text buffer into 0xRRGGBB pixels at one picture pixel per VGA dot. Whole and partial
 * drawing both go cell by cell through drawCell, which places the scanlines that cellScanline
 * computes, so a cell looks the same either way. The blink tests at the end tell whether a change
 * of phase would alter any pixel.
 */
#include "platform/vga/vga_picture.h"

#include <algorithm>

#include "console/palette.h"

namespace chroma80 {
namespace {

constexpr bool repeatsEighthColumn(std::uint8_t character) {
  return character >= 0xC0 && character <= 0xDF;
}

}  // namespace

std::uint32_t backgroundPixel(std::uint8_t attribute) {
  return packedRgb(kPcPalette[backgroundOf(attribute)]);
}

std::array<std::uint32_t, kCellWidth> cellScanline(std::uint8_t character, std::uint8_t attribute,
                                                   int scanline, const Font& font,
                                                   bool blink_visible) {
  const std::uint32_t background = backgroundPixel(attribute);
  // In the hidden phase the glyph takes the background colour, so the code below needs no case for
  // blinking.
  const std::uint32_t foreground = blinks(attribute) && !blink_visible
                                       ? background
                                       : packedRgb(kPcPalette[foregroundOf(attribute)]);
  const std::uint8_t bits = font.glyphs[character][scanline];
  std::array<std::uint32_t, kCellWidth> pixels{};
  // The highest bit is the leftmost pixel: 0x81 lights pixels 0 and 7.
  for (int x = 0; x < kGlyphWidth; ++x) pixels[x] = (bits & (0x80 >> x)) ? foreground : background;
  // A row of 0xFF gives nine lit pixels for code 0xC4, but eight and a gap for code 0x41.
  pixels[8] = repeatsEighthColumn(character) ? pixels[7] : background;
  return pixels;
}

namespace {

void drawCell(const ScreenBuffer& buffer, const Font& font, bool blink_visible, int cell,
              std::span<std::uint32_t> pixels) {
  const int row = cell / kColumns, column = cell % kColumns;
  const int offset = cellOffset(row + 1, column + 1);
  for (int scanline = 0; scanline < font.height; ++scanline) {
    const auto line =
        cellScanline(buffer[offset], buffer[offset + 1], scanline, font, blink_visible);
    // With 16 scanlines, cell 81 is row 1, column 1, and its first pixel lies at 16 * 720 + 9 =
    // 11529.
    std::copy(
        line.begin(), line.end(),
        pixels.begin() + (row * font.height + scanline) * kPictureWidth + column * kCellWidth);
  }
}

}  // namespace

void drawPictureInto(const ScreenBuffer& buffer, const Font& font, bool blink_visible,
                     std::span<std::uint32_t> pixels) {
  for (int cell = 0; cell < kCells; ++cell) drawCell(buffer, font, blink_visible, cell, pixels);
}

void drawCellsInto(const ScreenBuffer& buffer, const Font& font, bool blink_visible,
                   const CellSet& cells, std::span<std::uint32_t> pixels) {
  for (int cell = 0; cell < kCells; ++cell) {
    if (cells[cell]) drawCell(buffer, font, blink_visible, cell, pixels);
  }
}

bool blinkChangesLook(std::uint8_t character, std::uint8_t attribute, const Font& font) {
  if (!blinks(attribute) || foregroundOf(attribute) == backgroundOf(attribute)) return false;
  const auto& glyph = font.glyphs[character];
  // Only the first font.height rows count, as drawCell draws no others.
  return std::any_of(glyph.begin(), glyph.begin() + font.height,
                     [](std::uint8_t bits) { return bits != 0; });
}

bool anyBlinkChangesLook(const ScreenBuffer& buffer, const Font& font) {
  // Two bytes a cell, character then attribute.
  for (int offset = 0; offset < kScreenBytes; offset += 2) {
    if (blinkChangesLook(buffer[offset], buffer[offset + 1], font)) return true;
  }
  return false;
}

Picture drawPicture(const ScreenBuffer& buffer, const Font& font, bool blink_visible) {
  Picture picture;
  picture.height = kRows * font.height;
  // Sized before drawing, because drawPictureInto writes through a span and cannot grow it.
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  drawPictureInto(buffer, font, blink_visible, picture.pixels);
  return picture;
}

}  // namespace chroma80
