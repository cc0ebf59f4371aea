/*
 * Sums sines into one period per divisor on the queuing side; the playing side steps through that
 * table at the tone's frequency, interpolating between entries. A tone's length is counted down
 * sample by sample in PIT periods, and the next is asked for when it runs out.
 */
#include "platform/audio/square_wave.h"

#include <cmath>
#include <numbers>

namespace chroma80 {
namespace {

constexpr std::size_t kPeriodSamples = 4096;  // a power of two, for the wrap of harmonics

}  // namespace

PreparedTone SquareWave::prepare(const Tone& tone) {
  // The map doesn't move its elements when it grows, so tables already handed out stay valid on
  // the audio thread.
  auto [found, added] = periods_.try_emplace(tone.divisor);
  std::vector<float>& period = found->second;
  if (!added) return {tone, &period};
  std::vector<double> sine(kPeriodSamples);
  for (std::size_t i = 0; i < kPeriodSamples; ++i) {
    sine[i] = std::sin(2 * std::numbers::pi * static_cast<double>(i) / kPeriodSamples);
  }
  std::vector<double> sum(kPeriodSamples, 0.0);
  const double highest_hz = 0.475 * sample_rate_hz_;  // leave the device's filter some room
  // At 48000 Hz the limit is 22800 Hz: a 1000 Hz tone gets the odd harmonics 1 to 21.
  for (std::size_t k = 1; k * tone.soundedHz() < highest_hz && k < kPeriodSamples / 2; k += 2) {
    for (std::size_t i = 0; i < kPeriodSamples; ++i) {
      sum[i] += sine[(k * i) % kPeriodSamples] / static_cast<double>(k);
    }
  }
  period.resize(kPeriodSamples + 1);  // one more for the interpolation at the wrap
  for (std::size_t i = 0; i <= kPeriodSamples; ++i) {
    period[i] = static_cast<float>(4 / std::numbers::pi * sum[i % kPeriodSamples]) * level_;
  }
  return {tone, &period};
}

bool SquareWave::fill(std::span<float> samples, const NextTone& next_tone) {
  const double pit_periods_per_sample = kPitClockHz / sample_rate_hz_;
  for (float& sample : samples) {
    if (remaining_pit_periods_ <= 0) {
      const std::optional<PreparedTone> next = next_tone();
      if (!next) {
        remaining_pit_periods_ = 0;
        phase_ = 0;
        sample = 0;
        continue;
      }
      // Added, not assigned: the part of a sample by which the last tone overran comes off this
      // one.
      remaining_pit_periods_ +=
          static_cast<double>(next->tone.thirty_seconds) * kPitPeriodsPerThirtySecond;
      increment_ = next->tone.soundedHz() / sample_rate_hz_;
      period_ = next->period;
    }
    const double position = phase_ * kPeriodSamples;
    const auto index = static_cast<std::size_t>(position);
    const auto fraction = static_cast<float>(position - static_cast<double>(index));
    // With phase_ below 1, index is at most 4095, so index + 1 reaches no further than the extra
    // entry.
    sample = (*period_)[index] + ((*period_)[index + 1] - (*period_)[index]) * fraction;
    phase_ += increment_;
    if (phase_ >= 1.0) phase_ -= 1.0;
    remaining_pit_periods_ -= pit_periods_per_sample;
  }
  return remaining_pit_periods_ > 0;
}

}  // namespace chroma80
