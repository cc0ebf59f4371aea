// Whether the Wayland compositor SDL would connect to offers a seat, asked before SDL is: SDL
// 2.26's Wayland driver crashes (SIGSEGV inside SDL_Init) where the compositor has none, as
// weston's headless backend or a kiosk without input devices. The window then goes to the X
// server where there is one, and otherwise does not open, with one line saying why.
#pragma once

#include <optional>
#include <string>

#include "platform/sdl/window_platform.h"

namespace chroma80 {

enum class WaylandSeat { NoCompositor, NoSeat, Seat };

// Connects where SDL's Wayland driver would (WAYLAND_DISPLAY, or wayland-0, in XDG_RUNTIME_DIR),
// looks through the compositor's globals for a wl_seat, and disconnects.
WaylandSeat probeWaylandSeat();

// Whether SDL would try its Wayland driver at all: SDL_VIDEODRIVER unset or naming wayland.
bool sdlWouldTryWayland(const DisplayEnvironment& environment);

// What to do before SDL starts its video, given what the compositor offers.
struct VideoDriverPlan {
  const char* held_to = nullptr;       // the driver SDL is to use instead of Wayland's
  std::optional<std::string> refusal;  // why no window can open ("cannot open a window: ...")
};
VideoDriverPlan planAroundWayland(WaylandSeat seat, const DisplayEnvironment& environment);

}  // namespace chroma80
