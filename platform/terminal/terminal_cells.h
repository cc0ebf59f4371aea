// What the renderer knows of the terminal: each cell's look packed in 16 bits, and the pen the
// terminal draws with. Inside the renderer only.
#pragma once

#include <array>
#include <cstdint>

#include "console/screen_buffer.h"

namespace chroma80::terminal {

// A look packs the glyph (0: a blank, which shows only its background), bits 0-7; the
// foreground, 8-11; the background, 12-14; and the terminal's blink (SGR 5), bit 15. A cell
// whose look is not known can match no look, since no look has glyph 255.
using Look = std::uint16_t;
inline constexpr Look kUnknownLook = 0xFFFF;
inline constexpr int kCells = kRows * kColumns;
using Looks = std::array<Look, kCells>;

// The colours the terminal is set to draw with.
struct Pen {
  std::uint8_t foreground, background, blink;  // kUnknown where not known
  static constexpr std::uint8_t kUnknown = 0xFF;
};

constexpr Look blankLook(int background) {
  return static_cast<Look>(background << 12);
}
constexpr bool isBlank(Look look) {
  return (look & 0xFF) == 0;
}
constexpr int glyphOf(Look look) {
  return look & 0xFF;
}
constexpr std::uint8_t foregroundOfLook(Look look) {
  return (look >> 8) & 0x0F;
}
constexpr std::uint8_t backgroundOfLook(Look look) {
  return (look >> 12) & 0x07;
}
constexpr std::uint8_t blinkOfLook(Look look) {
  return look >> 15;
}

// NUL, space and 255 show only their background.
constexpr bool isBlankCharacter(std::uint8_t character) {
  return character == 0 || character == ' ' || character == kBlankGlyph;
}

// How a PC cell looks in a blink phase: a blink the program draws hides the glyph in the hidden
// phase; one the terminal draws is kept as SGR 5.
constexpr Look lookOf(std::uint8_t character, std::uint8_t attribute, bool blink_visible,
                      bool blink_by_terminal) {
  const std::uint8_t foreground = foregroundOf(attribute), background = backgroundOf(attribute);
  const bool hidden = blinks(attribute) && !blink_by_terminal && !blink_visible;
  if (isBlankCharacter(character) || foreground == background || hidden) {
    return blankLook(background);
  }
  const bool terminal_blinks = blinks(attribute) && blink_by_terminal;
  return static_cast<Look>(character | foreground << 8 | background << 12 | terminal_blinks << 15);
}

}  // namespace chroma80::terminal
