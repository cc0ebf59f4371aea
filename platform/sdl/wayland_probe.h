// Whether the Wayland compositor SDL would connect to offers a seat, asked before SDL is: SDL
// 2.26's Wayland driver crashes (SIGSEGV inside SDL_Init) where the compositor has none, as
// weston's headless backend or a kiosk without input devices, and waits for ever on one that
// accepts the connection and never answers. The window then goes to the X server where there is
// one, and otherwise does not open, with one line saying why.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/sdl/window_platform.h"

namespace chroma80 {

enum class WaylandSeat { NoCompositor, NoAnswer, NoSeat, Seat };

// How long a compositor has to list its globals: a live one does it in milliseconds, and this
// leaves room for one on a machine that is busy.
inline constexpr std::chrono::milliseconds kCompositorAnswerTime{5000};

// Connects where SDL's Wayland driver would (WAYLAND_DISPLAY, or wayland-0, in XDG_RUNTIME_DIR),
// looks through the compositor's globals for a wl_seat, and disconnects. NoAnswer where the
// compositor took the connection but had not listed its globals within answer_within.
WaylandSeat probeWaylandSeat(std::chrono::milliseconds answer_within = kCompositorAnswerTime);

// Whether SDL would come to its Wayland driver at all: SDL_VIDEODRIVER unset, or naming wayland
// after no driver that would start before it (SDL takes the first in the list that starts).
bool sdlWouldTryWayland(const DisplayEnvironment& environment);

// What to do before SDL starts its video, given what the compositor offers.
struct VideoDriverPlan {
  const char* held_to = nullptr;       // the driver SDL is to use instead of Wayland's
  std::optional<std::string> refusal;  // why no window can open ("cannot open a window: ...")
};
VideoDriverPlan planAroundWayland(WaylandSeat seat, const DisplayEnvironment& environment);

}  // namespace chroma80
