// When a front-end draws and how long it may sleep. The front-end loop owns one FramePacer and
// tells it what happened (a redraw needed, the clock read, a frame drawn); the pacer alone
// decides that a frame is due, that the blink phase changes the look, that a wait must end at the
// next clock tick, and how long a wait for input may last. Pure: times are milliseconds on the
// front-end's own steady clock, passed in, so tests drive it with a fake clock.
#pragma once

#include <limits>
#include <optional>

#include "platform/time/frame_schedule.h"

namespace chroma80 {

class FramePacer {
 public:
  // What the display shows is not what it should any more (the program showed a different
  // screen; a new size, a resume, other colours): a frame is wanted.
  void redrawNeeded() { redraw_wanted_ = true; }
  // Whether the screen shown looks different in the two blink phases, so that each phase change
  // wants a frame.
  void setBlinkChangesLook(bool changes) { blink_changes_look_ = changes; }
  // The program read the clock: the wait that follows ends at the next tick, where its screen may
  // change with the clock.
  void clockRead() { clock_read_ = true; }

  // The blink phase to draw, where a frame is wanted and may go out at now_ms; none otherwise.
  std::optional<bool> frameDue(Millis now_ms) const;
  // A frame in blink phase blink_visible was drawn at now_ms. Where it sent nothing (nothing
  // differed), it does not count against the pace of frames.
  void frameDrawn(Millis now_ms, bool blink_visible, bool anything_sent = true);

  // How long a wait for input may sleep from now_ms: none (until input) where nothing can change,
  // otherwise the milliseconds until the earliest of a frame that may go out, the next clock tick
  // where the clock was read (ms_to_next_tick away), and other_deadline (a half-read key, a tone).
  std::optional<Millis> sleepFor(Millis now_ms, Millis ms_to_next_tick,
                                 std::optional<Millis> other_deadline = std::nullopt) const;
  // A wait ended: the clock reads before it are used up.
  void waited() { clock_read_ = false; }

  // The display cannot take a frame before until_ms (a slow link still carries the last one):
  // frames wait meanwhile, and a wait for one ends then at the latest. releaseFrames() ends the
  // hold at once.
  void holdFramesUntil(Millis until_ms) { held_until_ = until_ms; }
  void releaseFrames() { held_until_ = kNotHeld; }

 private:
  static constexpr Millis kNotHeld = std::numeric_limits<Millis>::min();

  bool lookChangesAt(Millis now_ms) const;
  Millis frameAllowedAt() const;

  bool redraw_wanted_ = true;  // nothing has been drawn yet
  bool blink_changes_look_ = false;
  bool blink_shown_ = true;  // the phase of the last frame drawn
  bool clock_read_ = false;
  Millis last_frame_ms_ = -kFrameIntervalMs;
  Millis held_until_ = kNotHeld;
};

}  // namespace chroma80
