#include "platform/vt/console_platform.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace chroma80 {
namespace {

constexpr char kVtGone[] = "the virtual terminal went away";

std::unique_ptr<ConsoleScreen> takeScreen(VtDevice& device, VtGuard& guard, const Font& font,
                                          FitRule fit, const KmsRequest& kms,
                                          bool& on_framebuffer) {
  if (kms.device) {
    try {
      auto screen = std::make_unique<KmsConsoleScreen>(
          *kms.device, font, KmsSettings{kms.mode, kms.output, fit}, guard);
      // The VT draws nothing meanwhile, and a switch to another asks first.
      guard.takeGraphics();
      on_framebuffer = true;
      return screen;
    } catch (const DrmError&) {
      // No output took a mode: everything is given back, and the VT's own screen shows it.
    }
  }
  Framebuffer framebuffer;
  on_framebuffer = device.openFramebuffer(framebuffer);
  if (on_framebuffer) {
    guard.takeGraphics();
    return std::make_unique<FramebufferScreen>(framebuffer, font, fit);
  }
  const VtSize size = guard.takeTextScreen(consoleFontOf(font), pcColourMap());
  return std::make_unique<TextConsoleScreen>(device, size);
}

}  // namespace

ConsolePlatform::ConsolePlatform(VtDevice& device, const Font& font, FitRule fit, KmsRequest kms)
    : FrontEnd(static_cast<DisplayDevice&>(*this)),
      device_(device),
      guard_(device),
      decoder_(guard_.locksFound()),
      typed_(TerminalFamily::Linux, 0, {[this](const KeyString& key) { keys().push(key); }, {}}),
      screen_(takeScreen(device, guard_, font, fit, kms, on_framebuffer_)),
      kms_screen_(dynamic_cast<const KmsConsoleScreen*>(screen_.get())),
      font_(font),
      // Started on a VT in the background, the program draws once its VT is shown.
      switched_away_(on_framebuffer_ && !device.isShown()) {
  // Outputs taken for a VT not shown go back to the one that is.
  if (switched_away_) screen_->leave();
  // A switch before the keys that came with it; the display's flips and vblanks after both.
  descriptors_.watch(guard_.switchFd(), [this](short) { actOnSwitch(); });
  descriptors_.watch(device_.inputFd(), [this](short) { takeInput(); });
  if (screen_->eventFd() >= 0) {
    descriptors_.watch(screen_->eventFd(), [this](short) { screen_->takeEvents(); });
  }
  // Whatever the kernel writes on the VT (its messages, SysRq's help) is drawn over at once.
  if (const VtDevice::ScreenChanges changes = device_.screenChanges();
      changes.fd >= 0 && !on_framebuffer_) {
    descriptors_.watch(
        changes.fd,
        [this, fd = changes.fd](short revents) {
          // A VT that cannot tell (the kernel short of memory for it) would wake every wait.
          if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
            descriptors_.stopWatching(fd);
          } else {
            repairScreen();
          }
        },
        changes.events);
  }
}

void ConsolePlatform::repairScreen() {
  if (!screen_->overwritten()) return;
  screen_->invalidate();
  redrawNeeded();
}

std::vector<std::string> ConsolePlatform::notes() const {
  if (!kms_screen_) return {};
  return kms_screen_->notes();
}

bool ConsolePlatform::blinkChangesLook(const ScreenBuffer& screen) const {
  // The VGA of a text console blinks by itself; a VT not shown needs no blinking.
  return !switched_away_ && screen_->programBlinks() && anyBlinkChangesLook(screen, font_);
}

void ConsolePlatform::actOnSwitch() {
  const VtGuard::Switch change = guard_.takeSwitch();
  if (change == VtGuard::Switch::None) return;
  switched_away_ = change == VtGuard::Switch::Away;
  if (switched_away_) {
    screen_->leave();
  } else {
    screen_->enter();
    screen_->invalidate();
    redrawNeeded();
  }
  blinkRuleChanged();
}

bool ConsolePlatform::putFrame(const FrameToShow& frame) {
  // Drawn whole when the VT is shown again.
  if (switched_away_ || !frame.screen) return false;
  screen_->draw(*frame.screen, frame.blink_visible);
  return true;
}

void ConsolePlatform::takeInput() {
  std::uint8_t bytes[256];
  for (;;) {
    const ssize_t count = ::read(device_.inputFd(), bytes, sizeof bytes);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) return;
    if (count <= 0) {
      // An empty read is the end only where the VT hung up (a raw read with nothing waiting
      // gives 0 too).
      pollfd input{device_.inputFd(), POLLIN, 0};
      if (count == 0 && !(::poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR)))) {
        return;
      }
      throw VtError(kVtGone, ExitStatus::FrontEndGone);
    }
    if (guard_.retakeKeyboard()) {
      takeTyped({bytes, static_cast<std::size_t>(count)});
    } else {
      const LockState before = decoder_.locks();
      for (ssize_t i = 0; i < count; ++i) {
        // Keys that come while 15 wait are dropped, as a PC drops them.
        if (const std::optional<KeyString> key = decoder_.feed(bytes[i])) keys().push(*key);
      }
      if (decoder_.locks() != before) guard_.showLocks(decoder_.locks());
    }
    if (static_cast<std::size_t>(count) < sizeof bytes) return;
  }
}

void ConsolePlatform::takeTyped(std::span<const std::uint8_t> bytes) {
  // The VT writes each key's characters at once: nothing waits for a next read.
  typed_.feed(bytes, 0);
  typed_.expire(0);
  // The releases of the keys held when the keyboard left raw mode were never seen as codes.
  decoder_ = ScanCodeDecoder(decoder_.locks());
}

void ConsolePlatform::awaitInput(int timeout_ms) {
  descriptors_.wait(timeout_ms);
}

}  // namespace chroma80
