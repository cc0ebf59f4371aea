#include "platform/time/frame_pacer.h"

#include <algorithm>

namespace chroma80 {
namespace {

// What a front-end waiting for input has pending; each is a time at which it must act, or none.
struct WakeReasons {
  std::optional<Millis> frame_due;     // a frame to show, already paced by kFrameIntervalMs
  std::optional<Millis> deadline;      // a half-read key sequence to settle, a tone to start
  std::optional<Millis> next_tick;     // the next clock tick, where the screen reads the clock
  std::optional<Millis> blink_change;  // where a blinking cell would change, paced likewise
};

// None (wait until input comes) where nothing is pending, otherwise the milliseconds until the
// earliest reason, 0 for one already due.
std::optional<Millis> waitBeforeWaking(Millis now_ms, const WakeReasons& reasons) {
  std::optional<Millis> earliest;
  for (const auto& reason :
       {reasons.frame_due, reasons.deadline, reasons.next_tick, reasons.blink_change}) {
    if (reason && (!earliest || *reason < *earliest)) earliest = reason;
  }
  if (!earliest) return std::nullopt;
  return std::max<Millis>(0, *earliest - now_ms);
}

}  // namespace

bool FramePacer::lookChangesAt(Millis now_ms) const {
  return redraw_wanted_ || (blink_changes_look_ && blinkVisibleAt(now_ms) != blink_shown_);
}

Millis FramePacer::frameAllowedAt() const {
  return std::max(nextFrameAllowed(last_frame_ms_), held_until_);
}

std::optional<bool> FramePacer::frameDue(Millis now_ms) const {
  if (!lookChangesAt(now_ms) || now_ms < frameAllowedAt()) return std::nullopt;
  return blinkVisibleAt(now_ms);
}

void FramePacer::frameDrawn(Millis now_ms, bool blink_visible, bool anything_sent) {
  redraw_wanted_ = false;
  blink_shown_ = blink_visible;
  if (anything_sent) last_frame_ms_ = now_ms;
}

std::optional<Millis> FramePacer::sleepFor(Millis now_ms, Millis ms_to_next_tick,
                                           std::optional<Millis> other_deadline) const {
  WakeReasons reasons;
  reasons.deadline = other_deadline;
  if (clock_read_) reasons.next_tick = now_ms + ms_to_next_tick;
  // A change of look that comes before the next frame may go out is drawn when it may: waking
  // for it any earlier would find nothing to do.
  const Millis frame_allowed = frameAllowedAt();
  if (redraw_wanted_) {
    reasons.frame_due = frame_allowed;
  } else if (blink_changes_look_) {
    const Millis change = blinkVisibleAt(now_ms) != blink_shown_ ? now_ms : nextBlinkChange(now_ms);
    reasons.blink_change = std::max(change, frame_allowed);
    // A tick just after the phase change wakes the program anyway, and its frame shows the new
    // phase too: one wake-up for both, the blink a few milliseconds late.
    if (reasons.next_tick && *reasons.next_tick >= *reasons.blink_change &&
        *reasons.next_tick < *reasons.blink_change + kFrameIntervalMs) {
      reasons.blink_change.reset();
    }
  }
  return waitBeforeWaking(now_ms, reasons);
}

}  // namespace chroma80
