// Draws the text screen on an ANSI terminal with as few bytes as it can: it keeps what the terminal
// shows and sends only the cells whose look changes (a blank shows only its background, as does a
// glyph in its own background colour), choosing among the terminal's erases, REP, cursor moves and
// the order of the cells by their cost in bytes. Glyphs are code page 437's in UTF-8. The platform
// sets autowrap off and writes each string it gets whole; anything else it writes to the terminal
// between frames must be followed by invalidate().
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "console/screen_buffer.h"
#include "platform/common/colour_mode.h"

namespace chroma80 {

struct RendererSettings {
  ColourMode colours = ColourMode::Ansi16;
  bool erase_uses_background = false;  // terminfo bce: ECH, EL and ED fill with the background
  bool has_repeat = false;             // terminfo rep: CSI n b repeats the last glyph
  bool blink_by_terminal = false;      // SGR 5 blinks; the blink phases send nothing
  // Until the width probe is answered: whether line-drawing and block glyphs may be drawn two
  // columns wide too, as only where the locale is Chinese, Japanese or Korean.
  bool boxes_may_be_wide = true;
};

class TerminalRenderer {
 public:
  explicit TerminalRenderer(const RendererSettings& settings);
  explicit TerminalRenderer(ColourMode colours) : TerminalRenderer(RendererSettings{colours}) {}
  ~TerminalRenderer();
  TerminalRenderer(TerminalRenderer&&) noexcept;
  TerminalRenderer& operator=(TerminalRenderer&&) noexcept;

  // The bytes that bring the terminal from the last frame to this one; empty if nothing changed.
  // blink_visible: whether blinking foregrounds show in this phase (ignored when the terminal
  // blinks them).
  // most_bytes: where the frame would be longer, only a part of it, ending at a cell past that
  // many bytes; the next render goes on from what that part left on the terminal.
  std::string render(const ScreenBuffer& buffer, bool blink_visible,
                     std::optional<std::size_t> most_bytes = std::nullopt);
  // Whether the last render left part of its frame undrawn.
  bool partial() const { return partial_; }
  // Forgets what the terminal shows and its colours, so the next frame draws every cell.
  void invalidate();
  // The bytes that paint the whole terminal black, its size given so that no later erase reaches
  // past the 80x25 screen onto the black border of a larger one; afterwards the renderer knows
  // every cell of the screen is a black blank.
  std::string clearScreen(int terminal_rows = kRows, int terminal_columns = kColumns);

  // The answer to widthProbe(): whether the terminal draws ambiguous-width glyphs (box drawing,
  // Greek, shades) two columns wide. Until this is called the renderer assumes they may be (but
  // for line-drawing and block glyphs where the settings say those are narrow), and places the
  // cell after each glyph in doubt by column.
  void setAmbiguousWide(bool wide);
  // Bytes to send once, before clearScreen() (which wipes what it leaves on row 1): ambiguous-width
  // glyphs from row 1, column 1, then a cursor position report request (CSI 6 n).
  static std::string widthProbe();
  // Reads the column of the terminal's report (CSI row ; column R) to the probe.
  static bool drawnWide(int reported_column);

  // Which glyphs the terminal may draw two columns wide, as far as is known.
  using WidthDoubt = std::array<bool, 256>;

  // Whether any cell looks different in the two blink phases: a blinking glyph in a colour other
  // than its background. Blinking blanks change nothing.
  static bool blinkChangesLook(const ScreenBuffer& buffer);

 private:
  struct Terminal;
  const WidthDoubt& widthDoubt() const;

  RendererSettings settings_;
  std::optional<bool> ambiguous_wide_;  // the probe's answer
  bool partial_ = false;
  bool screen_only_ = true;  // the terminal is exactly 80x25: erases may run to its edges
  std::unique_ptr<Terminal> terminal_;  // what it shows, and its pen
};

}  // namespace chroma80
