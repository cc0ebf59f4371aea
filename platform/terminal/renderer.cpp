#include "platform/terminal/renderer.h"

#include <cstring>

#include "console/cp437.h"
#include "console/palette.h"
#include "console/utf8.h"

namespace chroma80 {
namespace {

// ANSI colour numbers of the PC colours 0-7 (the PC counts blue as 1, ANSI as 4).
constexpr std::array<int, 8> kAnsiOfPc{0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint8_t kNoCharacter = 0xFF;  // marks an unknown cell: 255 is drawn as a space

void appendNumber(std::string& out, int value) {
  out += std::to_string(value);
}

void appendCursorTo(std::string& out, int row, int column) {
  out += "\x1b[";
  appendNumber(out, row);
  out += ';';
  appendNumber(out, column);
  out += 'H';
}

void appendColumn(std::string& out, int column) {
  out += "\x1b[";
  appendNumber(out, column);
  out += 'G';
}

void appendRgb(std::string& out, int layer, int colour) {
  const Rgb& rgb = kPcPalette[colour];
  appendNumber(out, layer);
  out += ";2;";
  appendNumber(out, rgb.r);
  out += ';';
  appendNumber(out, rgb.g);
  out += ';';
  appendNumber(out, rgb.b);
}

}  // namespace

ColourMode colourModeOf(const char* colorterm) {
  if (colorterm == nullptr) return ColourMode::Ansi16;
  return std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0
             ? ColourMode::TrueColour
             : ColourMode::Ansi16;
}

void TerminalRenderer::invalidate() {
  shown_.fill(ShownCell{kNoCharacter, 0xFF, 0xFF});
  colours_known_ = false;
}

void TerminalRenderer::appendColours(std::string& out, const ShownCell& cell) {
  const bool foreground_changes = !colours_known_ || cell.foreground != foreground_;
  const bool background_changes = !colours_known_ || cell.background != background_;
  if (!foreground_changes && !background_changes) return;
  out += "\x1b[";
  if (foreground_changes) {
    if (mode_ == ColourMode::TrueColour) {
      appendRgb(out, 38, cell.foreground);
    } else {
      appendNumber(out, (cell.foreground >= 8 ? 90 : 30) + kAnsiOfPc[cell.foreground & 7]);
    }
  }
  if (background_changes) {
    if (foreground_changes) out += ';';
    if (mode_ == ColourMode::TrueColour) {
      appendRgb(out, 48, cell.background);
    } else {
      appendNumber(out, 40 + kAnsiOfPc[cell.background]);
    }
  }
  out += 'm';
  foreground_ = cell.foreground;
  background_ = cell.background;
  colours_known_ = true;
}

std::string TerminalRenderer::render(const ScreenBuffer& buffer, bool blink_visible) {
  std::string out;
  int cursor_row = 0, cursor_column = 0;  // where the terminal's cursor is; 0: unknown
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const int offset = cellOffset(row, column);
      const std::uint8_t character = buffer[offset];
      const std::uint8_t attribute = buffer[offset + 1];
      const std::uint8_t background = backgroundOf(attribute);
      // A blinking foreground in its hidden phase shows the background.
      const bool hidden = blinks(attribute) && !blink_visible;
      const std::uint8_t foreground = hidden ? background : foregroundOf(attribute);
      const ShownCell cell{character, foreground, background};
      ShownCell& shown = shown_[(row - 1) * kColumns + column - 1];
      if (shown == cell) continue;
      shown = cell;
      if (cursor_row != row) {
        appendCursorTo(out, row, column);
      } else if (cursor_column != column) {
        appendColumn(out, column);
      }
      appendColours(out, cell);
      const char32_t glyph =
          character == 0 || character == kBlankGlyph ? U' ' : kCp437ToUnicode[character];
      appendUtf8(out, glyph);
      cursor_row = row;
      // Past column 80 the cursor stays put (autowrap is off); after a glyph that may be drawn
      // wide, its column is not known.
      cursor_column = glyph < 0x80 && column < kColumns ? column + 1 : 0;
    }
  }
  return out;
}

}  // namespace chroma80
