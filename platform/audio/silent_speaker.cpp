/*
 * Keeps the end times of tones not yet over, oldest first; play() drops those that have passed
 * before it looks for room, and finish() waits for the last.
 */
#include "platform/audio/silent_speaker.h"

#include <algorithm>
#include <thread>

namespace chroma80 {
namespace {

// While the queue is full, keys are taken this often.
constexpr std::chrono::milliseconds kKeySlice{10};

}  // namespace

SilentSpeaker::Time SilentSpeaker::realTime() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](TimePoint until) { std::this_thread::sleep_until(until); }};
}

void SilentSpeaker::forgetPlayed(TimePoint now) {
  while (!ends_.empty() && ends_.front() <= now) ends_.pop_front();
}

void SilentSpeaker::play(const Tone& tone) {
  TimePoint now = time_.now();
  forgetPlayed(now);
  while (ends_.size() >= kToneQueueCapacity) {
    takeKeys();
    // Wakes early if the front tone ends within the slice, so its room is used at once.
    time_.sleep_until(std::min(ends_.front(), now + kKeySlice));
    now = time_.now();
    forgetPlayed(now);
  }
  // Two 0.5 s tones queued at time 0 end at 0.5 and 1.0 s.
  const TimePoint start = ends_.empty() ? now : ends_.back();
  ends_.push_back(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(tone.seconds())));
}

void SilentSpeaker::finish() {
  if (!ends_.empty()) time_.sleep_until(ends_.back());
  ends_.clear();
}

}  // namespace chroma80
