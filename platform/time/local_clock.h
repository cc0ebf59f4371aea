// The BIOS tick count from the local time of day, as a PC's clock keeps it.
#pragma once

#include <cstdint>

namespace chroma80 {

std::uint32_t localTicksSinceMidnight();

// Milliseconds until just past the next tick, at least 1.
int millisecondsToNextTick();

// The same two from a time of day already read: seconds since local midnight.
std::uint32_t ticksAtSecondsSinceMidnight(double seconds);
int millisecondsToNextTickAt(double seconds);

}  // namespace chroma80
