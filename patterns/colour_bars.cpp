// Seven vertical bars (red, green, blue, magenta, light grey, brown, cyan) with black gaps. Rows
// 1-24 go through the cursor; row 25 is stored byte by byte, so the last text row's held-back
// scroll never happens.
#include <array>
#include <cstdint>
#include <string>

#include "patterns/patterns.h"

namespace chroma80 {
namespace {

constexpr std::array<int, 6> kRepeatingBarColours{4, 2, 1, 5, 7, 6};
constexpr int kLastBarColour = 3;
constexpr int kBarWidth = 7;
constexpr int kGapWidth = 6;

// Row 25 shows the same bars but holds its own bytes: blank glyphs in the gaps too, and
// foregrounds that do not show on a blank.
struct BottomRun {
  int first_column;
  int last_column;
  std::uint8_t attribute;
};
constexpr std::array<BottomRun, 13> kBottomRow{{
    {1, 7, 71},
    {8, 13, 7},
    {14, 20, 41},
    {21, 26, 7},
    {27, 33, 21},
    {34, 39, 7},
    {40, 46, 81},
    {47, 52, 7},
    {53, 59, 121},
    {60, 65, 7},
    {66, 72, 101},
    {73, 78, 7},
    {79, 80, 61},
}};
constexpr std::uint8_t kBlank = 255;

std::uint8_t bottomAttribute(int column) {
  for (const auto& run : kBottomRow) {
    if (column >= run.first_column && column <= run.last_column) return run.attribute;
  }
  return kLightGreyOnBlack;
}

void storeBottomCell(Console& console, int column) {
  const int offset = cellOffset(kRows, column);
  console.storeScreenByte(static_cast<float>(offset), kBlank);
  console.storeScreenByte(static_cast<float>(offset + 1), bottomAttribute(column));
}

// Row 25 in the order the picture has always been stored: cells of columns 1-20, then the
// characters and the attributes of the gap at 21-26 as two passes, then cells of columns 27-80.
void storeBottomRow(Console& console) {
  for (int column = 1; column <= 20; ++column) storeBottomCell(console, column);
  for (int column = 21; column <= 26; ++column) {
    console.storeScreenByte(static_cast<float>(cellOffset(kRows, column)), kBlank);
  }
  for (int column = 21; column <= 26; ++column) {
    console.storeScreenByte(static_cast<float>(cellOffset(kRows, column) + 1), kLightGreyOnBlack);
  }
  for (int column = 27; column <= kColumns; ++column) storeBottomCell(console, column);
}

}  // namespace

void drawColourBars(Console& console) {
  console.clearScreen();
  const std::string bar(kBarWidth, static_cast<char>(kBlank));
  const std::string gap(kGapWidth, ' ');
  const std::string last_bar(2, static_cast<char>(kBlank));
  for (int row = 1; row <= kRows - 1; ++row) {
    for (int colour : kRepeatingBarColours) {
      console.setColours(0, colour);
      console.writeText(bar);
      console.setColours(7, 0);
      console.writeText(gap);
    }
    console.setColours(0, kLastBarColour);
    console.writeText(last_bar);
    console.setColours(7, 0);
  }
  storeBottomRow(console);
}

}  // namespace chroma80
