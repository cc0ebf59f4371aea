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
  return sent_ms + kAnswerSlackMs + kRoundTripsWaited * *round_trip_ms_ + carried;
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
  slow_ = round_trip > kSlowRoundTripMs;
  round_trip_ms_ = std::min(round_trip_ms_.value_or(round_trip), round_trip);
  const double rate = static_cast<double>(fence.bytes) / static_cast<double>(round_trip);
  // A round trip past its deadline means the link carries less than it did: the latest measure
  // holds. Otherwise the best seen does, as a small frame's round trip is mostly latency.
  const bool late = answered_ms >= fence.deadline_ms;
  bytes_per_ms_ = late || !bytes_per_ms_ ? rate : std::max(*bytes_per_ms_, rate);
}

std::optional<Millis> LinkFence::framesHeldUntil(Millis now_ms) const {
  if (!out_ || !out_->holds || givenUp(now_ms)) return std::nullopt;
  return out_->deadline_ms;
}

std::optional<std::size_t> LinkFence::pieceBytes() const {
  if (!terminal_answers_ || !bytes_per_ms_ || !slow_) return std::nullopt;
  const double in_flight = *bytes_per_ms_ * static_cast<double>(kInFlightMs);
  return std::max(kSmallestPiece, static_cast<std::size_t>(in_flight));
}

}  // namespace chroma80
