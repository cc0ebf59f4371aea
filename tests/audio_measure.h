// Measuring recorded speaker samples: where the sound is, and at what frequency.
#pragma once

#include <cstddef>
#include <vector>

namespace chroma80::testing {

inline constexpr double kSampleRateHz = 48000;

struct Stretch {
  std::size_t first, end;
  double seconds() const { return static_cast<double>(end - first) / kSampleRateHz; }
};

// Runs of sound, joined across up to joined_silence zero samples (a wave may pass through zero).
inline std::vector<Stretch> soundingStretches(const std::vector<float>& samples,
                                              std::size_t joined_silence) {
  std::vector<Stretch> found;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) continue;
    if (!found.empty() && i - found.back().end <= joined_silence) {
      found.back().end = i + 1;
    } else {
      found.push_back({i, i + 1});
    }
  }
  return found;
}

// Frequency from the upward zero crossings, interpolated between samples; 0 if too few.
inline double frequencyOf(const std::vector<float>& samples, std::size_t first, std::size_t end) {
  std::vector<double> crossings;
  for (std::size_t i = first + 1; i < end; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      crossings.push_back(static_cast<double>(i - 1) +
                          samples[i - 1] / (samples[i - 1] - samples[i]));
    }
  }
  if (crossings.size() < 2) return 0;
  return static_cast<double>(crossings.size() - 1) * kSampleRateHz /
         (crossings.back() - crossings.front());
}

}  // namespace chroma80::testing
