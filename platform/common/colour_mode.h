// The colours a terminal is sent, and the names the command line gives them (--colours=NAME).
#pragma once

#include <cstdint>

namespace chroma80 {

// TrueColour: the PC palette exactly (38;2;r;g;b). Ansi256: the nearest of the 240 colours of
// xterm's 256 that are the same on every terminal (the colour cube and the grey ramp, 16-255,
// never 0-15, which follow the theme). Ansi16: the theme's 16 ANSI colours.
enum class ColourMode : std::uint8_t { TrueColour, Ansi256, Ansi16 };

struct ColourModeName {
  const char* text;
  ColourMode value;
};
inline constexpr ColourModeName kColourModeNames[] = {
    {"16", ColourMode::Ansi16}, {"256", ColourMode::Ansi256}, {"24bit", ColourMode::TrueColour}};

}  // namespace chroma80
