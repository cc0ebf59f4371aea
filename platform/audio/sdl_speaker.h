// The speaker on the sound device, through SDL's audio callback: timing comes from the device's
// sample clock, not from the program's loop. With nothing to play the device's thread sleeps
// (SpeakerFeed), so a still screen with sound on wakes no more than without.
#pragma once

#include <SDL.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/audio/queueing_speaker.h"
#include "platform/audio/speaker_feed.h"
#include "platform/audio/square_wave.h"
#include "platform/audio/tone_queue.h"

namespace chroma80 {

class SdlSpeaker final : public QueueingSpeaker {
 public:
  // Opens the default sound device; throws std::runtime_error with SDL's reason if it cannot. What
  // the sound libraries print on stderr while they open is kept off the user's terminal.
  SdlSpeaker();
  ~SdlSpeaker() override;
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  // Prepares the tone's table here, on the program thread, and waits for room if need be.
  void play(const Tone& tone) override;
  // Waits for the queue and the device's buffer; gives up after the queue's length and a second.
  void finish() override;

  // The device's thread sleeps, the queue having played out.
  bool asleep() const { return queue_.playerAsleep(); }

 private:
  static void SDLCALL callback(void* self, Uint8* stream, int length);

  ToneQueue queue_;
  // prepare() runs on the program thread and fill() on the audio thread; they share no member.
  std::unique_ptr<SquareWave> wave_;
  std::unique_ptr<SpeakerFeed> feed_;
  SDL_AudioDeviceID device_ = 0;
  double buffer_seconds_ = 0;
};

// The speaker the front-ends use: the sound device if there is one and sound is wanted, otherwise
// a silent one; why_silent tells why sound was wanted and could not be had (empty otherwise).
std::unique_ptr<QueueingSpeaker> openSpeaker(bool want_sound, std::string& why_silent);

}  // namespace chroma80
