#include "bench/emulated_terminal.h"

#include <cstdio>
#include <utility>

#include "console/palette.h"

namespace chroma80 {
namespace {

constexpr std::uint8_t kUnknownColour = 0xFF;

// The terminal's own colours count as light grey on black, the look chroma80 expects of a
// terminal it has reset with SGR 0.
constexpr std::uint8_t kDefaultForeground = 7;
constexpr std::uint8_t kDefaultBackground = 0;

std::uint8_t pcOfAnsi(int ansi) {
  for (std::uint8_t pc = 0; pc < 8; ++pc) {
    if (kAnsiOfPc[pc] == (ansi & 7)) return static_cast<std::uint8_t>(pc + (ansi & 8));
  }
  return kUnknownColour;
}

std::uint8_t pcOfRgb(const VTermColor& colour) {
  const Rgb rgb{colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  for (std::uint8_t pc = 0; pc < kPcPalette.size(); ++pc) {
    if (kPcPalette[pc] == rgb) return pc;
  }
  return kUnknownColour;
}

// xterm's colours 16-255: a 6x6x6 cube, then 24 greys.
Rgb rgbOfXterm256(int index) {
  constexpr std::uint8_t kCubeLevels[] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  const int cube = index - 16;
  return {kCubeLevels[cube / 36], kCubeLevels[cube / 6 % 6], kCubeLevels[cube % 6]};
}

// A colour of the 256 stands for the PC colour nearest to it, the inverse of a renderer's choice of
// the nearest of the 256 for each PC colour.
std::uint8_t pcNearest(const Rgb& rgb) {
  std::uint8_t nearest = 0;
  int nearest_distance = -1;
  for (std::uint8_t pc = 0; pc < kPcPalette.size(); ++pc) {
    const int dr = rgb.r - kPcPalette[pc].r, dg = rgb.g - kPcPalette[pc].g,
              db = rgb.b - kPcPalette[pc].b;
    const int distance = dr * dr + dg * dg + db * db;
    if (nearest_distance < 0 || distance < nearest_distance) {
      nearest = pc;
      nearest_distance = distance;
    }
  }
  return nearest;
}

std::uint8_t pcColourOf(const VTermColor& colour, std::uint8_t default_colour) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return default_colour;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    const int index = colour.indexed.idx;
    return index < 16 ? pcOfAnsi(index) : pcNearest(rgbOfXterm256(index));
  }
  return pcOfRgb(colour);
}

std::string hex(char32_t code_point) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(code_point));
  return text;
}

// How many bytes of text are left after an unfinished UTF-8 sequence at its end is taken off.
std::size_t completeUtf8Prefix(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const unsigned char lead = byte(text.size() - back);
    if ((lead & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > back ? text.size() - back : text.size();
  }
  return text.size();
}

}  // namespace

EmulatedTerminal::EmulatedTerminal(AnswerSink answer)
    : answer_(std::move(answer)), vt_(vterm_new(kRows, kColumns), vterm_free) {
  vterm_set_utf8(vt_.get(), 1);
  vterm_output_set_callback(vt_.get(), onOutput, this);
  screen_ = vterm_obtain_screen(vt_.get());
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

void EmulatedTerminal::onOutput(const char* bytes, std::size_t size, void* self) {
  static_cast<EmulatedTerminal*>(self)->answer_(std::string_view(bytes, size));
}

// libvterm 0.3.1 turns a UTF-8 sequence split between two writes after other text into U+FFFD,
// and a pseudo-terminal splits long frames where it likes: an unfinished sequence at the end
// waits for the next read.
void EmulatedTerminal::feed(std::string_view bytes) {
  held_back_.append(bytes);
  const std::size_t complete = completeUtf8Prefix(held_back_);
  vterm_input_write(vt_.get(), held_back_.data(), complete);
  held_back_.erase(0, complete);
}

EmulatedTerminal::Comparison EmulatedTerminal::compare(const ScreenBuffer& expected,
                                                       BlinkPhase phase, int row,
                                                       int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  std::uint8_t foreground = pcColourOf(cell.fg, kDefaultForeground);
  std::uint8_t background = pcColourOf(cell.bg, kDefaultBackground);
  // A bright foreground may come as bold, as on terminals with 8 colours.
  if (cell.attrs.bold && foreground < 8) foreground = static_cast<std::uint8_t>(foreground + 8);
  if (cell.attrs.reverse) std::swap(foreground, background);
  const CellLook shown =
      cellLook(cell.chars[0] == 0 ? U' ' : cell.chars[0], foreground, background);

  const int offset = cellOffset(row, column);
  const std::uint8_t character = expected[offset], attribute = expected[offset + 1];
  const bool terminal_blinks = cell.attrs.blink && blinks(attribute);
  return {shown, lookOf(character, attribute, terminal_blinks ? BlinkPhase::Visible : phase)};
}

int EmulatedTerminal::mismatches(const ScreenBuffer& expected, BlinkPhase phase) const {
  int count = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Comparison comparison = compare(expected, phase, row, column);
      if (comparison.shown != comparison.wanted) ++count;
    }
  }
  return count;
}

ColourMode EmulatedTerminal::coloursShown() const {
  ColourMode widest = ColourMode::Ansi16;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
      for (const VTermColor& colour : {cell.fg, cell.bg}) {
        if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) continue;
        if (VTERM_COLOR_IS_RGB(&colour)) return ColourMode::TrueColour;
        if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx >= 16) {
          widest = ColourMode::Ansi256;
        }
      }
    }
  }
  return widest;
}

std::string EmulatedTerminal::firstMismatch(const ScreenBuffer& expected, BlinkPhase phase) const {
  const auto describe = [](const CellLook& look) {
    return "U+" + hex(look.glyph) + " " + std::to_string(look.foreground) + " on " +
           std::to_string(look.background);
  };
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Comparison comparison = compare(expected, phase, row, column);
      if (comparison.shown == comparison.wanted) continue;
      return "row " + std::to_string(row) + " column " + std::to_string(column) + ": shows " +
             describe(comparison.shown) + ", wants " + describe(comparison.wanted);
    }
  }
  return "";
}

}  // namespace chroma80
