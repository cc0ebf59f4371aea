/*
 * Appends the parameters that select a PC colour in a terminal's SGR sequence, as exact RGB, a
 * 256-colour index or one of the 16 ANSI colours. The caller supplies the escape and the final
 * letter. The 256-colour matches are worked out at compile time, so encoding is a lookup.
 */
#include "platform/terminal/colour_encoder.h"

#include <array>

#include "console/palette.h"

namespace chroma80::terminal {
namespace {

// ANSI colour numbers of the PC colours 0-7 (the PC counts blue as 1, ANSI as 4).
constexpr std::array<int, 8> kAnsiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

// xterm's colours 16-255, which every 256-colour terminal shows alike: a 6x6x6 cube with these
// levels and a ramp of 24 greys from 8 in steps of 10.
constexpr std::array<int, 6> kCubeLevels{0, 95, 135, 175, 215, 255};

// Valid from 16 up. Index 208 gives cube 192, whose base-6 digits 5, 2, 0 select (255, 135, 0).
constexpr Rgb xtermColour(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  const int cube = index - 16;
  return {static_cast<std::uint8_t>(kCubeLevels[cube / 36]),
          static_cast<std::uint8_t>(kCubeLevels[cube / 6 % 6]),
          static_cast<std::uint8_t>(kCubeLevels[cube % 6])};
}

constexpr int squaredDistance(Rgb a, Rgb b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// The search leaves out 0-15, whose shades differ between terminals. A tie keeps the lower index.
constexpr std::array<int, 16> nearestXtermColours() {
  std::array<int, 16> nearest{};
  for (int pc = 0; pc < 16; ++pc) {
    int best = 16;
    for (int index = 17; index < 256; ++index) {
      if (squaredDistance(xtermColour(index), kPcPalette[pc]) <
          squaredDistance(xtermColour(best), kPcPalette[pc])) {
        best = index;
      }
    }
    nearest[pc] = best;
  }
  return nearest;
}
constexpr std::array<int, 16> kXtermOfPc = nearestXtermColours();

}  // namespace

void appendColour(std::string& out, ColourMode mode, Layer layer, int colour) {
  const int layer_number = static_cast<int>(layer);
  switch (mode) {
    case ColourMode::TrueColour: {
      const Rgb& rgb = kPcPalette[colour];
      out += std::to_string(layer_number);
      out += ";2;";
      out += std::to_string(rgb.r);
      out += ';';
      out += std::to_string(rgb.g);
      out += ';';
      out += std::to_string(rgb.b);
      break;
    }
    case ColourMode::Ansi256:
      out += std::to_string(layer_number);
      out += ";5;";
      out += std::to_string(kXtermOfPc[colour]);
      break;
    case ColourMode::Ansi16:
      if (layer == Layer::Foreground) {
        // Colour 12 is 8 + 4, so it becomes 90 + 1 = 91.
        out += std::to_string((colour >= 8 ? 90 : 30) + kAnsiOfPc[colour & 7]);
      } else {
        // A background must be 0-7 here, as the table has eight entries and nothing masks the
        // index; colour 1 gives 44.
        out += std::to_string(40 + kAnsiOfPc[colour]);
      }
      break;
  }
}

}  // namespace chroma80::terminal
