#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/common/frame_schedule.h"
#include "platform/common/local_clock.h"
#include "platform/vga/vga_picture.h"
#include "platform/web/page_bridge.h"

namespace chroma80 {

std::optional<Frame> PageAudio::now() {
  const double frame = chroma80_page_audio_frame();
  if (frame < 0) return std::nullopt;
  return static_cast<Frame>(frame);
}

double PageAudio::sampleRateHz() {
  return chroma80_page_audio_rate();
}

void PageAudio::play(std::span<const float> samples, Frame start) {
  chroma80_page_audio_play(samples.data(), static_cast<int>(samples.size()),
                           static_cast<double>(start));
}

WebPlatform::WebPlatform(const Font& font) : frame_(font) {}

double WebPlatform::nowMs() const {
  return emscripten_get_now();
}

void WebPlatform::show(const ScreenBuffer& buffer) {
  if (buffer == latest_) return;
  latest_ = buffer;
  blinking_ = anyBlinkChangesLook(buffer, frame_.font());
  dirty_ = true;
}

void WebPlatform::presentIfDue(double now_ms) {
  const auto now = static_cast<Millis>(now_ms);
  if (blinking_ && blinkVisibleAt(now) != frame_.blinkVisibleShown()) dirty_ = true;
  if (!dirty_ || now < nextFrameAllowed(static_cast<Millis>(last_frame_ms_))) return;
  dirty_ = false;
  const std::vector<PixelBox> changed = frame_.update(latest_, blinkVisibleAt(now));
  if (changed.empty()) return;
  for (const PixelBox& box : changed) {
    chroma80_page_present(frame_.rgba().data(), frame_.width(), frame_.height(), box.x, box.y,
                          box.width, box.height);
  }
  last_frame_ms_ = now_ms;
}

void WebPlatform::waitForBrowser() {
  const double now_ms = nowMs();
  speaker_.pump(now_ms);
  const auto now = static_cast<Millis>(now_ms);
  WakeReasons reasons;
  if (dirty_) reasons.frame_due = nextFrameAllowed(static_cast<Millis>(last_frame_ms_));
  if (blinking_) reasons.blink_change = nextBlinkChange(now);
  if (clock_read_) reasons.next_tick = now + millisecondsToNextTick();
  clock_read_ = false;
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
  clock_read_ = true;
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
