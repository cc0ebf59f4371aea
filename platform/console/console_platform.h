// The program on a Linux virtual terminal: a display device (platform/common/front_end.h) from the
// VT itself. The guard owns what is changed on the VT; the scan code decoder turns the keyboard's
// own codes into PC keys, kept in the front-end's keyboard buffer; the screen is the VT's text
// memory or the framebuffer, whichever console the kernel has. The front-end's loop decides when
// a frame goes out and how long a wait sleeps.
#pragma once

#include <memory>

#include "platform/common/descriptor_wait.h"
#include "platform/common/front_end.h"
#include "platform/console/console_screen.h"
#include "platform/console/scan_codes.h"
#include "platform/console/vt_guard.h"
#include "platform/terminal/key_decoder.h"

namespace chroma80 {

class ConsolePlatform final : private DisplayDevice, public FrontEnd {
 public:
  // Takes the VT (throws VtError where it cannot); fit places the picture on a framebuffer.
  ConsolePlatform(VtDevice& device, const Font& font, FitRule fit);
  ConsolePlatform(const ConsolePlatform&) = delete;
  ConsolePlatform& operator=(const ConsolePlatform&) = delete;

  // pollKey and takeWaitingKeys throw VtError when the VT goes away.

  bool onFramebuffer() const { return on_framebuffer_; }
  // The PC speaker's pitch (0 silent), for the thread that plays the tones.
  void sound(std::uint32_t divisor) { guard_.sound(divisor); }

 private:
  bool blinkChangesLook(const ScreenBuffer& screen) const override;
  bool putFrame(const FrameToShow& frame) override;
  void awaitInput(int timeout_ms) override;
  void actOnSwitch();
  void repairScreen();
  void takeInput();
  void takeTyped(std::span<const std::uint8_t> bytes);

  VtDevice& device_;
  VtGuard guard_;
  ScanCodeDecoder decoder_;
  KeyDecoder typed_;             // the VT's own characters, while the keyboard was out of raw mode
  bool on_framebuffer_ = false;  // set while screen_ is made, so declared before it
  std::unique_ptr<ConsoleScreen> screen_;
  Font font_;
  bool switched_away_;  // another VT is shown: nothing is drawn
  DescriptorWait descriptors_;
};

}  // namespace chroma80
