/*
 * Joins the shared front end to the page, with audio, time, canvas size and pixels crossing
 * through the chroma80_page_ calls. For a frame, beforeFrame fits the picture to the area last
 * written into page_area_, and putFrame sends the boxes that changed. Sound rides on the same
 * loop: deadline and awaitInput pump the speaker, while play and finish hold their caller in that
 * loop until the speaker has room or falls silent.
 */
#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/time/local_clock.h"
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
  // ToneStream fills the same buffer again for its next block, so the page must take the samples
  // before this call returns.
  chroma80_page_audio_play(samples.data(), static_cast<int>(samples.size()),
                           static_cast<double>(start));
}

namespace {

// The time of day from one reading of the page's: the C library's local time asks the browser for
// the date three times over.
FrontEndClock pageClock() {
  return {
      [] { return static_cast<Millis>(emscripten_get_now()); },
      [] { return ticksAtSecondsSinceMidnight(chroma80_page_seconds_since_midnight()); },
      [] {
        return static_cast<Millis>(
            millisecondsToNextTickAt(chroma80_page_seconds_since_midnight()));
      },
  };
}

}  // namespace

WebPlatform::WebPlatform(const Font& font)
    : FrontEnd(static_cast<DisplayDevice&>(*this), pageClock()), frame_(font) {
  wakeAtNextTick();  // the first wait ends at a tick: the program may start by reading it
  chroma80_page_watch_area(page_area_);
}

WebPlatform::~WebPlatform() {
  // The page holds a pointer into this object, which must be withdrawn before the member goes.
  chroma80_page_watch_area(nullptr);
}

bool WebPlatform::blinkChangesLook(const ScreenBuffer& screen) const {
  return frame_.blinkChangesLook(screen);
}

void WebPlatform::beforeFrame() {
  // resize runs first at every frame; canvas_told_ gets the first fit sent even if resize reports
  // no change.
  if (!frame_.resize({page_area_[0], page_area_[1]}, page_area_[2] != 0) && canvas_told_) return;
  const CanvasFit& after = frame_.fitted();
  chroma80_page_canvas(after.canvas.width, after.canvas.height, after.pans ? 1 : 0,
                       after.fit.picture.x, after.fit.picture.y, after.fit.cell.width,
                       after.fit.cell.height);
  canvas_told_ = true;
  redrawNeeded();
}

bool WebPlatform::putFrame(const FrameToShow& frame) {
  const std::vector<PixelBox> changed = frame_.update(latest(), frame.blink_visible);
  for (const PixelBox& box : changed) {
    chroma80_page_present(frame_.rgba().data(), frame_.width(), frame_.height(), box.x, box.y,
                          box.width, box.height);
  }
  return !changed.empty();
}

std::optional<Millis> WebPlatform::deadline(Millis) {
  const double now_ms = emscripten_get_now();
  speaker_.pump(now_ms);
  if (const std::optional<double> audio = speaker_.nextWakeMs(now_ms)) {
    // Rounded up so as not to wake before the block is due: 1024 frames at 48 kHz from 100 ms is
    // 121.33, so 122.
    return static_cast<Millis>(std::ceil(*audio));
  }
  return std::nullopt;
}

void WebPlatform::awaitInput(int timeout_ms) {
  chroma80_page_wait(timeout_ms);
  if (speaker_.rendering()) speaker_.pump(emscripten_get_now());
}

void WebPlatform::play(const Tone& tone) {
  while (!speaker_.hasRoom(emscripten_get_now())) presentAndWait();
  speaker_.queue(tone, emscripten_get_now());
}

void WebPlatform::finish() {
  while (speaker_.busy(emscripten_get_now())) presentAndWait();
}

bool WebPlatform::keyDown(const BrowserKeyEvent& event) {
  const KeyString key = keyStringOfBrowserKey(event);
  if (key.empty()) return false;
  keys().push(key);
  // True even when the full queue drops the key.
  return true;
}

void WebPlatform::forgetKeys() {
  while (!keys().empty()) keys().pop();
}

}  // namespace chroma80
