// The PC speaker's sound: a square wave at the PIT clock over the tone's divisor, built from its
// odd harmonics below half the sample rate only, so that none fold back as inharmonic noise (a
// two-sample PolyBLEP still leaves noise at -28 dB at 2200 Hz; this leaves none). One period is
// tabulated per divisor, the first time the divisor sounds.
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

class SquareWave {
 public:
  using NextTone = std::function<std::optional<Tone>()>;

  SquareWave(double sample_rate_hz, float level) : sample_rate_hz_(sample_rate_hz), level_(level) {}

  // Fills the samples; returns false if it ran out of tones (the rest is silence).
  bool fill(std::span<float> samples, const NextTone& next_tone);

 private:
  const std::vector<float>& periodOf(const Tone& tone);

  double sample_rate_hz_;
  float level_;
  std::map<std::uint32_t, std::vector<float>> periods_;  // by divisor
  const std::vector<float>* period_ = nullptr;
  double phase_ = 0;                  // 0-1 within one period, high in the first half
  double increment_ = 0;              // per sample
  double remaining_pit_periods_ = 0;  // of the tone now sounding
};

}  // namespace chroma80
