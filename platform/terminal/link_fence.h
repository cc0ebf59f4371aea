// Keeps a slow link (a serial line, a congested ssh) at most about a second behind, so that the
// latest picture wins: a frame may end with a fence, DA1, which the terminal answers only once it
// has read the frame; while a fence is out, frames wait, and the newest screen goes out when the
// answer comes. Each answer measures the link: its round trip, and the bytes a second it carries.
// A frame larger than a second of those bytes goes out in pieces, each ending with a fence, so
// that a key typed meanwhile is answered by the next piece of the newest screen, not after the old
// frame's rest. A link found slow is fenced at every frame; a fast one once a second, so that a
// link that slows down is noticed, and a frame costs it nothing more. A fence whose answer does
// not come within a few round trips (and the time its bytes take) is given up on; the terminal is
// then drawn to as one that never answered, until an answer comes again. Pure: times are
// milliseconds on the platform's steady clock, passed in.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/time/frame_schedule.h"

namespace chroma80 {

class LinkFence {
 public:
  // The start-up's questions went out at now_ms, DA1 last, `bytes` long: their answer is the first
  // measure of the link. Frames do not wait for it.
  void questionsSent(Millis now_ms, std::size_t bytes);
  // Whether the frame going out at now_ms should carry a fence: only where the terminal answers
  // DA1 (the start-up's answer came, and no fence has been given up on since) and no fence is out.
  bool fenceFrame(Millis now_ms) const;
  // A fence went out at now_ms after a frame (or a piece of one) of frame_bytes.
  void fenceSent(Millis now_ms, std::size_t frame_bytes);
  // A DA1 answer came at now_ms: one asked for, or one more than was (which tells nothing).
  void answered(Millis now_ms);
  // Until when frames wait for the fence's answer; none where none is awaited or it was given up.
  std::optional<Millis> framesHeldUntil(Millis now_ms) const;
  // The most bytes one piece of a frame may have: about a second of the link's bytes, where it is
  // slow and the piece can end with a fence (fenceFrame() holds); none where there is no limit.
  std::optional<std::size_t> pieceBytes() const;

  // A round trip longer than this is a slow link: more than a frame interval behind.
  static constexpr Millis kSlowRoundTripMs = 2 * kFrameIntervalMs;
  // A fast link is fenced again after this long.
  static constexpr Millis kFastLinkCheckMs = 1000;
  // The bytes in flight are kept within this long of the link's rate.
  static constexpr Millis kInFlightMs = 1000;
  // A fence's answer is waited for this long beyond the round trips and its bytes' time.
  static constexpr Millis kAnswerSlackMs = 100;
  static constexpr int kRoundTripsWaited = 4;
  // A late answer lowers the rate measured by at most this factor.
  static constexpr double kSlowerStep = 4;
  // No piece is smaller than this, however slow the link.
  static constexpr std::size_t kSmallestPiece = 256;

 private:
  struct Fence {
    Millis sent_ms;
    std::size_t bytes;
    Millis deadline_ms;
    bool holds;  // frames wait for it (the start-up's questions do not)
  };
  void measure(const Fence& fence, Millis answered_ms);
  Millis deadlineOf(Millis sent_ms, std::size_t bytes) const;
  bool givenUp(Millis now_ms) const;

  bool terminal_answers_ = false;
  bool slow_ = false;
  std::optional<Fence> out_;  // the fence awaited
  std::optional<Millis> last_fence_ms_;
  std::optional<Millis> round_trip_ms_;  // the shortest seen: the link's latency
  std::optional<double> bytes_per_ms_;   // the best seen, or the latest where it fell
};

}  // namespace chroma80
