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

namespace chroma80 {

// A DRM device to show the picture on, in the modes asked for, instead of the VT's own screen.
struct KmsRequest {
  DrmDevice* device = nullptr;  // none: the VT's text screen or framebuffer
  ModeRequest mode;
  std::optional<int> output;
};

class ConsolePlatform final : public Display, public Keyboard, public Clock {
 public:
  // Takes the VT (throws VtError where it cannot); fit places the picture on a framebuffer or
  // an output not in the PC's own mode. On the DRM device where one is given and takes a mode
  // (else as without it; a --display beyond its outputs throws KmsUsageError).
  ConsolePlatform(VtDevice& device, const Font& font, FitRule fit, KmsRequest kms = {});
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
  // Where the DRM device shows the picture: what it could not do as asked, for after the run.
  std::vector<std::string> notes() const;
  bool onDrm() const { return kms_screen_ != nullptr; }
  // The PC speaker's pitch (0 silent), for the thread that plays the tones.
  void sound(std::uint32_t divisor) { guard_.sound(divisor); }

 private:
  using SteadyClock = std::chrono::steady_clock;
  void serviceInput(int timeout_ms);
  void actOnSwitch();
  void updateBlink();
  void takeInput();
  void present();
  int timeoutMs() const;
  Millis nowMs() const;

  VtDevice& device_;
  VtGuard guard_;
  ScanCodeDecoder decoder_;
  KeyBuffer keys_;
  bool on_framebuffer_ = false;  // set while screen_ is made, so declared before it
  std::unique_ptr<ConsoleScreen> screen_;
  const KmsConsoleScreen* kms_screen_ = nullptr;
  Font font_;
  bool switched_away_;  // another VT is shown: nothing is drawn
  FramePacer pacer_;
  ScreenBuffer latest_{};
  bool have_latest_ = false;
  SteadyClock::time_point started_ = SteadyClock::now();
};

}  // namespace chroma80
