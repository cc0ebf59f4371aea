// The PC speaker of the console: a thread of its own plays the tone queue, starting each tone's
// pitch and stopping the speaker by the program's own clock (KIOCSOUND), so the screen and the
// keyboard never wait for it. Tones follow each other without a gap: the speaker goes on sounding
// from one tone into the next, each tone's end reckoned from the start of the first, and stops
// only when the queue runs dry.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "platform/audio/queueing_speaker.h"
#include "platform/audio/tone_queue.h"

namespace chroma80 {

class PcSpeaker final : public QueueingSpeaker {
 public:
  // sound(divisor) sets the speaker's pitch, sound(0) silences it; called on the player thread.
  explicit PcSpeaker(std::function<void(std::uint32_t)> sound);
  // Silences the speaker, whatever is still queued.
  ~PcSpeaker() override;
  PcSpeaker(const PcSpeaker&) = delete;
  PcSpeaker& operator=(const PcSpeaker&) = delete;

  void play(const Tone& tone) override;
  // Waits for the queue to play out; gives up after its length and a second.
  void finish() override;

 private:
  void playQueue();

  ToneQueue queue_;
  std::function<void(std::uint32_t)> sound_;
  std::thread player_;
};

}  // namespace chroma80
