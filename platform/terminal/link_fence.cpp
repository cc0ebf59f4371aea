#include "platform/terminal/link_fence.h"

namespace chroma80 {
namespace {

// The slowest link allowed for before a fence counts as lost: 240 bytes a second (2400 baud),
// after a second for the round trip itself.
constexpr Millis kFenceRoundTripMs = 1000;
constexpr Millis kSlowestBytesPerSecond = 240;

}  // namespace

bool LinkFence::fenceFrame(Millis now_ms) const {
  // Not while a fence is out: one left unanswered past its deadline may mean a terminal that has
  // stopped answering, which is then drawn to as if it never had.
  if (!terminal_answers_ || awaiting_) return false;
  return slow_ || !fence_sent_ms_ || now_ms - *fence_sent_ms_ >= kFastLinkCheckMs;
}

void LinkFence::fenceSent(Millis now_ms, std::size_t frame_bytes) {
  fence_sent_ms_ = now_ms;
  fence_deadline_ms_ =
      now_ms + kFenceRoundTripMs + static_cast<Millis>(frame_bytes) * 1000 / kSlowestBytesPerSecond;
  awaiting_ = true;
}

void LinkFence::answered(Millis now_ms) {
  terminal_answers_ = true;
  if (!awaiting_) return;  // the start-up's, or one more than was asked
  awaiting_ = false;
  slow_ = now_ms - *fence_sent_ms_ > kSlowRoundTripMs;
}

std::optional<Millis> LinkFence::framesHeldUntil(Millis now_ms) const {
  if (!awaiting_ || now_ms >= fence_deadline_ms_) return std::nullopt;
  return fence_deadline_ms_;
}

}  // namespace chroma80
