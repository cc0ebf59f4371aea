// The crosshatch and the dot grid: a mark in every odd column and a filler in every even one, on
// all 25 rows. Rows 1-24 go through the cursor a character at a time; row 25 is stored in passes:
// blanks, attributes, then the marks (and for the crosshatch the hyphens) over them.
#include <cstdint>
#include <optional>
#include <string>

#include "patterns/patterns.h"

namespace chroma80 {
namespace {

constexpr std::uint8_t kCross = 197;  // box-drawing cross
constexpr std::uint8_t kHyphen = '-';
constexpr std::uint8_t kDot = 249;  // small centred dot

void storeEvery(Console& console, int first_offset, int step, std::uint8_t value) {
  for (int offset = first_offset; offset < kScreenBytes; offset += step) {
    console.storeScreenByte(static_cast<float>(offset), value);
  }
}

// fill_on_bottom_row: the even columns' character on row 25, where the blank of the first pass
// does not already stand for it.
void drawGrid(Console& console, std::uint8_t mark, std::uint8_t filler,
              std::optional<std::uint8_t> fill_on_bottom_row) {
  console.clearScreen();
  const std::string mark_text(1, static_cast<char>(mark));
  const std::string filler_text(1, static_cast<char>(filler));
  for (int row = 1; row <= kRows - 1; ++row) {
    for (int pair = 1; pair <= kColumns / 2; ++pair) {
      console.writeText(mark_text);
      console.writeText(filler_text);
    }
  }
  const int bottom = cellOffset(kRows, 1);
  storeEvery(console, bottom, 2, kBlankGlyph);
  storeEvery(console, bottom + 1, 2, kLightGreyOnBlack);
  storeEvery(console, bottom, 4, mark);
  if (fill_on_bottom_row) storeEvery(console, bottom + 2, 4, *fill_on_bottom_row);
}

}  // namespace

void drawCrosshatch(Console& console) {
  drawGrid(console, kCross, kHyphen, kHyphen);
}

void drawDots(Console& console) {
  drawGrid(console, kDot, ' ', std::nullopt);
}

}  // namespace chroma80
