// The VGA font the program shows, decompressed at build time from the font file the build reads
// (CHROMA80_FONT, console-data's default8x16) and compiled in, so that the program needs no font
// file to run.
#pragma once

#include <cstdint>
#include <span>

namespace chroma80 {

extern const std::span<const std::uint8_t> kEmbeddedFont;

}  // namespace chroma80
