#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/common/frame_schedule.h"
#include "platform/local_clock.h"
#include "platform/vga/vga_picture.h"
#include "platform/web/page_bridge.h"

namespace chroma80 {

WebPlatform::WebPlatform(const Font& font)
    : font_(font),
      pixels_(static_cast<std::size_t>(kPictureWidth) * kRows * font.height),
      rgba_(pixels_.size() * 4) {}

double WebPlatform::nowMs() const {
  return emscripten_get_now();
}

void WebPlatform::show(const ScreenBuffer& buffer) {
  if (buffer == latest_) return;
  latest_ = buffer;
  blinking_ = anyCellBlinks(buffer);
  dirty_ = true;
}

void WebPlatform::presentIfDue(double now_ms) {
  const auto now = static_cast<Millis>(now_ms);
  if (blinking_ && blinkVisibleAt(now) != shown_blink_visible_) dirty_ = true;
  if (!dirty_ || now < nextFrameAllowed(static_cast<Millis>(last_frame_ms_))) return;
  shown_blink_visible_ = blinkVisibleAt(now);
  drawPictureInto(latest_, font_, shown_blink_visible_, pixels_);
  for (std::size_t i = 0; i < pixels_.size(); ++i) {
    rgba_[4 * i] = static_cast<std::uint8_t>(pixels_[i] >> 16);
    rgba_[4 * i + 1] = static_cast<std::uint8_t>(pixels_[i] >> 8);
    rgba_[4 * i + 2] = static_cast<std::uint8_t>(pixels_[i]);
    rgba_[4 * i + 3] = 0xFF;
  }
  chroma80_page_present(rgba_.data(), kPictureWidth, kRows * font_.height);
  last_frame_ms_ = now_ms;
  dirty_ = false;
}

void WebPlatform::waitForBrowser() {
  const double now_ms = nowMs();
  speaker_.pump(now_ms);
  const auto now = static_cast<Millis>(now_ms);
  WakeReasons reasons;
  if (dirty_) reasons.frame_due = nextFrameAllowed(static_cast<Millis>(last_frame_ms_));
  if (blinking_) reasons.blink_change = nextBlinkChange(now);
  reasons.next_tick = now + millisecondsToNextTick();
  std::optional<Millis> wait = waitBeforeWaking(now, reasons);
  if (const std::optional<double> audio = speaker_.nextWakeMs(now_ms)) {
    const auto audio_wait = static_cast<Millis>(std::max(0.0, std::ceil(*audio - now_ms)));
    wait = wait ? std::min(*wait, audio_wait) : audio_wait;
  }
  chroma80_page_wait(wait ? static_cast<int>(*wait) : -1);
  speaker_.pump(nowMs());
}

KeyString WebPlatform::pollKey() {
  if (keys_.empty()) {
    presentIfDue(nowMs());
    waitForBrowser();
    presentIfDue(nowMs());
  }
  return keys_.pop();
}

void WebPlatform::play(const Tone& tone) {
  while (!speaker_.hasRoom(nowMs())) {
    presentIfDue(nowMs());
    waitForBrowser();
  }
  speaker_.queue(tone, nowMs());
}

void WebPlatform::finish() {
  while (speaker_.busy(nowMs())) {
    presentIfDue(nowMs());
    waitForBrowser();
  }
}

std::uint32_t WebPlatform::ticksSinceMidnight() {
  return localTicksSinceMidnight();
}

bool WebPlatform::keyDown(const BrowserKeyEvent& event) {
  const KeyString key = keyStringOfBrowserKey(event);
  if (key.empty()) return false;
  keys_.push(key);
  return true;
}

void WebPlatform::forgetKeys() {
  while (!keys_.empty()) keys_.pop();
}

}  // namespace chroma80
