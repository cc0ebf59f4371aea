// Keys nobody types, for runs with nobody at the keyboard: keys typed ahead before the program
// starts, and a Down every so often until a real key comes. Wraps any front-end's keyboard, so the
// terminal, the window and the scripted run all take them alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "console/key_string.h"
#include "console/platform.h"

namespace chroma80 {

struct UnattendedKeys {
  std::vector<KeyString> typed_ahead;  // given first, in order, as if typed before the start
  std::uint32_t cycle_ticks = 0;       // a Down after this many clock ticks; 0 for none

  bool any() const { return !typed_ahead.empty() || cycle_ticks > 0; }
  bool operator==(const UnattendedKeys&) const = default;
};

// The keys a PC takes ahead of the program are the keyboard buffer's; so are those typed ahead.
inline constexpr std::size_t kMostKeysTypedAhead = 15;

// The BIOS ticks in a number of milliseconds, to the nearest, at least 1.
std::uint32_t ticksInMilliseconds(std::uint64_t milliseconds);

// The cycle's seconds as the command line (--cycle) and the web page's address (#cycle) write them:
// digits with a point at most ("60", "2.5", ".5"), from 0.1 to 86400 (a day), in milliseconds to
// the nearest (a half up). None for anything else: a sign, an exponent, a space, a unit, no digit.
// Read digit by digit, bounds exact: the same in every build, as the web page's C++ library reads
// no floating point with from_chars.
std::optional<std::uint64_t> cycleMilliseconds(std::string_view seconds);

class UnattendedKeyboard final : public Keyboard {
 public:
  // The cycle counts on clock, which must be the one the program reads: a front-end wakes at the
  // next tick only where the clock is read, so each poll reads it before the keyboard waits.
  UnattendedKeyboard(Keyboard& keyboard, Clock& clock, UnattendedKeys keys);

  // The next key typed ahead; else a real key, which ends the cycle for good; else a Down once
  // the cycle's ticks have passed since the last Down (or since the keys typed ahead ran out).
  KeyString pollKey() override;

 private:
  std::uint32_t ticksSince(std::uint32_t then);

  Keyboard& keyboard_;
  Clock& clock_;
  UnattendedKeys keys_;
  std::size_t next_typed_ = 0;
  bool cycling_;
  bool cycle_started_ = false;
  std::uint32_t last_down_ticks_ = 0;
};

}  // namespace chroma80
