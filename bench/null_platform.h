// A platform that costs nothing, for timing the core alone (every poll finds a key), and the
// menu's credit lines as the program has them by default.
#pragma once

#include "console/platform.h"
#include "menu/main_menu.h"

namespace chroma80 {

struct NullPlatform : Display, Keyboard, Speaker, Clock {
  void show(const ScreenBuffer&) override {}
  KeyString pollKey() override { return KeyString::ascii('q'); }
  void play(const Tone&) override {}
  void finish() override {}
  std::uint32_t ticksSinceMidnight() override { return ++ticks; }
  Platform platform() { return Platform{*this, *this, *this, *this}; }
  std::uint32_t ticks = 0;
};

inline constexpr CreditLines kBenchCredits{"chroma80 pattern program",
                                           "Free software under the MIT licence",
                                           "Help: run chroma80 --help", "See README.md for more"};

}  // namespace chroma80
