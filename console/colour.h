// The sixteen colours of the PC text palette by name, and the attribute byte built from them, so
// that a picture's colours read as colours.
#pragma once

#include <cstdint>

namespace chroma80 {

enum class Colour : std::uint8_t {
  Black,
  Blue,
  Green,
  Cyan,
  Red,
  Magenta,
  Brown,
  LightGrey,
  DarkGrey,
  LightBlue,
  LightGreen,
  LightCyan,
  LightRed,
  LightMagenta,
  Yellow,
  White,
};

enum class Blink : bool { Off, On };

// Bits 0-3 the foreground, 4-6 the background (only the first eight colours show there), 7 blink.
constexpr std::uint8_t attribute(Colour foreground, Colour background, Blink blink = Blink::Off) {
  return static_cast<std::uint8_t>(static_cast<unsigned>(foreground) |
                                   (static_cast<unsigned>(background) & 7u) << 4 |
                                   (blink == Blink::On ? 0x80u : 0u));
}

static_assert(attribute(Colour::LightGrey, Colour::Black) == 7);
static_assert(attribute(Colour::LightGrey, Colour::Red) == 71);
static_assert(attribute(Colour::Blue, Colour::LightBlue, Blink::On) == 0x91);

}  // namespace chroma80
