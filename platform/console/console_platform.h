// The program on a Linux virtual terminal: Display, Keyboard and Clock from the VT itself. The
// guard owns what is changed on the VT; the scan code decoder turns the keyboard's own codes into
// PC keys, kept in a PC's 15-key keyboard buffer; the screen is the VT's text memory or the
// framebuffer, whichever console the kernel has. This class only paces them: a frame at most
// every kFrameIntervalMs, and no wake-up while nothing can change.
#pragma once

#include <chrono>
#include <memory>

#include "console/platform.h"
#include "platform/common/frame_pacer.h"
#include "platform/common/key_buffer.h"
#include "platform/console/console_screen.h"
#include "platform/console/scan_codes.h"
#include "platform/console/vt_guard.h"
#include "platform/terminal/key_decoder.h"

namespace chroma80 {

class ConsolePlatform final : public Display, public Keyboard, public Clock {
 public:
  // Takes the VT (throws VtError where it cannot); fit places the picture on a framebuffer.
  ConsolePlatform(VtDevice& device, const Font& font, FitRule fit);
  ConsolePlatform(const ConsolePlatform&) = delete;
  ConsolePlatform& operator=(const ConsolePlatform&) = delete;

  void show(const ScreenBuffer& buffer) override;
  // Gives the oldest waiting key, or waits until a key comes or something on the screen is due to
  // change. Throws VtError when the VT goes away.
  KeyString pollKey() override;
  std::uint32_t ticksSinceMidnight() override;

  // Takes the keys that came, without waiting: what a PC's keyboard interrupt does while the
  // program waits for the speaker.
  void takeWaitingKeys();

  bool onFramebuffer() const { return on_framebuffer_; }
  // The PC speaker's pitch (0 silent), for the thread that plays the tones.
  void sound(std::uint32_t divisor) { guard_.sound(divisor); }

 private:
  using SteadyClock = std::chrono::steady_clock;
  void serviceInput(int timeout_ms);
  void actOnSwitch();
  void updateBlink();
  void takeInput();
  void takeTyped(std::span<const std::uint8_t> bytes);
  void present();
  int timeoutMs() const;
  Millis nowMs() const;

  VtDevice& device_;
  VtGuard guard_;
  ScanCodeDecoder decoder_;
  KeyDecoder typed_;  // the VT's own characters, while the keyboard was out of raw mode
  KeyBuffer keys_;
  bool on_framebuffer_ = false;  // set while screen_ is made, so declared before it
  std::unique_ptr<ConsoleScreen> screen_;
  Font font_;
  bool switched_away_;  // another VT is shown: nothing is drawn
  FramePacer pacer_;
  ScreenBuffer latest_{};
  bool have_latest_ = false;
  SteadyClock::time_point started_ = SteadyClock::now();
};

}  // namespace chroma80
