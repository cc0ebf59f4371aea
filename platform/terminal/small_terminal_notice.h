// What a terminal too small for the 80x25 screen shows instead: how large it must be, the screen
// that is up (keys still act on it), what Esc does there, and what needs no terminal at all,
// wrapped to the terminal's size at word boundaries.
#pragma once

#include <string>
#include <vector>

namespace chroma80 {

// The screen the program shows meanwhile; no name before the first.
struct NoticeScreen {
  std::string name;   // "Colour bars"
  bool menu = false;  // Esc ends the program there; on a pattern it goes back to the menu
};

// The notice's lines, each at most `columns` wide, at most `rows` of them. Where the whole notice
// does not fit, a shorter wording is used; where that does not fit either (below 20x5), how to
// end comes first and the rest as far as it goes. A word is cut only where it is wider than the
// terminal.
std::vector<std::string> smallTerminalLines(int columns, int rows, const NoticeScreen& screen = {});

// The bytes that show those lines centred on a cleared terminal, in light grey on black.
std::string smallTerminalNotice(int columns, int rows, const NoticeScreen& screen = {});

}  // namespace chroma80
