// A platform for unit tests: keys from a queue, a clock set by hand, tones recorded.
#pragma once

#include <deque>
#include <vector>

#include "console/errors.h"
#include "console/platform.h"

namespace chroma80::testing {

class FakePlatform : public Display, public Keyboard, public Speaker, public Clock {
 public:
  Platform platform() { return Platform{*this, *this, *this, *this}; }

  void show(const ScreenBuffer& buffer) override {
    ++shows;
    last_shown = buffer;
  }
  // Gives the queued keys, an empty one as a poll that finds no key; when they run out, ends the
  // run with status kKeysRanOut so that a loop under test cannot spin.
  KeyString pollKey() override {
    ++polls;
    if (keys.empty()) throw ProgramEnd{kKeysRanOut};
    const KeyString key = keys.front();
    keys.pop_front();
    if (key.empty() && advance_clock_per_empty_poll) ++ticks;
    return key;
  }
  void addEmptyPolls(int count) { keys.insert(keys.end(), count, KeyString{}); }

  static constexpr int kKeysRanOut = 99;
  void play(const Tone& tone) override { tones.push_back(tone); }
  void finish() override { ++finishes; }
  std::uint32_t ticksSinceMidnight() override { return ticks; }

  std::deque<KeyString> keys;
  bool advance_clock_per_empty_poll = false;
  std::uint32_t ticks = 0;
  std::vector<Tone> tones;
  ScreenBuffer last_shown{};
  int shows = 0;
  int polls = 0;
  int finishes = 0;
};

}  // namespace chroma80::testing
