// A speaker tone as the PC sounds it: timer channel 2 divides the 1193182 Hz clock by a whole
// divisor, and a tone lasts a whole number of thirty-seconds of a clock tick (the tick timer runs
// 32 times faster while tones play).
#pragma once

#include <cstdint>

namespace chroma80 {

inline constexpr std::uint32_t kPitClockHz = 1193182;
// The BIOS tick is the PIT clock divided by 65536; a thirty-second of it is 2048 PIT periods.
inline constexpr std::uint32_t kPitPeriodsPerThirtySecond = 2048;
inline constexpr int kToneQueueCapacity = 32;

struct Tone {
  float frequency_hz;            // as asked for
  float duration_ticks;          // as asked for
  std::uint32_t divisor;         // PIT channel 2 divisor
  std::uint32_t thirty_seconds;  // length in thirty-seconds of a tick, at least 1

  double soundedHz() const { return static_cast<double>(kPitClockHz) / divisor; }
  double seconds() const {
    return static_cast<double>(thirty_seconds) * kPitPeriodsPerThirtySecond / kPitClockHz;
  }
};

// Works out divisor and length; the arguments must already be inside the Console's ranges.
Tone makeTone(float frequency_hz, float duration_ticks);

}  // namespace chroma80
