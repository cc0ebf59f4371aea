#include "platform/time/frame_schedule.h"

namespace chroma80 {
namespace {

// Phase n covers [n * 16000 / 70, (n + 1) * 16000 / 70) ms; kept in whole numbers so that every
// front-end agrees to the millisecond.
constexpr std::int64_t kPhaseNumerator = 1000 * kFramesPerBlinkPhase;  // ms * refresh Hz
constexpr std::int64_t phaseAt(Millis now_ms) {
  return now_ms * kVgaRefreshHz / kPhaseNumerator;
}

}  // namespace

bool blinkVisibleAt(Millis now_ms) {
  return phaseAt(now_ms) % 2 == 0;
}

Millis nextBlinkChange(Millis now_ms) {
  const std::int64_t next_phase = phaseAt(now_ms) + 1;
  // The first whole millisecond at or after the next phase's start.
  return (next_phase * kPhaseNumerator + kVgaRefreshHz - 1) / kVgaRefreshHz;
}

}  // namespace chroma80
