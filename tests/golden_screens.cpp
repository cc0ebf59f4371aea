/*
 * Builds the exact bytes expected of each 80 by 25 text screen and compares a screen buffer with
 * them. expectedScreen chooses a builder by screen; each builder starts from a fresh Picture,
 * draws on it in order, later writes replacing earlier ones, and returns a copy of its buffer.
 * Rows and columns count from 1, and a cell is a character byte followed by its attribute byte.
 * sameScreen compares bytes, not looks, so the characters 32 and 255 count as different even
 * though both show as blanks.
 */
#include "golden_screens.h"

#include <sstream>

namespace chroma80::testing {
namespace {

class Picture {
 public:
  // Without this an untouched cell would hold character 0 with attribute 0; the builders rely on a
  // space with attribute 7 wherever they draw nothing.
  Picture() { fill(1, kRows, ' ', 7); }
  void set(int row, int column, int character, int attribute) {
    buffer[cellOffset(row, column)] = static_cast<std::uint8_t>(character);
    buffer[cellOffset(row, column) + 1] = static_cast<std::uint8_t>(attribute);
  }
  void fill(int first_row, int last_row, int character, int attribute) {
    for (int row = first_row; row <= last_row; ++row) {
      for (int column = 1; column <= kColumns; ++column) set(row, column, character, attribute);
    }
  }
  void text(int row, int column, std::string_view text, int attribute = 7) {
    for (char c : text) set(row, column++, static_cast<std::uint8_t>(c), attribute);
  }
  ScreenBuffer buffer{};
};

ScreenBuffer menu(const CreditLines& credits) {
  Picture p;
  p.set(1, 1, '+', 7);
  p.set(1, 80, '+', 7);
  p.set(3, 15, 255, 64);
  p.set(3, 16, 255, 32);
  p.set(3, 17, 255, 16);
  p.text(3, 18, " PATTERN GENERATOR PROGRAM FOR COLOR MONITORS");
  p.text(4, 27, credits[0]);
  p.text(5, 22, credits[1]);
  p.text(6, 27, credits[2]);
  p.text(7, 28, credits[3]);
  p.text(9, 15, "PLEASE SELECT FROM THE FOLLOWING MENU:");
  p.text(11, 20, "(C)OLOR BARS");
  p.text(12, 20, "(X) = CROSSHATCH");
  p.text(13, 20, "(D)OTS");
  p.text(14, 20, "(R)ED FIELD");
  p.text(15, 20, "(G)REEN FIELD");
  p.text(16, 20, "(B)LUE FIELD");
  p.text(17, 20, "(W)HITE FIELD");
  p.text(18, 20, "(T)EXT MODE");
  p.text(19, 20, "(Z) = RANDOM FILL");
  p.text(20, 20, "UP/DN ARROW = NEXT/PREV SCREEN");
  p.text(21, 20, "<ESC> = MAIN MENU OR EXIT PROGRAM");
  p.text(23, 15, "PRESS A KEY");
  // Must come before the two corners below, which it would otherwise overwrite.
  p.fill(25, 25, 255, 7);
  p.set(25, 1, '+', 7);
  p.set(25, 80, '+', 7);
  return p.buffer;
}

ScreenBuffer colourBars() {
  struct Run {
    int first, last, top_character, top_attribute, bottom_attribute;
  };
  // The runs cover columns 1 to 80 without a gap, both ends included. Within a bar the bottom row
  // keeps the background, held in the attribute's high four bits, and changes only the low ones:
  // 64 / 16 and 71 / 16 are both 4.
  constexpr Run kRuns[] = {
      {1, 7, 255, 64, 71},     {8, 13, 32, 7, 7},  {14, 20, 255, 32, 41},  {21, 26, 32, 7, 7},
      {27, 33, 255, 16, 21},   {34, 39, 32, 7, 7}, {40, 46, 255, 80, 81},  {47, 52, 32, 7, 7},
      {53, 59, 255, 112, 121}, {60, 65, 32, 7, 7}, {66, 72, 255, 96, 101}, {73, 78, 32, 7, 7},
      {79, 80, 255, 48, 61},
  };
  Picture p;
  for (const Run& run : kRuns) {
    for (int column = run.first; column <= run.last; ++column) {
      for (int row = 1; row <= 24; ++row) p.set(row, column, run.top_character, run.top_attribute);
      p.set(25, column, 255, run.bottom_attribute);
    }
  }
  return p.buffer;
}

ScreenBuffer grid(int mark, int even_top, int even_bottom) {
  Picture p;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const int even = row == kRows ? even_bottom : even_top;
      p.set(row, column, column % 2 == 1 ? mark : even, 7);
    }
  }
  return p.buffer;
}

ScreenBuffer field(int attribute) {
  Picture p;
  p.fill(1, kRows, 255, attribute);
  return p.buffer;
}

ScreenBuffer textMode() {
  Picture p;
  // Characters run from 33 to 169 and start over every 137 cells, regardless of row ends: k = 137
  // falls on row 2, column 58, and holds 33 again.
  for (int k = 0; k < 2000; ++k) p.set(k / 80 + 1, k % 80 + 1, 33 + k % 137, 7);
  return p.buffer;
}

}  // namespace

ScreenBuffer expectedScreen(ScreenId screen, const CreditLines& credits) {
  switch (screen) {
    case ScreenId::MainMenu:
      return menu(credits);
    case ScreenId::ColourBars:
      return colourBars();
    case ScreenId::Crosshatch:
      return grid(197, '-', '-');
    case ScreenId::Dots:
      return grid(249, ' ', 255);
    case ScreenId::RedField:
      return field(71);
    case ScreenId::GreenField:
      return field(41);
    case ScreenId::BlueField:
      return field(21);
    case ScreenId::WhiteField:
      return field(121);
    case ScreenId::TextMode:
      return textMode();
    case ScreenId::RandomFill:
      return Picture{}.buffer;  // as entered, before the first store
  }
  return {};
}

::testing::AssertionResult sameScreen(const ScreenBuffer& expected, const ScreenBuffer& actual) {
  std::ostringstream wrong;
  int mismatches = 0;
  for (int offset = 0; offset < kScreenBytes; ++offset) {
    if (expected[offset] == actual[offset]) continue;
    if (++mismatches <= 5) {
      // Turns the offset back into a row and column counted from 1: with 160 bytes a row, offset
      // 163 is the attribute at row 2, column 2. int{} makes the bytes print as numbers, not
      // characters.
      wrong << "\n  row " << offset / kBytesPerRow + 1 << " column "
            << offset % kBytesPerRow / 2 + 1 << (offset % 2 ? " attribute" : " character")
            << " (offset " << offset << "): expected " << int{expected[offset]} << ", got "
            << int{actual[offset]};
    }
  }
  if (mismatches == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << mismatches << " bytes differ:" << wrong.str();
}

}  // namespace chroma80::testing
