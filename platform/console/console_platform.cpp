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
                                          FitRule fit, bool& on_framebuffer) {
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

ConsolePlatform::ConsolePlatform(VtDevice& device, const Font& font, FitRule fit)
    : device_(device),
      guard_(device),
      decoder_(guard_.locksFound()),
      typed_(TerminalFamily::Linux, 0, {[this](const KeyString& key) { keys_.push(key); }, {}}),
      screen_(takeScreen(device, guard_, font, fit, on_framebuffer_)),
      font_(font),
      // Started on a VT in the background, the program draws once its VT is shown.
      switched_away_(on_framebuffer_ && !device.isShown()) {}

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
  if (!switched_away_) {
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
    if (guard_.retakeKeyboard()) {
      takeTyped({bytes, static_cast<std::size_t>(count)});
    } else {
      const LockState before = decoder_.locks();
      for (ssize_t i = 0; i < count; ++i) {
        // Keys that come while 15 wait are dropped, as a PC drops them.
        if (const std::optional<KeyString> key = decoder_.feed(bytes[i])) keys_.push(*key);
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

void ConsolePlatform::serviceInput(int timeout_ms) {
  pollfd fds[2] = {{device_.inputFd(), POLLIN, 0}, {guard_.switchFd(), POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeout_ms);
  if (ready > 0 && fds[1].revents != 0) actOnSwitch();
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
