#include "platform/common/unattended_keyboard.h"

#include <algorithm>
#include <utility>

#include "console/pc_keys.h"
#include "console/tone.h"

namespace chroma80 {

std::uint32_t ticksInMilliseconds(std::uint64_t milliseconds) {
  // kPitClockHz / 65536 ticks a second, rounded to the nearest whole tick.
  const std::uint64_t ticks =
      (milliseconds * kPitClockHz + 65536ULL * 1000 / 2) / (65536ULL * 1000);
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(ticks, 1, kTicksPerDay));
}

UnattendedKeyboard::UnattendedKeyboard(Keyboard& keyboard, Clock& clock, UnattendedKeys keys)
    : keyboard_(keyboard), clock_(clock), keys_(std::move(keys)), cycling_(keys_.cycle_ticks > 0) {}

std::uint32_t UnattendedKeyboard::ticksSince(std::uint32_t then) {
  // The tick count wraps at midnight; a clock set back counts as a whole cycle gone by.
  return (clock_.ticksSinceMidnight() + kTicksPerDay - then) % kTicksPerDay;
}

KeyString UnattendedKeyboard::pollKey() {
  if (next_typed_ < keys_.typed_ahead.size()) return keys_.typed_ahead[next_typed_++];
  if (!cycling_) return keyboard_.pollKey();
  // Read before the keyboard waits, so that its wait ends at the next tick.
  const std::uint32_t before_wait = clock_.ticksSinceMidnight();
  if (!cycle_started_) {
    last_down_ticks_ = before_wait;
    cycle_started_ = true;
  }
  if (const KeyString key = keyboard_.pollKey(); !key.empty()) {
    cycling_ = false;
    return key;
  }
  // The ticks since the last Down are counted within a day, so a day's cycle comes a tick early.
  if (ticksSince(last_down_ticks_) < std::min(keys_.cycle_ticks, kTicksPerDay - 1)) return {};
  last_down_ticks_ = clock_.ticksSinceMidnight();
  return namedKeyString(NamedKey::Down, Modifier::None);
}

}  // namespace chroma80
