// The window's connection to the X server. Xlib would end the program itself, with status 1 and
// its own words, on a lost connection or on any error the server reports; these end it as every
// other lost front-end does, with one line and the status for a display that went away, and let
// pass the errors a window meets while it is being closed.
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>
#include <string>

namespace chroma80 {

inline constexpr const char* kLostXConnectionMessage =
    "chroma80: lost the display (the X server closed the connection)";

enum class XServer {
  Answers,
  Absent,  // nothing takes the connection, or what does refuses or garbles it
  Silent,  // the connection was taken and nothing came back in time: a stopped or wedged server
};

// How long an X server has to answer the connection: a live one does it in milliseconds, and
// this leaves room for one on a machine that is busy.
inline constexpr std::chrono::milliseconds kXServerAnswerTime{5000};

// Whether an X server answers at display_name: it is connected to and left. Xlib's connection
// waits for ever on a server that never answers, so it is made on a thread of its own; one that
// is still waiting when within has passed is left to it, and Xlib is not to be used again by the
// program (nothing can be shown there anyway).
XServer askXServer(const std::string& display_name,
                   std::chrono::milliseconds within = kXServerAnswerTime);

// From now on a lost connection to the X server ends the program at once: the message on stderr
// and status 2. Nothing can be drawn or given back over a dead connection, so nothing is tried.
// An error the server reports is kept for takeXError instead of ending the program, except a
// BadWindow about a window other than the program's own: another client's window (a window
// manager's frame, say) that went away before a request about it arrived. Set before SDL starts,
// whose own handler passes errors on to the one it found.
void watchXConnection();

// The window the program draws in, whose BadWindow errors count: an X11 window of SDL's.
void noteOwnXWindow(SDL_Window* window);

// The first error the server reported since the last call, as the line to end with; none if it
// reported none. The errors of a window that is being closed are not worth a line: its caller
// drops what this gives once the close has begun.
std::optional<std::string> takeXError();

}  // namespace chroma80
