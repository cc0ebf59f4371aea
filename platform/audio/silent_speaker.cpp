#include "platform/audio/silent_speaker.h"

#include <thread>

namespace chroma80 {

void SilentSpeaker::forgetPlayed(TimePoint now) {
  while (!ends_.empty() && ends_.front() <= now) ends_.pop_front();
}

void SilentSpeaker::play(const Tone& tone) {
  TimePoint now = std::chrono::steady_clock::now();
  forgetPlayed(now);
  if (ends_.size() >= kToneQueueCapacity) {
    std::this_thread::sleep_until(ends_.front());
    now = std::chrono::steady_clock::now();
    forgetPlayed(now);
  }
  const TimePoint start = ends_.empty() ? now : ends_.back();
  ends_.push_back(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(tone.seconds())));
}

void SilentSpeaker::finish() {
  if (!ends_.empty()) std::this_thread::sleep_until(ends_.back());
  ends_.clear();
}

}  // namespace chroma80
