// A text-mode font in code page 437 order: 256 glyphs, 8 pixels wide, one byte a scanline with
// the leftmost pixel in the top bit. Loaded from PSF1 or PSF2 files, gzipped or not; where the file
// has a Unicode table, it decides which glyph shows each code page 437 code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/errors.h"

namespace chroma80 {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kMaxGlyphHeight = 32;

struct Font {
  int height = 16;
  std::array<std::array<std::uint8_t, kMaxGlyphHeight>, 256> glyphs{};
};

// A font that cannot be used: status 2.
class FontError : public Failure {
 public:
  explicit FontError(const std::string& why) : Failure(ExitStatus::CannotStart, why) {}
};

// Parses the (decompressed) bytes of a PSF1 or PSF2 file. Throws FontError with the reason.
Font parsePsf(std::span<const std::uint8_t> bytes);

// Reads a font file, gzipped or not, and parses it. Throws FontError with the reason.
Font loadFontFile(const std::string& path);

// The VGA font compiled into the program (console-data's default8x16 at build time).
Font builtInFont();

// The font a path names, or the built-in one. Throws FontError naming the file.
Font loadFont(const std::optional<std::string>& path);

}  // namespace chroma80
