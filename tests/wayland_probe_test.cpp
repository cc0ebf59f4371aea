// Where the window goes when the Wayland compositor has no seat (SDL's Wayland driver would crash
// there): to the X server if there is one, else nowhere, with the reason in one line.
#include "platform/sdl/wayland_probe.h"

#include <gtest/gtest.h>

namespace chroma80 {
namespace {

TEST(WaylandProbe, SdlTriesWaylandUnlessAnotherDriverIsNamed) {
  const struct {
    const char* video_driver;
    bool tries_wayland;
  } cases[] = {
      {nullptr, true}, {"", true},        {"wayland", true},   {"x11,wayland", true},
      {"x11", false},  {"kmsdrm", false}, {"waylandx", false}, {"dummy", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sdlWouldTryWayland({nullptr, "wayland-1", c.video_driver}), c.tries_wayland)
        << (c.video_driver ? c.video_driver : "(unset)");
  }
}

TEST(WaylandProbe, WithoutASeatTheWindowGoesToXOrNowhere) {
  const struct {
    WaylandSeat seat;
    DisplayEnvironment environment;
    const char* held_to;
    const char* refusal;
  } cases[] = {
      {WaylandSeat::Seat, {nullptr, "wayland-1", nullptr}, nullptr, nullptr},
      {WaylandSeat::NoCompositor, {nullptr, nullptr, nullptr}, nullptr, nullptr},
      {WaylandSeat::NoSeat, {":0", "wayland-1", nullptr}, "x11", nullptr},
      {WaylandSeat::NoSeat,
       {nullptr, "wayland-1", nullptr},
       nullptr,
       "cannot open a window: the Wayland compositor (WAYLAND_DISPLAY=wayland-1) has no seat (no "
       "keyboard or pointer) and DISPLAY is unset"},
      {WaylandSeat::NoSeat,
       {"", nullptr, nullptr},
       nullptr,
       "cannot open a window: the Wayland compositor (WAYLAND_DISPLAY unset: wayland-0) has no "
       "seat (no keyboard or pointer) and DISPLAY is unset"},
      // Asked for by name, Wayland is not swapped for X behind the user's back.
      {WaylandSeat::NoSeat,
       {":0", "wayland-1", "wayland"},
       nullptr,
       "cannot open a window: SDL_VIDEODRIVER=wayland and the Wayland compositor "
       "(WAYLAND_DISPLAY=wayland-1) has no seat (no keyboard or pointer)"},
  };
  for (const auto& c : cases) {
    const VideoDriverPlan plan = planAroundWayland(c.seat, c.environment);
    EXPECT_STREQ(plan.held_to, c.held_to) << static_cast<int>(c.seat);
    EXPECT_EQ(plan.refusal.value_or(""), c.refusal ? c.refusal : "") << static_cast<int>(c.seat);
  }
}

}  // namespace
}  // namespace chroma80
