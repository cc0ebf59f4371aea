// Keeps a slow link (a serial line, a congested ssh) at most one frame behind, so that the latest
// picture wins: a frame may end with a fence, DA1, which the terminal answers only once it has
// read the frame; while a fence is out, frames wait, and the newest screen goes out as one frame
// when the answer comes. A link found slow is fenced at every frame; a fast one once a second, so
// that a link that slows down is noticed, and a frame costs it nothing more. Pure: times are
// milliseconds on the platform's steady clock, passed in.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/common/frame_schedule.h"

namespace chroma80 {

class LinkFence {
 public:
  // Whether the frame going out at now_ms should carry a fence: only where the terminal has
  // answered DA1 at all (the start-up's, or a fence's) and no fence is out.
  bool fenceFrame(Millis now_ms) const;
  // A fence went out at now_ms after a frame of frame_bytes.
  void fenceSent(Millis now_ms, std::size_t frame_bytes);
  // A DA1 answer came at now_ms.
  void answered(Millis now_ms);
  // Until when frames wait for the fence's answer; none where none is awaited. A terminal that
  // leaves a fence unanswered past it (allowing for a 2400 baud line) is drawn to again.
  std::optional<Millis> framesHeldUntil(Millis now_ms) const;

  // A round trip longer than this is a slow link: more than a frame interval behind.
  static constexpr Millis kSlowRoundTripMs = 2 * kFrameIntervalMs;
  // A fast link is fenced again after this long.
  static constexpr Millis kFastLinkCheckMs = 1000;

 private:
  bool terminal_answers_ = false;
  bool slow_ = false;
  bool awaiting_ = false;  // a fence's answer
  std::optional<Millis> fence_sent_ms_;
  Millis fence_deadline_ms_ = 0;
};

}  // namespace chroma80
