// The PC speaker's sound: a square wave at the PIT clock over the tone's divisor, built from its
// odd harmonics below half the sample rate only, so that none fold back as inharmonic noise (a
// two-sample PolyBLEP still leaves noise at -28 dB at 2200 Hz; this leaves none). One period is
// tabulated per divisor, when a tone of that divisor is first queued, so that the audio thread
// only reads tables.
// Tones follow each other with the wave's phase carried on, so equal tones join without a click;
// with nothing to play the output is silence. Pure: the tones come from a callback.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "console/tone.h"

namespace chroma80 {

// The speaker's loudness wherever it sounds: moderate, and the same for every frequency.
inline constexpr float kSpeakerLevel = 0.25f;

// A tone with the period table it sounds with.
struct PreparedTone {
  Tone tone;
  const std::vector<float>* period;
};

class SquareWave {
 public:
  using NextTone = std::function<std::optional<PreparedTone>()>;

  SquareWave(double sample_rate_hz, float level) : sample_rate_hz_(sample_rate_hz), level_(level) {}

  // On the queuing side: the tone with its table, made the first time its divisor sounds. The
  // tables live as long as the wave.
  PreparedTone prepare(const Tone& tone);

  // On the playing side: fills the samples; returns false if it ran out of tones (the rest is
  // silence). Allocates nothing.
  bool fill(std::span<float> samples, const NextTone& next_tone);

 private:
  double sample_rate_hz_;
  float level_;
  std::map<std::uint32_t, std::vector<float>> periods_;  // by divisor; only prepare() touches it
  const std::vector<float>* period_ = nullptr;
  double phase_ = 0;                  // 0-1 within one period, high in the first half
  double increment_ = 0;              // per sample
  double remaining_pit_periods_ = 0;  // of the tone now sounding
};

}  // namespace chroma80
