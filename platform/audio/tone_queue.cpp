/*
 * A ring under one mutex and one condition variable, which serves the waits for room, for a tone,
 * for the end of playback and for closing. Each wait checks its own predicate, so a change wakes
 * everyone with notify_all and those it doesn't concern sleep on.
 */
#include "platform/audio/tone_queue.h"

namespace chroma80 {

bool ToneQueue::push(const PreparedTone& tone, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, timeout, [this] { return count_ < kToneQueueCapacity; })) {
    return false;
  }
  tones_[(first_ + count_) % kToneQueueCapacity] = tone;
  ++count_;
  // Set on queuing and left set by take(), so the gap between the last take() and the end of its
  // sound doesn't pass for played out.
  sounding_ = true;
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool ToneQueue::waitUntilPlayed(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return count_ == 0 && !sounding_; });
}

double ToneQueue::queuedSeconds() const {
  std::lock_guard lock(mutex_);
  double seconds = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    seconds += tones_[(first_ + i) % kToneQueueCapacity].tone.seconds();
  }
  return seconds;
}

std::optional<PreparedTone> ToneQueue::take() {
  std::optional<PreparedTone> tone;
  {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return std::nullopt;
    tone = tones_[first_];
    first_ = (first_ + 1) % kToneQueueCapacity;
    --count_;
  }
  changed_.notify_all();
  return tone;
}

void ToneQueue::markPlayedOut() {
  {
    std::lock_guard lock(mutex_);
    // A tone queued just as the wave ran dry keeps the flag set.
    if (count_ != 0 || !sounding_) return;
    sounding_ = false;
  }
  changed_.notify_all();
}

std::optional<PreparedTone> ToneQueue::takeWaiting() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return count_ > 0 || closed_; });
    // Closing wins over tones still queued. The lock ends with this block because take() locks the
    // same mutex.
    if (closed_) return std::nullopt;
  }
  return take();
}

bool ToneQueue::sleepUntil(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_until(lock, until, [this] { return closed_; });
}

void ToneQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void ToneQueue::waitForTone() {
  std::unique_lock lock(mutex_);
  player_asleep_ = true;
  changed_.wait(lock, [this] { return count_ > 0 || closed_; });
  player_asleep_ = false;
}

bool ToneQueue::playerAsleep() const {
  std::lock_guard lock(mutex_);
  return player_asleep_;
}

}  // namespace chroma80
