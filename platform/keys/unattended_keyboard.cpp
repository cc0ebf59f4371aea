#include "platform/keys/unattended_keyboard.h"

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

std::optional<std::uint64_t> cycleMilliseconds(std::string_view seconds) {
  constexpr std::uint64_t kShortest = 100;
  constexpr std::uint64_t kLongest = 86400 * 1000;
  const std::size_t point = seconds.find('.');
  const std::string_view whole = seconds.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : seconds.substr(point + 1);
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (!digits(whole) || !digits(fraction)) return std::nullopt;
  // Past five digits of whole seconds (leading zeros aside), more than a day.
  const std::string_view significant =
      whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
  if (significant.size() > 5) return std::nullopt;
  std::uint64_t milliseconds = 0;
  for (char c : significant) milliseconds = milliseconds * 10 + static_cast<unsigned>(c - '0');
  for (std::size_t i = 0; i < 3; ++i) {
    milliseconds =
        milliseconds * 10 + (i < fraction.size() ? static_cast<unsigned>(fraction[i] - '0') : 0);
  }
  const std::string_view below = fraction.substr(std::min<std::size_t>(3, fraction.size()));
  if (milliseconds < kShortest) return std::nullopt;
  if (milliseconds > kLongest ||
      (milliseconds == kLongest && below.find_first_not_of('0') != std::string_view::npos)) {
    return std::nullopt;
  }
  if (!below.empty() && below[0] >= '5') ++milliseconds;
  return milliseconds;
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
