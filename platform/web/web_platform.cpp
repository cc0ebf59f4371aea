/*
 * Stores the program's screens, queues the page's keys and the program's tones, and draws and
 * sounds them through the page. A new screen is only kept at first; it is drawn once the program
 * polls with no key waiting or waits for the speaker, since those calls draw what is due and then
 * give the browser back. The pacer, told of new screens and clock reads, decides when a frame is
 * due and how long a wait may last.
 */
#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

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

WebPlatform::WebPlatform(const Font& font) : frame_(font) {
  pacer_.clockRead();  // the first wait ends at a tick: the program may start by reading it
}

double WebPlatform::nowMs() const {
  return emscripten_get_now();
}

void WebPlatform::show(const ScreenBuffer& buffer) {
  if (buffer == latest_) return;
  latest_ = buffer;
  pacer_.setBlinkChangesLook(anyBlinkChangesLook(buffer, frame_.font()));
  pacer_.screenChanged();
}

void WebPlatform::followPageArea() {
  int area[3] = {0, 0, 0};
  chroma80_page_area(area);
  const CanvasFit before = frame_.fitted();
  frame_.resize({area[0], area[1]}, area[2] != 0);
  const CanvasFit& after = frame_.fitted();
  // An unchanged fit is skipped only once the page has been told a size, so the first call always
  // gets through.
  if (after == before && canvas_told_) return;
  chroma80_page_canvas(after.canvas.width, after.canvas.height, after.pans ? 1 : 0,
                       after.fit.picture.x, after.fit.picture.y, after.fit.cell.width,
                       after.fit.cell.height);
  canvas_told_ = true;
  pacer_.redrawNeeded();
}

void WebPlatform::presentIfDue(double now_ms) {
  followPageArea();
  const auto now = static_cast<Millis>(now_ms);
  const std::optional<bool> blink_visible = pacer_.frameDue(now);
  if (!blink_visible) return;
  const std::vector<PixelBox> changed = frame_.update(latest_, *blink_visible);
  // The pacer hears of the frame even when no box changed and the page gets nothing to draw.
  pacer_.frameDrawn(now, *blink_visible, !changed.empty());
  for (const PixelBox& box : changed) {
    chroma80_page_present(frame_.rgba().data(), frame_.width(), frame_.height(), box.x, box.y,
                          box.width, box.height);
  }
}

void WebPlatform::waitForBrowser() {
  const double now_ms = nowMs();
  // Rendering comes before the next wake is asked for, so that audio already due does not cut the
  // wait short.
  speaker_.pump(now_ms);
  const auto now = static_cast<Millis>(now_ms);
  std::optional<Millis> audio_due;  // the next tone to hand to the browser
  if (const std::optional<double> audio = speaker_.nextWakeMs(now_ms)) {
    // Rounded up: 12.3 cut to 12 could end the wait before the audio is due.
    audio_due = static_cast<Millis>(std::ceil(*audio));
  }
  const std::optional<Millis> wait = pacer_.sleepFor(now, millisecondsToNextTick(), audio_due);
  pacer_.waited();
  chroma80_page_wait(wait ? static_cast<int>(*wait) : -1);
  speaker_.pump(nowMs());
}

KeyString WebPlatform::pollKey() {
  // Waits at most once, so the call can return without a key having been typed.
  if (keys_.empty()) {
    presentIfDue(nowMs());
    waitForBrowser();  // what it woke for is drawn by the next poll, once the program acted on it
  }
  return keys_.pop();
}

void WebPlatform::play(const Tone& tone) {
  // Room appears as the pumps inside the wait take tones off the queue, or as silent tones run out
  // by the clock.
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
  pacer_.clockRead();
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
