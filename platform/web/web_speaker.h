// The speaker's queue for the page. Browsers let audio start only after a key or a tap, and hold
// it suspended at times (a phone call, a hidden tab on some systems); while no audio runs the tones
// are waited out by the wall clock, as the silent speaker does natively, and once it runs they
// stream through Web Audio. Never waits itself: the platform waits while hasRoom or busy say so.
// Pure: the audio output is passed in.
#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "console/tone.h"
#include "platform/web/tone_stream.h"

namespace chroma80 {

// The page's audio, as the speaker sees it.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // The audio clock, or none while no audio runs.
  virtual std::optional<Frame> now() = 0;
  virtual double sampleRateHz() = 0;
  virtual void play(std::span<const float> samples, Frame start) = 0;
};

class WebSpeaker {
 public:
  explicit WebSpeaker(AudioOutput& output) : output_(output) {}

  // Whether a tone can be queued without going over the queue's kToneQueueCapacity.
  bool hasRoom(double now_ms);
  void queue(const Tone& tone, double now_ms);
  // Whether a tone waits or still sounds.
  bool busy(double now_ms);
  // Renders the audio due; called after every wait.
  void pump(double now_ms);
  // Whether a stream has blocks to render (pump does nothing otherwise).
  bool rendering() const { return stream_ && stream_->nextRender(); }
  // When pump must run next, or none.
  std::optional<double> nextWakeMs(double now_ms);

 private:
  // The audio clock if audio runs; otherwise the stream is given up and its tones waited out.
  std::optional<Frame> audioNow(double now_ms);
  void forgetHeard(double now_ms);

  AudioOutput& output_;
  double sample_rate_hz_ = 0;
  std::unique_ptr<ToneStream> stream_;  // from the first time audio runs
  std::deque<double> silent_ends_ms_;   // tones waited out by the wall clock, by their ends
};

}  // namespace chroma80
