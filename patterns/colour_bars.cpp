// Seven vertical bars (red, green, blue, magenta, light grey, brown, cyan) with black gaps. Rows
// 1-24 go through the cursor; row 25 is stored byte by byte, so the last text row's held-back
// scroll never happens.
#include <array>
#include <cstdint>
#include <string>

#include "patterns/patterns.h"

namespace chroma80 {
namespace {

constexpr std::array<Colour, 6> kRepeatingBarColours{
    Colour::Red, Colour::Green, Colour::Blue, Colour::Magenta, Colour::LightGrey, Colour::Brown};
constexpr Colour kLastBarColour = Colour::Cyan;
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
    {1, 7, attribute(Colour::LightGrey, Colour::Red)},
    {8, 13, kLightGreyOnBlack},
    {14, 20, attribute(Colour::LightBlue, Colour::Green)},
    {21, 26, kLightGreyOnBlack},
    {27, 33, attribute(Colour::Magenta, Colour::Blue)},
    {34, 39, kLightGreyOnBlack},
    {40, 46, attribute(Colour::Blue, Colour::Magenta)},
    {47, 52, kLightGreyOnBlack},
    {53, 59, attribute(Colour::LightBlue, Colour::LightGrey)},
    {60, 65, kLightGreyOnBlack},
    {66, 72, attribute(Colour::Magenta, Colour::Brown)},
    {73, 78, kLightGreyOnBlack},
    {79, 80, attribute(Colour::LightMagenta, Colour::Cyan)},
}};

std::uint8_t bottomAttribute(int column) {
  for (const auto& run : kBottomRow) {
    if (column >= run.first_column && column <= run.last_column) return run.attribute;
  }
  return kLightGreyOnBlack;
}

void storeBottomCell(Console& console, int column) {
  const int offset = cellOffset(kRows, column);
  console.storeScreenByte(static_cast<float>(offset), kBlankGlyph);
  console.storeScreenByte(static_cast<float>(offset + 1), bottomAttribute(column));
}

// Row 25 in the order the picture has always been stored: cells of columns 1-20, then the
// characters and the attributes of the gap at 21-26 as two passes, then cells of columns 27-80.
void storeBottomRow(Console& console) {
  for (int column = 1; column <= 20; ++column) storeBottomCell(console, column);
  for (int column = 21; column <= 26; ++column) {
    console.storeScreenByte(static_cast<float>(cellOffset(kRows, column)), kBlankGlyph);
  }
  for (int column = 21; column <= 26; ++column) {
    console.storeScreenByte(static_cast<float>(cellOffset(kRows, column) + 1), kLightGreyOnBlack);
  }
  for (int column = 27; column <= kColumns; ++column) storeBottomCell(console, column);
}

}  // namespace

void drawColourBars(Console& console) {
  console.clearScreen();
  const std::string bar(kBarWidth, static_cast<char>(kBlankGlyph));
  const std::string gap(kGapWidth, ' ');
  const std::string last_bar(2, static_cast<char>(kBlankGlyph));
  for (int row = 1; row <= kRows - 1; ++row) {
    for (Colour colour : kRepeatingBarColours) {
      console.setColours(Colour::Black, colour);
      console.writeText(bar);
      console.setColours(Colour::LightGrey, Colour::Black);
      console.writeText(gap);
    }
    console.setColours(Colour::Black, kLastBarColour);
    console.writeText(last_bar);
    console.setColours(Colour::LightGrey, Colour::Black);
  }
  storeBottomRow(console);
}

}  // namespace chroma80
