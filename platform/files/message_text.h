// Text from outside (a script, the command line, a file name) made fit for a one-line message on
// a terminal: nothing in it may end the line, move the cursor or reorder what follows.
#pragma once

#include <string>
#include <string_view>

namespace chroma80 {

// Control characters, broken UTF-8 and the invisible characters that move or reorder text
// (line separators, bidirectional controls) as \xHH, byte by byte; everything else as it is.
std::string escapedForMessage(std::string_view text);

// The same, in single quotes, cut to its first 40 characters ('...' follows a cut): for text that
// may be of any length.
std::string quotedForMessage(std::string_view text);

}  // namespace chroma80
