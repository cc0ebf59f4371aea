// A speaker without sound: its queue plays out in real time, so the waits for room and the wait
// at the end of the program behave as with a sound device. The clock is passed in, so that tests
// can run it without waiting.
#pragma once

#include <chrono>
#include <deque>
#include <functional>

#include "platform/audio/queueing_speaker.h"

namespace chroma80 {

class SilentSpeaker final : public QueueingSpeaker {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Time {
    std::function<TimePoint()> now;
    std::function<void(TimePoint)> sleep_until;
  };
  static Time realTime();

  explicit SilentSpeaker(Time time = realTime()) : time_(std::move(time)) {}

  void play(const Tone& tone) override;
  void finish() override;

 private:
  void forgetPlayed(TimePoint now);
  Time time_;
  std::deque<TimePoint> ends_;
};

}  // namespace chroma80
