// The terminal renderer set up as chroma80 sets it up on the terminal the benchmarks stand for:
// TERM=xterm-256color without COLORTERM, whose terminfo says erases fill with the background
// colour (bce) and offers REP, and on which the width probe finds ambiguous-width glyphs one
// column wide.
#pragma once

#include "platform/terminal/renderer.h"

namespace chroma80 {

inline constexpr const char* kBenchTerm = "xterm-256color";

RendererSettings benchRendererSettings(ColourMode colours, bool blink_by_terminal = false);

TerminalRenderer benchRenderer(ColourMode colours, bool blink_by_terminal = false);

const char* colourModeName(ColourMode colours);

}  // namespace chroma80
