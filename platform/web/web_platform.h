// The program in a browser page: the VGA picture on a canvas, the page's key events turned into PC
// key strings, the speaker through Web Audio and the browser's time of day. Waiting for a key gives
// the browser back until the next thing due (a frame, a blink phase, a clock tick, audio to render)
// or until an event wakes the program, so that a page left on a screen costs next to nothing.
#pragma once

#include <cstdint>

#include "console/platform.h"
#include "platform/common/front_end.h"
#include "platform/vga/font.h"
#include "platform/web/browser_keys.h"
#include "platform/web/canvas_frame.h"
#include "platform/web/web_speaker.h"

namespace chroma80 {

// Web Audio through the page.
class PageAudio final : public AudioOutput {
 public:
  std::optional<Frame> now() override;
  double sampleRateHz() override;
  void play(std::span<const float> samples, Frame start) override;
};

// A display device (platform/common/front_end.h): the front-end's loop decides when a frame goes
// out and how long the browser is given back while no key waits.
class WebPlatform final : private DisplayDevice, public FrontEnd, public Speaker {
 public:
  explicit WebPlatform(const Font& font);
  ~WebPlatform() override;
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  void play(const Tone& tone) override;
  void finish() override;

  // A key press on the page; false if it gives no key. A key typed while 15 wait is dropped.
  bool keyDown(const BrowserKeyEvent& event);
  // Forgets the keys typed ahead, for a fresh start of the program.
  void forgetKeys();

 private:
  bool blinkChangesLook(const ScreenBuffer& screen) const override;
  // A new size of the page (or full screen) gives the canvas a new fit, drawn whole.
  void beforeFrame() override;
  bool putFrame(const FrameToShow& frame) override;
  // The next tone to hand to the browser.
  std::optional<Millis> deadline(Millis now_ms) override;
  // Gives the browser back; it sleeps until an event on a still screen that reads no clock.
  void awaitInput(int timeout_ms) override;

  CanvasFrame frame_;
  // The page's area for the picture, kept up to date by the page itself: width and height in
  // device pixels, 1 in full screen (asked at every frame, it would be a call to the page each).
  int page_area_[3] = {0, 0, 0};
  bool canvas_told_ = false;  // the page has the canvas's size
  PageAudio audio_;
  WebSpeaker speaker_{audio_};
};

}  // namespace chroma80
