/*
 * Draws the menu in two ways. The corners of row 1, the title, the credits and the menu lines are
 * written through the cursor, top to bottom, while row 25 goes straight into screen memory. The
 * order matters: the texts after the title set no colours of their own and rely on the light grey
 * on black chosen just before it.
 */
#include "menu/main_menu.h"

#include <cstdint>

namespace chroma80 {
namespace {

struct PlacedText {
  int row;
  int column;
  std::string_view text;
};

constexpr std::array<int, 4> kCreditRows{4, 5, 6, 7};
// Goes index by index with kCreditRows and kCreditLengths, and centres each credit near column 39:
// 24 characters from column 27 end at column 50.
constexpr std::array<int, 4> kCreditColumns{27, 22, 27, 28};

// The letters here are only text; the keys that act are those in kScreens, so a change to either
// has to be made in both.
constexpr std::array<PlacedText, 13> kMenuTexts{{
    {9, 15, "PLEASE SELECT FROM THE FOLLOWING MENU:"},
    {11, 20, "(C)OLOR BARS"},
    {12, 20, "(X) = CROSSHATCH"},
    {13, 20, "(D)OTS"},
    {14, 20, "(R)ED FIELD"},
    {15, 20, "(G)REEN FIELD"},
    {16, 20, "(B)LUE FIELD"},
    {17, 20, "(W)HITE FIELD"},
    {18, 20, "(T)EXT MODE"},
    {19, 20, "(Z) = RANDOM FILL"},
    {20, 20, "UP/DN ARROW = NEXT/PREV SCREEN"},
    {21, 20, "<ESC> = MAIN MENU OR EXIT PROGRAM"},
    {23, 15, "PRESS A KEY"},
}};

// Blank glyphs on red, green and blue before the title.
constexpr std::array<Colour, 3> kTitleBlocks{Colour::Red, Colour::Green, Colour::Blue};
constexpr std::string_view kTitle = " PATTERN GENERATOR PROGRAM FOR COLOR MONITORS";
constexpr char kBlankText[] = {static_cast<char>(kBlankGlyph), 0};
constexpr std::uint8_t kCorner = '+';

void placeText(Console& console, const PlacedText& placed) {
  console.moveCursor(placed.row, placed.column);
  console.writeText(placed.text);
  console.endLine();
}

// Row 25 is stored directly: a character written through the cursor at its last column would
// scroll the rows above.
void storeBottomRow(Console& console) {
  const int first = cellOffset(kRows, 1);
  const int last = cellOffset(kRows, kColumns);
  console.storeScreenByte(static_cast<float>(first), kCorner);
  // Starts at column 2 to spare the left plus sign, but blanks the last column too, which is why
  // the right corner is stored at the end.
  for (int offset = first + 2; offset <= last; offset += 2) {
    console.storeScreenByte(static_cast<float>(offset), kBlankGlyph);
  }
  // Attributes sit one byte after their characters, so this pass runs from column 2 to last + 1;
  // the left corner's attribute is not stored here.
  for (int offset = first + 3; offset <= last + 1; offset += 2) {
    console.storeScreenByte(static_cast<float>(offset), kLightGreyOnBlack);
  }
  console.storeScreenByte(static_cast<float>(last), kCorner);
}

}  // namespace

void drawMainMenu(Console& console, const CreditLines& credits) {
  console.clearScreen();
  console.moveCursor(1, 1);
  console.writeText("+");
  console.moveCursor(1, kColumns);
  console.writeText("+");
  // The three blocks fill columns 15-17 and the title's leading space column 18, so its first
  // letter lands in column 19.
  console.moveCursor(3, 15);
  for (const Colour background : kTitleBlocks) {
    console.setColours(Colour::Black, background);
    console.writeText(kBlankText);
  }
  console.setColours(Colour::LightGrey, Colour::Black);
  console.writeText(kTitle);
  console.endLine();
  for (std::size_t line = 0; line < credits.size(); ++line) {
    placeText(console, {kCreditRows[line], kCreditColumns[line], credits[line]});
  }
  for (const auto& placed : kMenuTexts) {
    placeText(console, placed);
  }
  storeBottomRow(console);
}

}  // namespace chroma80
