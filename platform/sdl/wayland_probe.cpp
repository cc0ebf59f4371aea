#include "platform/sdl/wayland_probe.h"

#include <wayland-client.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace chroma80 {
namespace {

bool isSet(const char* value) {
  return value != nullptr && *value != '\0';
}

void noteSeat(void* data, wl_registry* /*registry*/, std::uint32_t /*name*/, const char* interface,
              std::uint32_t /*version*/) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

void ignoreRemoval(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

constexpr wl_registry_listener kSeatListener = {noteSeat, ignoreRemoval};

}  // namespace

WaylandSeat probeWaylandSeat() {
  const std::unique_ptr<wl_display, void (*)(wl_display*)> display(wl_display_connect(nullptr),
                                                                   wl_display_disconnect);
  if (!display) return WaylandSeat::NoCompositor;
  const std::unique_ptr<wl_registry, void (*)(wl_registry*)> registry(
      wl_display_get_registry(display.get()), wl_registry_destroy);
  bool seat = false;
  if (!registry || wl_registry_add_listener(registry.get(), &kSeatListener, &seat) != 0 ||
      wl_display_roundtrip(display.get()) < 0) {
    return WaylandSeat::NoCompositor;  // a compositor that does not answer is none SDL can use
  }
  return seat ? WaylandSeat::Seat : WaylandSeat::NoSeat;
}

bool sdlWouldTryWayland(const DisplayEnvironment& environment) {
  if (!isSet(environment.sdl_video_driver)) return true;
  // SDL takes a list of drivers apart by commas.
  std::string_view drivers = environment.sdl_video_driver;
  while (!drivers.empty()) {
    const std::size_t comma = drivers.find(',');
    if (drivers.substr(0, comma) == "wayland") return true;
    if (comma == std::string_view::npos) break;
    drivers.remove_prefix(comma + 1);
  }
  return false;
}

VideoDriverPlan planAroundWayland(WaylandSeat seat, const DisplayEnvironment& environment) {
  if (seat != WaylandSeat::NoSeat) return {};
  const std::string compositor =
      "the Wayland compositor (" +
      (isSet(environment.wayland_display)
           ? "WAYLAND_DISPLAY=" + std::string(environment.wayland_display)
           : std::string("WAYLAND_DISPLAY unset: wayland-0")) +
      ") has no seat (no keyboard or pointer)";
  if (isSet(environment.sdl_video_driver)) {
    return {.held_to = nullptr,
            .refusal = "cannot open a window: SDL_VIDEODRIVER=" +
                       std::string(environment.sdl_video_driver) + " and " + compositor};
  }
  if (isSet(environment.x_display)) return {.held_to = "x11", .refusal = std::nullopt};
  return {.held_to = nullptr,
          .refusal = "cannot open a window: " + compositor + " and DISPLAY is unset"};
}

}  // namespace chroma80
