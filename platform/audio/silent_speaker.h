// A speaker without sound: its queue plays out in real time, so the waits for room and the wait
// at the end of the program behave as with a sound device.
#pragma once

#include <chrono>
#include <deque>

#include "console/platform.h"

namespace chroma80 {

class SilentSpeaker final : public Speaker {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  void play(const Tone& tone) override;
  void finish() override;

 private:
  void forgetPlayed(TimePoint now);
  std::deque<TimePoint> ends_;
};

}  // namespace chroma80
