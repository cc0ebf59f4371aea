// What a cell of a screen dump looks like on a terminal, for the curses peer that draws it and the
// terminal benchmark that checks what an emulator shows: the glyph, its colours, and whether
// blinking changes its look at all.
#pragma once

#include <array>
#include <cstdint>

#include "console/cp437.h"
#include "console/screen_buffer.h"

namespace chroma80 {

enum class BlinkPhase : std::uint8_t { Visible, Hidden };

// ANSI colour numbers of the PC colours 0-7 (the PC counts blue as 1, ANSI as 4), as chroma80's
// terminal renderer sends them; 8-15 are the same plus 8.
inline constexpr std::array<std::uint8_t, 8> kAnsiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

// 0 and 255 are blanks on a PC; code page 437 gives them a space and a no-break space.
constexpr char32_t glyphOf(std::uint8_t character) {
  return character == 0 || character == 255 ? U' ' : kCp437ToUnicode[character];
}

struct CellLook {
  char32_t glyph;  // a space for every cell that shows only its background
  std::uint8_t foreground;
  std::uint8_t background;
  friend constexpr bool operator==(const CellLook&, const CellLook&) = default;
};

// A space in any foreground and any glyph in its own background colour look alike: all of them are
// one look, a space in the background colour.
constexpr CellLook cellLook(char32_t glyph, std::uint8_t foreground, std::uint8_t background) {
  if (glyph == U' ' || foreground == background) return {U' ', background, background};
  return {glyph, foreground, background};
}

constexpr CellLook lookOf(std::uint8_t character, std::uint8_t attribute, BlinkPhase phase) {
  const std::uint8_t background = backgroundOf(attribute);
  const std::uint8_t foreground =
      blinks(attribute) && phase == BlinkPhase::Hidden ? background : foregroundOf(attribute);
  return cellLook(glyphOf(character), foreground, background);
}

constexpr bool blinkChangesLook(std::uint8_t character, std::uint8_t attribute) {
  return lookOf(character, attribute, BlinkPhase::Visible) !=
         lookOf(character, attribute, BlinkPhase::Hidden);
}

}  // namespace chroma80
