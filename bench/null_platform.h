// A platform that costs nothing, for timing the core alone: every poll finds a key.
#pragma once

#include "console/platform.h"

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

}  // namespace chroma80
