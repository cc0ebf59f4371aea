#include "platform/audio/tone_queue.h"

namespace chroma80 {

void ToneQueue::push(const Tone& tone) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return tones_.size() < kToneQueueCapacity; });
  tones_.push_back(tone);
  sounding_ = true;
}

bool ToneQueue::waitUntilPlayed(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return tones_.empty() && !sounding_; });
}

double ToneQueue::queuedSeconds() const {
  std::lock_guard lock(mutex_);
  double seconds = 0;
  for (const Tone& tone : tones_) seconds += tone.seconds();
  return seconds;
}

std::optional<Tone> ToneQueue::take() {
  std::optional<Tone> tone;
  {
    std::lock_guard lock(mutex_);
    if (tones_.empty()) return std::nullopt;
    tone = tones_.front();
    tones_.pop_front();
  }
  changed_.notify_all();
  return tone;
}

void ToneQueue::markPlayedOut() {
  {
    std::lock_guard lock(mutex_);
    if (!tones_.empty() || !sounding_) return;
    sounding_ = false;
  }
  changed_.notify_all();
}

}  // namespace chroma80
