#include "platform/terminal/link_fence.h"

#include <algorithm>

namespace chroma80 {

void LinkFence::questionsSent(Millis now_ms, std::size_t bytes) {
  out_ = Fence{now_ms, bytes, deadlineOf(now_ms, bytes), false};
}

Millis LinkFence::deadlineOf(Millis sent_ms, std::size_t bytes) const {
  // Before the link is measured: a second, as for any fast link.
  if (!round_trip_ms_ || !bytes_per_ms_) return sent_ms + kInFlightMs;
  const auto carried = static_cast<Millis>(static_cast<double>(bytes) / *bytes_per_ms_);
  const Millis round_trips =
      std::min(kAnswerSlackMs + kRoundTripsWaited * *round_trip_ms_, kInFlightMs);
  return sent_ms + round_trips + carried;
}

bool LinkFence::givenUp(Millis now_ms) const {
  return out_ && now_ms >= out_->deadline_ms;
}

bool LinkFence::fenceFrame(Millis now_ms) const {
  // Not while a fence is out, nor once one was given up on: a terminal that has stopped answering
  // is drawn to as if it never had.
  if (!terminal_answers_ || (out_ && out_->holds)) return false;
  return slow_ || !last_fence_ms_ || now_ms - *last_fence_ms_ >= kFastLinkCheckMs;
}

void LinkFence::fenceSent(Millis now_ms, std::size_t frame_bytes) {
  last_fence_ms_ = now_ms;
  out_ = Fence{now_ms, frame_bytes, deadlineOf(now_ms, frame_bytes), true};
}

void LinkFence::answered(Millis now_ms) {
  if (!out_) return;  // one more than was asked: it measures nothing
  terminal_answers_ = true;
  measure(*out_, now_ms);
  out_.reset();
}

void LinkFence::measure(const Fence& fence, Millis answered_ms) {
  const Millis round_trip = std::max<Millis>(answered_ms - fence.sent_ms, 1);
  const bool late = answered_ms >= fence.deadline_ms;
  // A terminal slow to answer its first questions (or one that held its output back a while) says
  // that it answers, not what the link carries.
  if (late && !bytes_per_ms_) return;
  slow_ = round_trip > kSlowRoundTripMs;
  if (!late) round_trip_ms_ = std::min(round_trip_ms_.value_or(round_trip), round_trip);
  // The time the bytes took, less the latency where they took longer than it; otherwise all of
  // the round trip, which gives a rate below the link's rather than above.
  const Millis latency = *round_trip_ms_;
  const Millis carrying = round_trip >= 2 * latency ? round_trip - latency : round_trip;
  const double rate = static_cast<double>(fence.bytes) / static_cast<double>(carrying);
  if (!late) {
    // The best seen holds, as a small frame's round trip is mostly latency.
    bytes_per_ms_ = std::max(bytes_per_ms_.value_or(rate), rate);
  } else {
    // The link carries less than it did: down towards the latest measure, a step at a time, as a
    // terminal that stopped reading for a while says little of its link.
    bytes_per_ms_ = std::max(rate, *bytes_per_ms_ / kSlowerStep);
  }
}

std::optional<Millis> LinkFence::framesHeldUntil(Millis now_ms) const {
  if (!out_ || !out_->holds || givenUp(now_ms)) return std::nullopt;
  return out_->deadline_ms;
}

std::optional<std::size_t> LinkFence::pieceBytes() const {
  // Only where each piece can end with a fence: a slow link is fenced at every frame.
  if (!bytes_per_ms_ || !slow_ || !fenceFrame(0)) return std::nullopt;
  const double in_flight = *bytes_per_ms_ * static_cast<double>(kInFlightMs);
  return std::max(kSmallestPiece, static_cast<std::size_t>(in_flight));
}

}  // namespace chroma80
