// The blink phase of VGA text mode and the pace of frames, which every front-end keeps alike
// (through FramePacer). Pure: times are milliseconds on the front-end's own steady clock.
#pragma once

#include <cstdint>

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

// When the next frame may go out, given when the last one did.
constexpr Millis nextFrameAllowed(Millis last_frame_ms) {
  return last_frame_ms + kFrameIntervalMs;
}

}  // namespace chroma80
