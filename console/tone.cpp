#include "console/tone.h"

#include <algorithm>
#include <cmath>

namespace chroma80 {

Tone makeTone(float frequency_hz, float duration_ticks) {
  const auto divisor = static_cast<std::uint32_t>(kPitClockHz / static_cast<double>(frequency_hz));
  // nearbyint rounds halfway cases to even in the default rounding mode.
  const double n = std::nearbyint(static_cast<double>(duration_ticks) * 32.0);
  const auto thirty_seconds = static_cast<std::uint32_t>(std::max(1.0, n));
  return Tone{frequency_hz, duration_ticks, divisor, thirty_seconds};
}

}  // namespace chroma80
