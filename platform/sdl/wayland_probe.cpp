#include "platform/sdl/wayland_probe.h"

#include <poll.h>
#include <strings.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/files/message_text.h"

namespace chroma80 {
namespace {

using SteadyClock = std::chrono::steady_clock;

bool isSet(const char* value) {
  return value != nullptr && *value != '\0';
}

void noteSeat(void* data, wl_registry* /*registry*/, std::uint32_t /*name*/, const char* interface,
              std::uint32_t /*version*/) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

void ignoreRemoval(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

constexpr wl_registry_listener kSeatListener = {noteSeat, ignoreRemoval};

void noteDone(void* data, wl_callback* /*callback*/, std::uint32_t /*serial*/) {
  *static_cast<bool*>(data) = true;
}

constexpr wl_callback_listener kDoneListener = {noteDone};

enum class Answer { Done, TooLate, Failed };

// wl_display_roundtrip with a deadline: the events dispatched until `done` is set; where it
// fails, error says why (an errno value). The socket is
// waited on only between wl_display_prepare_read and wl_display_read_events (or cancel_read), as
// libwayland-client asks of a caller that polls its descriptor itself.
Answer dispatchUntil(wl_display* display, const bool& done, SteadyClock::time_point deadline,
                     int& error) {
  const auto failed = [&](int why) {
    error = why != 0 ? why : wl_display_get_error(display);
    return Answer::Failed;
  };
  while (!done) {
    if (wl_display_prepare_read(display) != 0) {  // events already queued: take them first
      if (wl_display_dispatch_pending(display) < 0) return failed(0);
      continue;
    }
    const bool all_sent = wl_display_flush(display) >= 0;
    if (!all_sent && errno != EAGAIN) {
      const int why = errno;  // a hang-up (EPIPE) is not kept as the display's error
      wl_display_cancel_read(display);
      return failed(why);
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) {
      wl_display_cancel_read(display);
      return Answer::TooLate;
    }
    // What a full socket buffer kept back goes once there is room.
    pollfd socket{wl_display_get_fd(display),
                  static_cast<short>(all_sent ? POLLIN : POLLIN | POLLOUT), 0};
    const int ready = poll(&socket, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
      const int why = errno;
      wl_display_cancel_read(display);
      return failed(why);
    }
    if (ready <= 0 || socket.revents == POLLOUT) {
      wl_display_cancel_read(display);
      continue;  // out of time (seen above), interrupted, or room to send the rest
    }
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
      return failed(0);  // the compositor hung up, or sent what the library refuses
    }
  }
  return Answer::Done;
}

// SDL matches a driver's name whatever its case.
bool isDriver(std::string_view entry, std::string_view name) {
  return entry.size() == name.size() && strncasecmp(entry.data(), name.data(), name.size()) == 0;
}

// Whether SDL's driver of this name would start before it came to Wayland's, where that can be
// told without starting it: X11's starts where the X server answers, the offscreen one always
// (the dummy one only when it is named alone). Others (kmsdrm, say) depend on devices, and are
// taken to fail, so that Wayland is looked at.
bool startsBeforeWayland(std::string_view driver, bool x_server_answers) {
  return (isDriver(driver, "x11") && x_server_answers) || isDriver(driver, "offscreen");
}

const char* faultOf(WaylandSeat seat) {
  switch (seat) {
    case WaylandSeat::HungUp:
      return "hung up before it answered";
    case WaylandSeat::BadAnswer:
      return "answered with an error or with what is not Wayland";
    case WaylandSeat::NoAnswer:
      return "does not answer";
    case WaylandSeat::NoSeat:
      return "has no seat (no keyboard or pointer)";
    case WaylandSeat::NoCompositor:
    case WaylandSeat::Seat:
      break;
  }
  return nullptr;
}

}  // namespace

WaylandSeat probeWaylandSeat(std::chrono::milliseconds answer_within) {
  const SteadyClock::time_point deadline = SteadyClock::now() + answer_within;
  const std::unique_ptr<wl_display, void (*)(wl_display*)> display(wl_display_connect(nullptr),
                                                                   wl_display_disconnect);
  if (!display) return WaylandSeat::NoCompositor;
  const std::unique_ptr<wl_registry, void (*)(wl_registry*)> registry(
      wl_display_get_registry(display.get()), wl_registry_destroy);
  // The compositor answers in order: every global of the registry, then the sync's done.
  const std::unique_ptr<wl_callback, void (*)(wl_callback*)> sync(wl_display_sync(display.get()),
                                                                  wl_callback_destroy);
  bool seat = false;
  bool done = false;
  if (!registry || !sync || wl_registry_add_listener(registry.get(), &kSeatListener, &seat) != 0 ||
      wl_callback_add_listener(sync.get(), &kDoneListener, &done) != 0) {
    return WaylandSeat::NoCompositor;
  }
  int error = 0;
  switch (dispatchUntil(display.get(), done, deadline, error)) {
    case Answer::Done:
      return seat ? WaylandSeat::Seat : WaylandSeat::NoSeat;
    case Answer::TooLate:
      return WaylandSeat::NoAnswer;
    case Answer::Failed:
      break;
  }
  return error == EPIPE || error == ECONNRESET ? WaylandSeat::HungUp : WaylandSeat::BadAnswer;
}

namespace {

// SDL_VIDEODRIVER's drivers in the order SDL tries them: it takes the list apart at commas,
// trimming no spaces, and takes the first driver that starts.
std::vector<std::string_view> driversNamed(std::string_view drivers) {
  std::vector<std::string_view> named;
  while (!drivers.empty()) {
    const std::size_t comma = drivers.find(',');
    named.push_back(drivers.substr(0, comma));
    if (comma == std::string_view::npos) break;
    drivers.remove_prefix(comma + 1);
  }
  return named;
}

std::string compositorWithFault(const DisplayEnvironment& environment, const char* fault) {
  return "the Wayland compositor (" +
         (isSet(environment.wayland_display)
              ? "WAYLAND_DISPLAY=" + escapedForMessage(environment.wayland_display)
              : std::string("WAYLAND_DISPLAY unset: wayland-0")) +
         ") " + fault;
}

}  // namespace

bool sdlWouldTryWayland(const DisplayEnvironment& environment, bool x_server_answers) {
  // Unset, SDL 2.26 tries X11's driver first, but builds that put Wayland's first exist: the
  // compositor is looked at either way.
  if (!isSet(environment.sdl_video_driver)) return true;
  for (const std::string_view driver : driversNamed(environment.sdl_video_driver)) {
    if (isDriver(driver, "wayland")) return true;
    if (startsBeforeWayland(driver, x_server_answers)) return false;
  }
  return false;
}

VideoDriverPlan planAroundWayland(WaylandSeat seat, const DisplayEnvironment& environment,
                                  bool x_server_answers) {
  const char* fault = faultOf(seat);
  if (!fault) return {};
  const std::string compositor = compositorWithFault(environment, fault);
  if (isSet(environment.sdl_video_driver)) {
    return {.held_to = nullptr,
            .refusal = "cannot open a window: SDL_VIDEODRIVER=" +
                       escapedForMessage(environment.sdl_video_driver) + " and " + compositor};
  }
  if (x_server_answers) return {.held_to = "x11", .refusal = std::nullopt};
  const std::string no_x =
      isSet(environment.x_display)
          ? "no X server answers at DISPLAY=" + escapedForMessage(environment.x_display)
          : std::string("DISPLAY is unset");
  return {.held_to = nullptr, .refusal = "cannot open a window: " + compositor + " and " + no_x};
}

VideoDriverPlan planAroundSilentX(WaylandSeat seat, const DisplayEnvironment& environment) {
  const std::string silent_x =
      "the X server at DISPLAY=" + escapedForMessage(environment.x_display) + " does not answer";
  const char* fault = faultOf(seat);
  if (!isSet(environment.sdl_video_driver)) {
    if (seat == WaylandSeat::Seat) return {.held_to = "wayland", .refusal = std::nullopt};
    return {.held_to = nullptr,
            .refusal = "cannot open a window: " + silent_x +
                       (fault ? " and " + compositorWithFault(environment, fault) : "")};
  }
  for (const std::string_view driver : driversNamed(environment.sdl_video_driver)) {
    if (isDriver(driver, "wayland") && seat != WaylandSeat::NoCompositor) {
      return planAroundWayland(seat, environment, false);
    }
    if (isDriver(driver, "x11")) {
      return {.held_to = nullptr,
              .refusal = "cannot open a window: SDL_VIDEODRIVER=" +
                         escapedForMessage(environment.sdl_video_driver) + " and " + silent_x};
    }
    if (startsBeforeWayland(driver, false)) break;
  }
  return {};
}

}  // namespace chroma80
