// What the Console needs of the machine it runs on. The terminal, the window and the scripted run
// each realise these; nothing above the Console sees which one it has.
#pragma once

#include <cstdint>

#include "console/key_string.h"
#include "console/screen_buffer.h"
#include "console/tone.h"

namespace chroma80 {

// Shows the text screen. Called before every keyboard poll with the buffer as it stands; a
// realisation draws only what changed, and no more often than its display can show.
class Display {
 public:
  virtual ~Display() = default;
  virtual void show(const ScreenBuffer& buffer) = 0;
};

// The keyboard buffer. pollKey gives the oldest key waiting, or the empty string; it may give the
// processor back while none is waiting, but only until something could change what the program
// does or shows (a key, a clock tick the program reads, a blink phase, a frame due).
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual KeyString pollKey() = 0;
};

// The speaker with its queue of kToneQueueCapacity tones.
class Speaker {
 public:
  virtual ~Speaker() = default;
  // Queues a tone; waits only while the queue is full.
  virtual void play(const Tone& tone) = 0;
  // Waits until every queued tone has been heard.
  virtual void finish() = 0;
};

// The BIOS tick counter wraps at midnight after this many ticks.
inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;

// The BIOS tick count since midnight, 18.2065 ticks a second.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t ticksSinceMidnight() = 0;
};

struct Platform {
  Display& display;
  Keyboard& keyboard;
  Speaker& speaker;
  Clock& clock;
};

}  // namespace chroma80
