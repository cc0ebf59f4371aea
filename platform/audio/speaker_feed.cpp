/*
 * Adds up the samples of buffers that end with no tone sounding and, at the limit, sleeps before
 * filling another.
 */
#include "platform/audio/speaker_feed.h"

namespace chroma80 {

void SpeakerFeed::fill(std::span<float> samples) {
  if (silent_samples_ >= idle_samples_) {
    queue_.waitForTone();
    silent_samples_ = 0;
  }
  if (wave_.fill(samples, [this] { return queue_.take(); })) {
    silent_samples_ = 0;
  } else {
    queue_.markPlayedOut();
    silent_samples_ += samples.size();
  }
}

}  // namespace chroma80
