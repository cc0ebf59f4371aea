/*
 * Turns the program's calls into paced frames and bounded waits. show() only stores the screen and
 * asks for a redraw; drawing and sleeping happen in presentAndWait(), which pollKey() runs when no
 * key is queued. There the pacer is asked whether a frame is due, told what was drawn, asked how
 * long to sleep, then told the wait is over.
 */
#include "platform/common/front_end.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "console/errors.h"
#include "platform/time/local_clock.h"

namespace chroma80 {

FrontEndClock FrontEndClock::local() {
  using Steady = std::chrono::steady_clock;
  const Steady::time_point started = Steady::now();
  return {
      [started] {
        return static_cast<Millis>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - started).count());
      },
      [] { return localTicksSinceMidnight(); },
      [] { return static_cast<Millis>(millisecondsToNextTick()); },
  };
}

FrontEnd::FrontEnd(DisplayDevice& device, FrontEndClock clock)
    : device_(device), clock_(std::move(clock)) {}

void FrontEnd::show(const ScreenBuffer& buffer) {
  // have_latest_ lets a first all-zero screen through, though it equals the initial latest_.
  if (have_latest_ && buffer == latest_) return;
  latest_ = buffer;
  have_latest_ = true;
  pacer_.setBlinkChangesLook(device_.blinkChangesLook(latest_));
  pacer_.redrawNeeded();
}

void FrontEnd::blinkRuleChanged() {
  pacer_.setBlinkChangesLook(have_latest_ && device_.blinkChangesLook(latest_));
}

void FrontEnd::present() {
  // Comes before frameDue, so a redrawNeeded() raised here counts for this frame.
  device_.beforeFrame();
  const Millis now = nowMs();
  const std::optional<bool> blink_visible = pacer_.frameDue(now);
  if (!blink_visible) return;
  const bool sent = device_.putFrame({have_latest_ ? &latest_ : nullptr, *blink_visible, now});
  pacer_.frameDrawn(now, *blink_visible, sent);
}

int FrontEnd::waitMs() {
  const Millis now = nowMs();
  const std::optional<Millis> wait =
      pacer_.sleepFor(now, clock_.ms_to_next_tick(), device_.deadline(now));
  if (!wait) return -1;
  // Capped before narrowing: 3000000000 ms becomes 2147483647, not a negative timeout.
  return static_cast<int>(std::min<Millis>(*wait, INT_MAX));
}

void FrontEnd::presentAndWait() {
  // What the wait woke for is drawn by the next poll, after the program has acted on it: the
  // frame of a tick then holds the tick's new screen, and one wake-up costs one frame.
  present();
  device_.awaitInput(waitMs());
  pacer_.waited();
}

KeyString FrontEnd::pollKey() {
  if (keys_.empty() && !end_status_) presentAndWait();
  // Tested again after the wait: an end requested during it wins over queued keys.
  if (end_status_) throw ProgramEnd{*end_status_};
  return keys_.pop();
}

std::uint32_t FrontEnd::ticksSinceMidnight() {
  pacer_.clockRead();
  return clock_.ticks();
}

}  // namespace chroma80
