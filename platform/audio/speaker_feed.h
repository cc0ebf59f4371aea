// The speaker's audio side, between the device's callback and the wave: it fills each of the
// device's buffers from the tone queue, and once the queue has played out and a short silence has
// followed, it holds the device's thread in the callback until the next tone is queued. SDL 2
// feeds a paused device silence at its buffer rate (about 100 wake-ups a second, measured), so
// holding the callback is what lets the process sleep with sound on. Meanwhile the device gets no
// samples; the next tone starts at the beginning of the buffer the callback wakes to, with the
// wave's phase from its start, exactly as a tone played with the device awake.
#pragma once

#include <cstddef>
#include <span>

#include "platform/audio/square_wave.h"
#include "platform/audio/tone_queue.h"

namespace chroma80 {

class SpeakerFeed {
 public:
  // idle_samples: the silence after the last tone before the device sleeps; enough for the
  // device's own buffers to end in silence, so that no click comes of the stop.
  SpeakerFeed(ToneQueue& queue, SquareWave& wave, std::size_t idle_samples)
      : queue_(queue), wave_(wave), idle_samples_(idle_samples) {}

  // On the audio thread; may sleep until a tone comes (or the queue is closed).
  void fill(std::span<float> samples);

 private:
  ToneQueue& queue_;
  SquareWave& wave_;
  std::size_t idle_samples_;
  std::size_t silent_samples_ = 0;  // given since the last tone ended
};

}  // namespace chroma80
