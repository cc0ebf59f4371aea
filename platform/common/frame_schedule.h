// When a front-end draws and when it must wake: the blink phase of VGA text mode, the pace of
// frames, and the earliest of the things a waiting loop has to act on. Pure: times are
// milliseconds on the front-end's own steady clock, passed in.
#pragma once

#include <cstdint>
#include <optional>

namespace chroma80 {

using Millis = std::int64_t;

// VGA text mode shows blinking characters for 16 frames of its 70 Hz refresh, then hides them for
// 16: a phase of 228.571 ms.
inline constexpr int kVgaRefreshHz = 70;
inline constexpr int kFramesPerBlinkPhase = 16;

// At most one frame per 60 Hz display refresh.
inline constexpr Millis kFrameIntervalMs = 16;

// Whether blinking characters show at this time (the first phase, from time 0, shows them).
bool blinkVisibleAt(Millis now_ms);

// The first whole millisecond after now_ms at which the blink phase differs from now_ms's.
Millis nextBlinkChange(Millis now_ms);

// What a front-end waiting for input has pending; each is a time at which it must act, or none.
struct WakeReasons {
  std::optional<Millis> frame_due;     // a frame to show (already paced by kFrameIntervalMs)
  std::optional<Millis> key_deadline;  // a half-read key sequence to settle
  std::optional<Millis> next_tick;     // the next clock tick, where the screen reads the clock
  std::optional<Millis> blink_change;  // the next blink phase, where a blinking cell would change
};

// How long to wait for input from now_ms: none (wait until input comes) where nothing is pending,
// otherwise the milliseconds until the earliest reason, 0 for one already due.
std::optional<Millis> waitBeforeWaking(Millis now_ms, const WakeReasons& reasons);

// When the next frame may go out, given when the last one did.
constexpr Millis nextFrameAllowed(Millis last_frame_ms) {
  return last_frame_ms + kFrameIntervalMs;
}

}  // namespace chroma80
