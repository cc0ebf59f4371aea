// The standard PC text palette (as the CGA/EGA/VGA BIOS programs it), which every front-end
// uses: 0-7 the normal colours, 8-15 their bright forms. Brown is the CGA's dark yellow with its
// green halved.
#pragma once

#include <array>
#include <cstdint>

namespace chroma80 {

struct Rgb {
  std::uint8_t r, g, b;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr std::array<Rgb, 16> kPcPalette{{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 bright blue
    {0x55, 0xFF, 0x55},  // 10 bright green
    {0x55, 0xFF, 0xFF},  // 11 bright cyan
    {0xFF, 0x55, 0x55},  // 12 bright red
    {0xFF, 0x55, 0xFF},  // 13 bright magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

}  // namespace chroma80
