// The X server going away under the window (it was stopped, or the session ended). Xlib would end
// the program itself with status 1 and its own words; this ends it as every other lost front-end
// does, with one line and the status for a display that went away.
#pragma once

namespace chroma80 {

inline constexpr const char* kLostXConnectionMessage =
    "chroma80: lost the display (the X server closed the connection)";

// From now on a lost connection to the X server ends the program at once: the message on stderr
// and status 2. Nothing can be drawn or given back over a dead connection, so nothing is tried.
void endProgramWhenXConnectionIsLost();

}  // namespace chroma80
