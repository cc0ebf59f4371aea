// The SGR parameters that set a PC colour in each of the terminal's colour modes.
#pragma once

#include <string>

#include "platform/common/colour_mode.h"

namespace chroma80::terminal {

enum class Layer { Foreground = 38, Background = 48 };

// Appends the parameters (no CSI, no final m) that set one PC colour, 0-15, of a layer:
// 38;2;R;G;B or 48;2;R;G;B; 38;5;N or 48;5;N; 30-37 and 90-97, or 40-47 (the background has
// only the eight dark colours).
void appendColour(std::string& out, ColourMode mode, Layer layer, int colour);

}  // namespace chroma80::terminal
