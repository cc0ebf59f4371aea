#include "platform/vga/vga_picture.h"

#include "console/palette.h"

namespace chroma80 {
namespace {

constexpr std::uint32_t packed(const Rgb& rgb) {
  return static_cast<std::uint32_t>(rgb.r) << 16 | static_cast<std::uint32_t>(rgb.g) << 8 | rgb.b;
}

constexpr bool repeatsEighthColumn(std::uint8_t character) {
  return character >= 0xC0 && character <= 0xDF;
}

}  // namespace

std::array<std::uint32_t, kCellWidth> cellScanline(std::uint8_t character, std::uint8_t attribute,
                                                   int scanline, const Font& font,
                                                   bool blink_visible) {
  const std::uint32_t background = packed(kPcPalette[backgroundOf(attribute)]);
  const std::uint32_t foreground = blinks(attribute) && !blink_visible
                                       ? background
                                       : packed(kPcPalette[foregroundOf(attribute)]);
  const std::uint8_t bits = font.glyphs[character][scanline];
  std::array<std::uint32_t, kCellWidth> pixels{};
  for (int x = 0; x < kGlyphWidth; ++x) pixels[x] = (bits & (0x80 >> x)) ? foreground : background;
  pixels[8] = repeatsEighthColumn(character) ? pixels[7] : background;
  return pixels;
}

void drawPictureInto(const ScreenBuffer& buffer, const Font& font, bool blink_visible,
                     std::span<std::uint32_t> pixels) {
  for (int row = 0; row < kRows; ++row) {
    for (int scanline = 0; scanline < font.height; ++scanline) {
      std::uint32_t* line = pixels.data() + (row * font.height + scanline) * kPictureWidth;
      for (int column = 0; column < kColumns; ++column) {
        const int offset = cellOffset(row + 1, column + 1);
        const auto cell =
            cellScanline(buffer[offset], buffer[offset + 1], scanline, font, blink_visible);
        std::copy(cell.begin(), cell.end(), line + column * kCellWidth);
      }
    }
  }
}

Picture drawPicture(const ScreenBuffer& buffer, const Font& font, bool blink_visible) {
  Picture picture;
  picture.height = kRows * font.height;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  drawPictureInto(buffer, font, blink_visible, picture.pixels);
  return picture;
}

}  // namespace chroma80
