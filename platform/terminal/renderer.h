// Draws the text screen on an ANSI terminal: only the cells that changed since the last frame,
// with a colour change only where the colour changes and a cursor move only where a run breaks.
// Glyphs are code page 437's in UTF-8; after a non-ASCII glyph the next cell is placed by column,
// since a terminal may draw ambiguous-width glyphs two columns wide. Autowrap must be off.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen_buffer.h"

namespace chroma80 {

enum class ColourMode : std::uint8_t { TrueColour, Ansi16 };

ColourMode colourModeOf(const char* colorterm);

class TerminalRenderer {
 public:
  explicit TerminalRenderer(ColourMode mode) : mode_(mode) { invalidate(); }

  // The bytes that bring the terminal from the last frame to this one; empty if nothing changed.
  // blink_visible: whether blinking foregrounds show in this phase.
  std::string render(const ScreenBuffer& buffer, bool blink_visible);
  // Forgets what the terminal shows, so the next frame draws every cell.
  void invalidate();

 private:
  struct ShownCell {
    std::uint8_t character;
    std::uint8_t foreground;
    std::uint8_t background;
    friend bool operator==(const ShownCell&, const ShownCell&) = default;
  };
  void appendColours(std::string& out, const ShownCell& cell);

  ColourMode mode_;
  std::array<ShownCell, kRows * kColumns> shown_{};
  bool colours_known_ = false;
  std::uint8_t foreground_ = 0;
  std::uint8_t background_ = 0;
};

}  // namespace chroma80
