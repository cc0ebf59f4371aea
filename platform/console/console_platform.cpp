#include "platform/console/console_platform.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/common/local_clock.h"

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
    : device_(device),
      guard_(device),
      decoder_(guard_.locksFound()),
      screen_(takeScreen(device, guard_, font, fit, kms, on_framebuffer_)),
      kms_screen_(dynamic_cast<const KmsConsoleScreen*>(screen_.get())),
      font_(font),
      // Started on a VT in the background, the program draws once its VT is shown.
      switched_away_(on_framebuffer_ && !device.isShown()) {
  // Outputs taken for a VT not shown go back to the one that is.
  if (switched_away_) screen_->leave();
}

std::vector<std::string> ConsolePlatform::notes() const {
  if (!kms_screen_) return {};
  return kms_screen_->notes();
}

Millis ConsolePlatform::nowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started_)
      .count();
}

void ConsolePlatform::show(const ScreenBuffer& buffer) {
  if (have_latest_ && buffer == latest_) return;
  latest_ = buffer;
  have_latest_ = true;
  updateBlink();
  pacer_.screenChanged();
}

void ConsolePlatform::updateBlink() {
  // The VGA of a text console blinks by itself; a VT not shown needs no blinking.
  pacer_.setBlinkChangesLook(!switched_away_ && screen_->programBlinks() &&
                             anyBlinkChangesLook(latest_, font_));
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
    pacer_.redrawNeeded();
  }
  updateBlink();
}

void ConsolePlatform::present() {
  const Millis now = nowMs();
  const std::optional<bool> blink_visible = pacer_.frameDue(now);
  if (!blink_visible || !have_latest_) return;
  if (switched_away_) {
    // Drawn whole when the VT is shown again.
    pacer_.frameDrawn(now, *blink_visible, false);
    return;
  }
  screen_->draw(latest_, *blink_visible);
  pacer_.frameDrawn(now, *blink_visible);
}

int ConsolePlatform::timeoutMs() const {
  const std::optional<Millis> wait = pacer_.sleepFor(nowMs(), millisecondsToNextTick());
  if (!wait) return -1;
  return static_cast<int>(std::min<Millis>(*wait, INT_MAX));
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
    const LockState before = decoder_.locks();
    for (ssize_t i = 0; i < count; ++i) {
      // Keys that come while 15 wait are dropped, as a PC drops them.
      if (const std::optional<KeyString> key = decoder_.feed(bytes[i])) keys_.push(*key);
    }
    if (decoder_.locks() != before) guard_.showLocks(decoder_.locks());
    if (static_cast<std::size_t>(count) < sizeof bytes) return;
  }
}

void ConsolePlatform::serviceInput(int timeout_ms) {
  pollfd fds[3] = {{device_.inputFd(), POLLIN, 0},
                   {guard_.switchFd(), POLLIN, 0},
                   {screen_->eventFd(), POLLIN, 0}};
  const int ready = ::poll(fds, screen_->eventFd() >= 0 ? 3 : 2, timeout_ms);
  if (ready > 0 && fds[1].revents != 0) actOnSwitch();
  if (ready > 0 && fds[2].revents != 0) screen_->takeEvents();
  if (ready > 0 && fds[0].revents != 0) takeInput();
}

KeyString ConsolePlatform::pollKey() {
  if (!keys_.empty()) return keys_.pop();
  // What the wait woke for is drawn by the next poll, after the program has acted on it.
  present();
  serviceInput(timeoutMs());
  pacer_.waited();
  return keys_.pop();
}

void ConsolePlatform::takeWaitingKeys() {
  serviceInput(0);
}

std::uint32_t ConsolePlatform::ticksSinceMidnight() {
  pacer_.clockRead();
  return localTicksSinceMidnight();
}

}  // namespace chroma80
