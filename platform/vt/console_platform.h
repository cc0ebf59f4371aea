// The program on a Linux virtual terminal: a display device (platform/common/front_end.h) from the
// VT itself. The guard owns what is changed on the VT; the scan code decoder turns the keyboard's
// own codes into PC keys, kept in the front-end's keyboard buffer; the screen is a DRM device's
// outputs where one is given and takes a mode, else the VT's text memory or the framebuffer,
// whichever console the kernel has. The front-end's loop decides when
// a frame goes out and how long a wait sleeps.
#pragma once

#include <memory>

#include "platform/common/descriptor_wait.h"
#include "platform/common/front_end.h"
#include "platform/terminal/key_decoder.h"
#include "platform/vt/console_screen.h"
#include "platform/vt/scan_codes.h"
#include "platform/vt/vt_guard.h"

namespace chroma80 {

// A DRM device to show the picture on, in the modes asked for, instead of the VT's own screen.
struct KmsRequest {
  DrmDevice* device = nullptr;  // none: the VT's text screen or framebuffer
  ModeRequest mode;
  std::optional<int> output;
};

class ConsolePlatform final : private DisplayDevice, public FrontEnd {
 public:
  // Takes the VT (throws VtError where it cannot); fit places the picture on a framebuffer or
  // an output not in the PC's own mode. On the DRM device where one is given and takes a mode
  // (else as without it; a --display beyond its outputs throws KmsUsageError).
  ConsolePlatform(VtDevice& device, const Font& font, FitRule fit, KmsRequest kms = {});
  ConsolePlatform(const ConsolePlatform&) = delete;
  ConsolePlatform& operator=(const ConsolePlatform&) = delete;

  // pollKey and takeWaitingKeys throw VtError when the VT goes away.

  bool onFramebuffer() const { return on_framebuffer_; }
  // Where the DRM device shows the picture: what it could not do as asked, for after the run.
  std::vector<std::string> notes() const;
  bool onDrm() const { return kms_screen_ != nullptr; }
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
  const KmsConsoleScreen* kms_screen_ = nullptr;
  Font font_;
  bool switched_away_;  // another VT is shown: nothing is drawn
  DescriptorWait descriptors_;
};

}  // namespace chroma80
