// The colour text screen's memory: 25 rows of 80 cells, each a code page 437 character byte
// followed by its attribute byte, row by row, as a PC's colour adapter holds it.
#pragma once

#include <array>
#include <cstdint>

namespace chroma80 {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kBytesPerRow = kColumns * 2;
inline constexpr int kScreenBytes = kRows * kBytesPerRow;  // 4000

using ScreenBuffer = std::array<std::uint8_t, kScreenBytes>;

// Byte offset of the character byte of a cell; the attribute byte follows it. Rows and columns
// count from 1.
constexpr int cellOffset(int row, int column) {
  return (row - 1) * kBytesPerRow + (column - 1) * 2;
}

// Attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
constexpr std::uint8_t foregroundOf(std::uint8_t attribute) {
  return attribute & 0x0F;
}
constexpr std::uint8_t backgroundOf(std::uint8_t attribute) {
  return (attribute >> 4) & 0x07;
}
constexpr bool blinks(std::uint8_t attribute) {
  return (attribute & 0x80) != 0;
}

inline constexpr std::uint8_t kLightGreyOnBlack = 7;

// Code page 437's character 255: a glyph with no pixels, showing only the background colour.
inline constexpr std::uint8_t kBlankGlyph = 255;

constexpr bool anyCellBlinks(const ScreenBuffer& buffer) {
  for (int offset = 1; offset < kScreenBytes; offset += 2) {
    if (blinks(buffer[offset])) return true;
  }
  return false;
}

}  // namespace chroma80
