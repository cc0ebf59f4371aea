// Whether the Wayland compositor SDL would connect to offers a seat, asked before SDL is: SDL
// 2.26's Wayland driver crashes (SIGSEGV inside SDL_Init) where the compositor has none, as
// weston's headless backend or a kiosk without input devices, or where it hangs up, garbles its
// answer or reports an error, and waits for ever on one that accepts the connection and never
// answers. Only a compositor that answered with a seat is left to SDL; from any other the window
// goes to the X server where one answers, and otherwise does not open, with one line saying why.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/sdl/window_platform.h"

namespace chroma80 {

enum class WaylandSeat {
  NoCompositor,  // none listens where SDL would look: its Wayland driver does not start
  HungUp,        // took the connection, then closed it before its answer was complete
  BadAnswer,     // answered with what libwayland-client refuses, or with a protocol error
  NoAnswer,
  NoSeat,
  Seat,
};

// How long a compositor has to list its globals: a live one does it in milliseconds, and this
// leaves room for one on a machine that is busy.
inline constexpr std::chrono::milliseconds kCompositorAnswerTime{5000};

// Connects where SDL's Wayland driver would (WAYLAND_DISPLAY, or wayland-0, in XDG_RUNTIME_DIR),
// looks through the compositor's globals for a wl_seat, and disconnects. NoAnswer where the
// compositor took the connection but had not listed its globals within answer_within.
WaylandSeat probeWaylandSeat(std::chrono::milliseconds answer_within = kCompositorAnswerTime);

// Whether SDL would come to its Wayland driver at all: SDL_VIDEODRIVER unset, or naming wayland
// after no driver that would start before it (SDL takes the first in the list that starts; X11's
// starts where the X server DISPLAY names answers, x_server_answers).
bool sdlWouldTryWayland(const DisplayEnvironment& environment, bool x_server_answers);

// What to do before SDL starts its video, given what the compositor offers.
struct VideoDriverPlan {
  const char* held_to = nullptr;       // the driver SDL is to use instead of Wayland's
  std::optional<std::string> refusal;  // why no window can open ("cannot open a window: ...")
};
VideoDriverPlan planAroundWayland(WaylandSeat seat, const DisplayEnvironment& environment,
                                  bool x_server_answers);

// The same where DISPLAY's X server took the connection and never answered: SDL's X11 driver would
// wait on it for ever, so it must not come to that driver. The window goes to a compositor that
// answered with a seat, and otherwise does not open.
VideoDriverPlan planAroundSilentX(WaylandSeat seat, const DisplayEnvironment& environment);

}  // namespace chroma80
