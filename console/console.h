// The program's one way to the screen, keyboard, speaker, clock and random numbers. It keeps the
// text screen model and the random state itself and reaches the machine through a Platform.
// Every argument is checked: one outside its range throws ConsoleFault with error number 5 (bad
// argument) or 6 (an offset or byte that does not fit).
#pragma once

#include <cstdint>
#include <string_view>

#include "console/colour.h"
#include "console/key_string.h"
#include "console/platform.h"
#include "console/text_screen.h"

namespace chroma80 {

// The BIOS tick in seconds: 65536 / 1193182.
inline constexpr double kSecondsPerTick = 0.05492549321979919;

class Console {
 public:
  explicit Console(Platform platform) : platform_(platform) {}

  void clearScreen() { screen_.clear(); }
  void moveCursor(int row, int column);
  // foreground 0-31 (16 and above blink), background 0-15 (only 0-7 show).
  void setColours(int foreground, int background);
  void setColours(Colour foreground, Colour background) {
    setColours(static_cast<int>(foreground), static_cast<int>(background));
  }
  // Characters are code page 437 bytes; at most 80 of them.
  void writeText(std::string_view text);
  void endLine() { screen_.endLine(); }
  // Offset 0-3999 and value 0-255, each rounded to the nearest whole number, halves to even.
  void storeScreenByte(float offset, float value);

  KeyString pollKey();
  // frequency 37-32767 Hz; duration in ticks, above 0 and at most 67108864.
  void playTone(float frequency_hz, float duration_ticks);
  float readClock();
  void seedRandom(float seed);
  float nextRandom();
  // Lets the queued tones finish and ends the program, leaving the screen as it stands.
  [[noreturn]] void endProgram();

  const TextScreen& screen() const { return screen_; }

 private:
  Platform platform_;
  TextScreen screen_;
  std::uint32_t random_state_ = 0;
};

}  // namespace chroma80
