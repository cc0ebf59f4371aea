// The program in a terminal: the screen drawn with ANSI sequences, keys decoded from what the
// terminal sends, the clock from the local time of day. The terminal's modes are taken on
// construction and given back on destruction, on a signal and on a crash.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "console/platform.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"

namespace chroma80 {

class TerminalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TerminalSettings {
  TerminalFamily family = TerminalFamily::Xterm;
  ColourMode colours = ColourMode::Ansi16;
  KeyDecoder::Millis escape_delay_ms = 50;

  // From TERM, COLORTERM and ESCDELAY.
  static TerminalSettings fromEnvironment();
};

class TerminalPlatform final : public Display, public Keyboard, public Clock {
 public:
  // Takes the terminal on standard input and output; throws TerminalError if either is not one.
  explicit TerminalPlatform(const TerminalSettings& settings);
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  void show(const ScreenBuffer& buffer) override;
  // Waits for input at most until the next clock tick, blink phase or frame is due.
  KeyString pollKey() override;
  std::uint32_t ticksSinceMidnight() override;

 private:
  using Clock_ = std::chrono::steady_clock;
  void enter();
  void leave();
  void present();
  void handleSignals();
  void readInput();
  void readSize();
  std::int64_t nowMs() const;
  int timeoutMs();
  void write(const std::string& bytes);

  KeyDecoder decoder_;
  TerminalRenderer renderer_;
  ScreenBuffer latest_{};
  bool have_latest_ = false;
  bool blinking_ = false;  // some cell of latest_ blinks
  bool frame_pending_ = false;
  bool small_ = false;
  bool kitty_on_ = false;
  bool blink_shown_ = true;  // the blink phase of the last frame sent
  Clock_::time_point started_ = Clock_::now();
  std::int64_t last_frame_ms_ = -1000;
};

}  // namespace chroma80
