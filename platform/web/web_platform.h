// The program in a browser page: the VGA picture on a canvas, the page's key events turned into PC
// key strings, the speaker through Web Audio and the browser's time of day. Waiting for a key gives
// the browser back until the next thing due (a frame, a blink phase, a clock tick, audio to render)
// or until an event wakes the program, so that a page left on a screen costs next to nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "console/platform.h"
#include "platform/common/key_buffer.h"
#include "platform/vga/font.h"
#include "platform/web/browser_keys.h"
#include "platform/web/web_speaker.h"

namespace chroma80 {

class WebPlatform final : public Display, public Keyboard, public Speaker, public Clock {
 public:
  explicit WebPlatform(const Font& font);

  void show(const ScreenBuffer& buffer) override;
  // Gives the browser back until something is due when no key waits.
  KeyString pollKey() override;
  void play(const Tone& tone) override;
  void finish() override;
  std::uint32_t ticksSinceMidnight() override;

  // A key press on the page; false if it gives no key. A key typed while 15 wait is dropped.
  bool keyDown(const BrowserKeyEvent& event);
  // Forgets the keys typed ahead, for a fresh start of the program.
  void forgetKeys();

 private:
  void waitForBrowser();
  void presentIfDue(double now_ms);
  double nowMs() const;

  Font font_;
  std::vector<std::uint32_t> pixels_;
  std::vector<std::uint8_t> rgba_;
  ScreenBuffer latest_{};
  bool dirty_ = true;
  bool blinking_ = false;
  bool shown_blink_visible_ = true;
  double last_frame_ms_ = -1e9;
  KeyBuffer keys_;
  WebSpeaker speaker_;
};

}  // namespace chroma80
