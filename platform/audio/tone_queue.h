// The speaker's queue of up to kToneQueueCapacity tones: the one thing the program thread (which
// queues) and the audio thread (which plays) share. A mutex guards it; the program waits on a
// condition for room or for the end of playback. The tones sit in a fixed ring, so the audio
// thread never allocates or frees memory.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

#include "platform/audio/square_wave.h"

namespace chroma80 {

class ToneQueue {
 public:
  // Program side: waits only while the queue is full, at most the timeout; false if there was
  // still no room.
  bool push(const PreparedTone& tone, std::chrono::milliseconds timeout);
  // Program side: waits until every tone has been taken and the player says it is done, or the
  // timeout passes; true if it played out.
  bool waitUntilPlayed(std::chrono::milliseconds timeout);
  // Length of what is queued, in seconds.
  double queuedSeconds() const;

  // Audio side: the next tone, if any, taken off the queue (making room).
  std::optional<PreparedTone> take();
  // Audio side: the player has sounded everything it took.
  void markPlayedOut();

  // For a player that keeps its own time (the PC speaker), on its own thread: waits until a tone
  // is queued and takes it, or gives none once the queue is closed.
  std::optional<PreparedTone> takeWaiting();
  // Waits until the time comes; false if the queue was closed first.
  bool sleepUntil(std::chrono::steady_clock::time_point until);
  // Ends the player's waits, now and from now on.
  void close();
  // For a player fed by a device's callback: sleeps until a tone is queued or the queue is closed.
  void waitForTone();
  // Whether the player sleeps in waitForTone now.
  bool playerAsleep() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::array<PreparedTone, kToneQueueCapacity> tones_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  bool sounding_ = false;  // a tone taken is still being played
  bool closed_ = false;
  bool player_asleep_ = false;
};

}  // namespace chroma80
