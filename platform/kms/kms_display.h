// The picture on a DRM device's outputs, as the Linux console front-end shows it where the kernel
// has mode setting: each output in its own mode (the PC text mode's own timing for a CRT, the
// panel's own pixels for a flat panel, as mode_choice.h chooses), the VGA's picture placed by the
// fit rule, drawn into the back one of two dumb buffers and flipped on the vblank, so that no
// frame ever tears. Only the cells that change are drawn; the back buffer catches up the boxes it
// missed while it was the front (each output keeps its own pixel frame). Where every output runs at
// the VGA's 70 Hz and the driver counts vblanks, the blink goes by them: 16 frames shown, 16
// hidden, as the VGA's own.
//
// Every CRTC it sets is saved first and given back as found: by giveBack() (async-signal-safe, for
// the console's guard and its signal handlers), by leave() when another VT is shown (DRM master
// dropped, taken again by enter()), and by the destructor.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/screen_buffer.h"
#include "platform/kms/drm_device.h"
#include "platform/kms/mode_choice.h"
#include "platform/vga/cell_damage.h"
#include "platform/vga/font.h"
#include "platform/vga/picture_fit.h"
#include "platform/vga/pixel_frame.h"

namespace chroma80 {

struct KmsSettings {
  ModeRequest mode;
  std::optional<int> output;    // --display: the Nth connected output from 0; none: every one
  FitRule fit = FitRule::Fill;  // in any mode but 720x400, which shows the picture pixel for pixel
};

// The CRTCs as found, kept where a signal handler can give them back.
class CrtcRestorer {
 public:
  static constexpr std::size_t kMostCrtcs = 8;
  static constexpr std::size_t kMostConnectors = 8;
  explicit CrtcRestorer(DrmDevice& device) : device_(device) {}
  // Reads the CRTC as it is now, and which connectors it drives; false where it cannot.
  bool save(std::uint32_t crtc, const DrmResources& resources);
  // Each saved CRTC as found: its framebuffer, position, mode and connectors, or off.
  // Async-signal-safe.
  void giveBack() const;

 private:
  struct Saved {
    DrmCrtcState state;
    std::array<std::uint32_t, kMostConnectors> connectors{};
    std::size_t connector_count = 0;
  };
  DrmDevice& device_;
  std::array<Saved, kMostCrtcs> saved_{};
  std::size_t count_ = 0;
};

// A setting that cannot work (--display beyond the outputs connected): status 2, no fallback.
class KmsUsageError : public Failure {
 public:
  explicit KmsUsageError(const std::string& why) : Failure(ExitStatus::CannotStart, why) {}
};

class KmsDisplay final : private DrmEventSink {
 public:
  // Sets each output's mode (a mode refused: the native one, with a note). Throws KmsUsageError
  // for a wrong --display, DrmError where no output can show the picture (everything given back).
  KmsDisplay(DrmDevice& device, const Font& font, const KmsSettings& settings);
  ~KmsDisplay() override;
  KmsDisplay(const KmsDisplay&) = delete;
  KmsDisplay& operator=(const KmsDisplay&) = delete;

  // Shows the buffer on every output; while a flip is under way, once it is done.
  void draw(const ScreenBuffer& buffer, bool blink_visible);
  // The next draw is whole.
  void invalidate();
  // Whether the blink phase comes from the vblanks (then draw's blink_visible is not used, and
  // the display wakes its loop through eventFd() at each phase change).
  bool blinksByVblank() const { return blink_by_vblank_; }
  int eventFd() const { return device_.eventFd(); }
  // Acts on what eventFd() has: flips done, a blink phase reached.
  void takeEvents();

  // Another VT is shown: the CRTCs as found and DRM master dropped. enter() takes master again,
  // sets the modes and draws the next frame whole.
  void leave();
  void enter();
  // Everything as found, master dropped; async-signal-safe. The destructor does nothing more.
  void giveBack();

  // Lines for after the run: a mode an output refused, and what it shows instead.
  const std::vector<std::string>& notes() const { return notes_; }
  // What each output shows, by connector name: "VGA-1 720x400 28.322 MHz 31.47 kHz 70.09 Hz".
  std::vector<std::string> modesSet() const;

 private:
  struct Output {
    explicit Output(const Font& font) : frame(font) {}
    std::uint32_t connector = 0;
    std::string name;
    std::uint32_t crtc = 0;
    DisplayMode mode;
    PixelFrame frame;
    std::array<DumbBuffer, 2> buffers{};
    int front = 0;
    bool flip_pending = false;
    std::vector<std::uint32_t> shadow;   // 0xRRGGBB, the mode's size: what the picture is now
    std::vector<PixelBox> back_missing;  // boxes the back buffer has not had yet
  };
  void flipDone(std::uint32_t crtc) override;
  void vblankReached(std::uint32_t crtc, std::uint64_t sequence) override;
  bool setUp(const DrmConnector& connector, std::uint32_t crtc, const KmsSettings& settings,
             const Font& font);
  bool setMode(Output& output, const DisplayMode& mode, int& error);
  void freeBuffers(Output& output);
  void copyToBack(Output& output, const PixelBox& box);
  void present(Output& output, const std::vector<PixelBox>& changed);
  std::optional<bool> vblankPhase();
  void askNextBlink();

  DrmDevice& device_;
  Font font_;
  CrtcRestorer restorer_;
  std::vector<Output> outputs_;
  std::vector<std::string> notes_;
  ShownFrame shown_;  // the last frame drawn, for the blink's next phase
  bool drawn_ = false;
  // Read and set by giveBack() in a signal handler too.
  volatile std::sig_atomic_t entered_ = 1;
  volatile std::sig_atomic_t given_back_ = 0;
  std::optional<ShownFrame> waiting_;  // a frame asked while a flip was under way
  bool blink_by_vblank_ = false;
  std::uint64_t blink_origin_ = 0;  // the vblank the blink's first shown phase started at
  bool blink_asked_ = false;
};

}  // namespace chroma80
