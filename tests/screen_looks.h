// What the terminal renderer's pictures should look like, cell by cell, in PC terms, and the
// colour numbers a terminal reports for the PC colours in each colour mode: for the tests that
// read the renderer's bytes back through an emulator (libvterm) or a real terminal (tmux).
#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "console/cp437.h"
#include "console/palette.h"
#include "console/screen_buffer.h"

namespace chroma80 {

// The colour numbers a terminal shows for each PC colour, as it reports them.
struct ColourNumbers {
  std::array<int, 16> foreground, background;
};
inline ColourNumbers sixteenColourNumbers() {
  // PC blue is ANSI 4, red ANSI 1, brown ANSI 3 (yellow); the bright colours are ANSI 8-15.
  const std::array<int, 8> ansi{0, 4, 2, 6, 1, 5, 3, 7};
  ColourNumbers numbers{};
  for (int pc = 0; pc < 16; ++pc) {
    numbers.foreground[pc] = (pc >= 8 ? 8 : 0) + ansi[pc & 7];
    numbers.background[pc] = ansi[pc & 7];
  }
  return numbers;
}
// xterm's colours 16-255, the same on every 256-colour terminal: a 6x6x6 cube on the levels 0,
// 95, 135, 175, 215 and 255, then 24 greys from 8 in steps of 10. (libvterm's own table differs.)
inline Rgb xtermColour(int index) {
  const int levels[] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + (index - 232) * 10);
    return {grey, grey, grey};
  }
  const int cube = index - 16;
  return {static_cast<std::uint8_t>(levels[cube / 36]),
          static_cast<std::uint8_t>(levels[(cube / 6) % 6]),
          static_cast<std::uint8_t>(levels[cube % 6])};
}
// The nearest of xterm's colours 16-255 to each PC colour.
inline ColourNumbers nearestOf256() {
  ColourNumbers numbers{};
  for (int pc = 0; pc < 16; ++pc) {
    const Rgb want = kPcPalette[pc];
    int best = -1, best_distance = 1 << 30;
    for (int index = 16; index < 256; ++index) {
      const Rgb have = xtermColour(index);
      const int distance = (have.r - want.r) * (have.r - want.r) +
                           (have.g - want.g) * (have.g - want.g) +
                           (have.b - want.b) * (have.b - want.b);
      if (distance < best_distance) {
        best = index;
        best_distance = distance;
      }
    }
    numbers.foreground[pc] = numbers.background[pc] = best;
  }
  return numbers;
}

// What a cell looks like in PC terms: a blank shows only its background.
struct CellLook {
  char32_t glyph;  // U' ' for a blank
  int foreground, background;
  bool blink;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const CellLook& look) {
  return out << "U+" << std::hex << static_cast<std::uint32_t>(look.glyph) << std::dec << " colour "
             << look.foreground << " on " << look.background << (look.blink ? " blinking" : "");
}

inline CellLook expectedLook(std::uint8_t character, std::uint8_t attribute, bool blink_visible,
                             bool blink_by_terminal) {
  const int background = backgroundOf(attribute);
  const bool hidden = blinks(attribute) && !blink_visible && !blink_by_terminal;
  const int foreground = hidden ? background : foregroundOf(attribute);
  if (character == 0 || character == ' ' || character == 255 || foreground == background) {
    return {U' ', -1, background, false};
  }
  return {kCp437ToUnicode[character], foreground, background,
          blinks(attribute) && blink_by_terminal};
}

// The PC colour of an RGB colour; -1 for none.
inline int pcColourOfRgb(Rgb rgb) {
  for (int pc = 0; pc < 16; ++pc) {
    if (kPcPalette[pc] == rgb) return pc;
  }
  return -1;
}

// The PC colour that a colour number stands for in a mode's numbering; -1 for none.
inline int pcColourOfNumber(int number, const std::array<int, 16>& numbers) {
  for (int pc = 0; pc < 16; ++pc) {
    if (numbers[pc] == number) return pc;
  }
  return -1;
}

}  // namespace chroma80
