// What a terminal too small for the 80x25 screen shows instead: how large it must be, how to end,
// and what needs no terminal at all, wrapped to the terminal's size at word boundaries.
#pragma once

#include <string>
#include <vector>

namespace chroma80 {

// The notice's lines, each at most `columns` wide, at most `rows` of them. Where the whole notice
// does not fit, a shorter wording is used; where that does not fit either (below 20x5), how to
// end comes first and the rest as far as it goes. A word is cut only where it is wider than the
// terminal.
std::vector<std::string> smallTerminalLines(int columns, int rows);

// The bytes that show those lines centred on a cleared terminal, in light grey on black.
std::string smallTerminalNotice(int columns, int rows);

}  // namespace chroma80
