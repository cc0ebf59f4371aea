// The speaker's queue of up to kToneQueueCapacity tones: the one thing the program thread (which
// queues) and the audio thread (which plays) share. A mutex guards it; the program waits on a
// condition for room or for the end of playback.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "console/tone.h"

namespace chroma80 {

class ToneQueue {
 public:
  // Program side: waits only while the queue is full.
  void push(const Tone& tone);
  // Program side: waits until every tone has been taken and the player says it is done, or the
  // timeout passes; true if it played out.
  bool waitUntilPlayed(std::chrono::milliseconds timeout);
  // Length of what is queued, in seconds.
  double queuedSeconds() const;

  // Audio side: the next tone, if any, taken off the queue (making room).
  std::optional<Tone> take();
  // Audio side: the player has sounded everything it took.
  void markPlayedOut();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Tone> tones_;
  bool sounding_ = false;  // a tone taken is still being played
};

}  // namespace chroma80
