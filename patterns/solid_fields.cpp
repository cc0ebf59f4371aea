// A screen of one background colour: blank glyphs everywhere, then the attribute over them in
// reading order. Everything is stored directly, so nothing scrolls.
#include <cstdint>

#include "patterns/patterns.h"

namespace chroma80 {
namespace {

void drawField(Console& console, std::uint8_t field_attribute) {
  console.clearScreen();
  for (int offset = 0; offset <= kScreenBytes - 2; offset += 2) {
    console.storeScreenByte(static_cast<float>(offset), kBlankGlyph);
  }
  for (int offset = 1; offset <= kScreenBytes - 1; offset += 2) {
    console.storeScreenByte(static_cast<float>(offset), field_attribute);
  }
}

}  // namespace

// Light grey, bright blue, magenta and bright blue foregrounds do not show on a blank, but these
// are the bytes the fields have always held (and that row 25 of the colour bars repeats).
void drawRedField(Console& console) {
  drawField(console, attribute(Colour::LightGrey, Colour::Red));
}
void drawGreenField(Console& console) {
  drawField(console, attribute(Colour::LightBlue, Colour::Green));
}
void drawBlueField(Console& console) {
  drawField(console, attribute(Colour::Magenta, Colour::Blue));
}
void drawWhiteField(Console& console) {
  drawField(console, attribute(Colour::LightBlue, Colour::LightGrey));
}

}  // namespace chroma80
