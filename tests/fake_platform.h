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
    if (!key.empty()) keys_read.push_back({last_shown, tones.size()});
    return key;
  }
  void addEmptyPolls(int count) { keys.insert(keys.end(), count, KeyString{}); }

  static constexpr int kKeysRanOut = 99;
  void play(const Tone& tone) override { tones.push_back(tone); }
  void finish() override { ++finishes; }
  std::uint32_t ticksSinceMidnight() override { return ticks; }

  // What the user saw and heard when the program took each key: the screen, and how many tones
  // had been queued by then.
  struct KeyRead {
    ScreenBuffer screen;
    std::size_t tones_before;
  };

  std::deque<KeyString> keys;
  std::vector<KeyRead> keys_read;
  bool advance_clock_per_empty_poll = false;
  std::uint32_t ticks = 0;
  std::vector<Tone> tones;
  ScreenBuffer last_shown{};
  int shows = 0;
  int polls = 0;
  int finishes = 0;
};

}  // namespace chroma80::testing
