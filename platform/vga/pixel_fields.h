// A display's own pixel format: red, green and blue each a field of its own in the pixel, of any
// width (5 or 6 bits on a 16-bit display, 8 on most, 10 on a deep-colour one).
#pragma once

#include <cstdint>

namespace chroma80 {

struct ColourField {
  int shift = 0;  // of its lowest bit
  int bits = 8;
};

struct PixelFields {
  ColourField red{16, 8}, green{8, 8}, blue{0, 8};
};

// An 8-bit level in its field: its top bits where the field is narrower; where it is wider, its
// bits repeated down the field, so that 0xFF fills it and each level keeps its share.
constexpr std::uint32_t levelIn(std::uint32_t level8, ColourField field) {
  if (field.bits <= 0 || field.shift < 0 || field.shift >= 32) return 0;
  if (field.bits <= 8) return (level8 >> (8 - field.bits)) << field.shift;
  std::uint64_t wide = 0;
  for (int filled = 0; filled < field.bits; filled += 8) wide = wide << 8 | level8;
  const int spare = (field.bits + 7) / 8 * 8 - field.bits;
  return static_cast<std::uint32_t>((wide >> spare) << field.shift);
}

// One 0xRRGGBB pixel in the display's format.
constexpr std::uint32_t pixelIn(std::uint32_t rgb, const PixelFields& fields) {
  return levelIn((rgb >> 16) & 0xFF, fields.red) | levelIn((rgb >> 8) & 0xFF, fields.green) |
         levelIn(rgb & 0xFF, fields.blue);
}

}  // namespace chroma80
