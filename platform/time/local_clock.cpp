/*
 * Turns the local wall-clock time into a count of timer ticks since midnight, and into the wait
 * until that count next changes.
 */
#include "platform/time/local_clock.h"

#include <cmath>
#include <ctime>

#include "console/platform.h"
#include "console/tone.h"

namespace chroma80 {
namespace {

constexpr double kTicksPerSecond = kPitClockHz / 65536.0;  // 18.2065

double localSecondsSinceMidnight() {
  timespec real{};
  ::clock_gettime(CLOCK_REALTIME, &real);
  tm local{};
  ::localtime_r(&real.tv_sec, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + real.tv_nsec / 1e9;
}

}  // namespace

std::uint32_t ticksAtSecondsSinceMidnight(double seconds) {
  // The remainder keeps the count below kTicksPerDay; one that reaches it restarts from 0.
  return static_cast<std::uint32_t>(seconds * kTicksPerSecond) % kTicksPerDay;
}

int millisecondsToNextTickAt(double seconds) {
  const double tick_fraction = std::fmod(seconds * kTicksPerSecond, 1.0);
  // The cast drops the fraction, so 1 is added to land past the tick: at 0 seconds, 54.925 ms
  // gives 55.
  return static_cast<int>((1.0 - tick_fraction) / kTicksPerSecond * 1000) + 1;
}

std::uint32_t localTicksSinceMidnight() {
  return ticksAtSecondsSinceMidnight(localSecondsSinceMidnight());
}

int millisecondsToNextTick() {
  return millisecondsToNextTickAt(localSecondsSinceMidnight());
}

}  // namespace chroma80
