// A terminal for the programs the terminal benchmark runs: libvterm, 80x25, reading what a program
// sends, answering its queries (cursor position, device attributes) as xterm would, and telling
// how many cells differ from a screen dump. Ambiguous-width glyphs are one column wide here, as in
// every terminal a Western locale runs.
#pragma once

#include <vterm.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bench/cell_look.h"
#include "console/screen_buffer.h"
#include "platform/terminal/renderer.h"

namespace chroma80 {

class EmulatedTerminal {
 public:
  using AnswerSink = std::function<void(std::string_view)>;
  explicit EmulatedTerminal(AnswerSink answer);

  void feed(std::string_view bytes);
  // Cells that look different from the dump in this blink phase. A cell the terminal blinks
  // itself (SGR 5) matches a blinking cell of the dump in either phase.
  int mismatches(const ScreenBuffer& expected, BlinkPhase phase) const;
  // How the cells' colours were given, the widest kind on the screen.
  ColourMode coloursShown() const;
  // The first cell that differs, as "row R column C: shows ..., wants ..."; empty if none.
  std::string firstMismatch(const ScreenBuffer& expected, BlinkPhase phase) const;

 private:
  static void onOutput(const char* bytes, std::size_t size, void* self);
  struct Comparison {
    CellLook shown, wanted;
  };
  Comparison compare(const ScreenBuffer& expected, BlinkPhase phase, int row, int column) const;

  AnswerSink answer_;
  std::string held_back_;  // the start of a UTF-8 sequence whose end has not come yet
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_;
};

}  // namespace chroma80
