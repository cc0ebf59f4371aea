// The program in its own window or full screen, through SDL: the text screen drawn as a VGA draws
// it, spread over the window or the display by one rule (platform/vga/picture_fit.h), and SDL's
// key and mouse events turned into PC key strings. Closing the window ends the program (SIGTERM
// ends it as any other signal does).
//
// It costs what changes: only the cells that changed (or whose blink look changed) are drawn, and
// only their boxes are sent to the display, with no GPU renderer: on X11 by the window's own
// requests, flushed and never waited on (x_window_pixels.h), elsewhere through SDL's window
// surface. Between changes it sleeps until an event comes, waking for the clock's next tick only
// when the screen reads the clock, for the blink only when a cell's look changes with it, and
// for the pointer only to hide it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors.h"
#include "platform/common/front_end.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/x_window_pixels.h"
#include "platform/vga/font.h"
#include "platform/vga/picture_fit.h"
#include "platform/vga/pixel_frame.h"

namespace chroma80 {

// No window to be had (status 2), or a display that went away mid-run.
class WindowError : public Failure {
 public:
  explicit WindowError(const std::string& why, ExitStatus status = ExitStatus::CannotStart)
      : Failure(status, why) {}
};

struct WindowSettings {
  bool fullscreen = false;
  int display = 0;
  bool aspect_4_3 = false;     // the shape a CRT gives 720x400
  bool integer_scale = false;  // full screen by whole numbers, square pixels; a window always is
};

// How the picture is fitted to a window or a display with these settings (picture_fit.h): a
// window by whole numbers; full screen over the whole display; either in the CRT's shape where
// asked for (whole numbers across only with --integer).
FitRule fitRuleOf(const WindowSettings& settings);

// The window's size at the start: the largest the fit rule gives in the display's usable area
// (less the window's borders), and never below the 1:1 picture, which is also its least size.
PixelSize initialWindowSize(PixelSize usable, PixelSize cell_pixels, FitRule rule);

// The mouse pointer over the picture: shown while it moves, hidden once it has been still for
// kPointerStillMs (or has left the window), so that it never stays over a pattern.
inline constexpr Millis kPointerStillMs = 2000;
class PointerVisibility {
 public:
  void moved(Millis now_ms) { hides_at_ = now_ms + kPointerStillMs; }
  void left() { hides_at_.reset(); }
  // Hides it once its time has come.
  void expire(Millis now_ms) {
    if (hides_at_ && now_ms >= *hides_at_) hides_at_.reset();
  }
  bool shown() const { return hides_at_.has_value(); }
  // When it is to hide, while it is shown: a wait must end then.
  std::optional<Millis> hidesAt() const { return hides_at_; }

 private:
  std::optional<Millis> hides_at_;
};

// The mouse wheel as keys: Up for each notch turned away from the user, Down for each towards,
// one step a notch. A touchpad's small movements (fractions of a notch) add up to notches; a turn
// the other way starts afresh.
class WheelNotches {
 public:
  // amount in notches, positive away from the user (SDL's preciseY); flipped where the system
  // turns the wheel's sense round.
  std::vector<KeyString> turned(float amount, bool flipped);

 private:
  float rest_ = 0;  // the part of a notch turned so far
};

// The key of a mouse button pressed at x in a window `width` wide: the left button on the right
// half is Down, on the left half Up; the right button is Esc; the others give none.
KeyString keyStringOfClick(Uint8 button, int x, int width);

// A display device (platform/common/front_end.h): the front-end's loop decides when a frame goes
// out and how long a wait sleeps.
class WindowPlatform final : private DisplayDevice, public FrontEnd {
 public:
  // Throws WindowError if no window can be opened, or if SDL found only a video driver that shows
  // nothing (its offscreen or dummy driver, where there is no display).
  WindowPlatform(const WindowSettings& settings, Font font);
  ~WindowPlatform() override;
  WindowPlatform(const WindowPlatform&) = delete;
  WindowPlatform& operator=(const WindowPlatform&) = delete;

  // takeWaitingKeys() takes the events that have come, without waiting: keys into the keyboard
  // buffer (a key that finds 15 waiting is dropped), exposure, a new size, a request to close
  // (which ends the program at its next key poll). For the speaker to call while tones keep the
  // program waiting.
  void setTitle(const std::string& title);
  // As the front end's, and throws WindowError(FrontEndGone) once the X server reported an error.
  KeyString pollKey() override;

 private:
  static SdlSubsystem openVideo();
  bool blinkChangesLook(const ScreenBuffer& screen) const override;
  bool putFrame(const FrameToShow& frame) override;
  // Waits for one event (see above for how long), then takes all that came.
  void awaitInput(int timeout_ms) override;
  std::optional<Millis> deadline(Millis now_ms) override;
  void handle(const SDL_Event& event);
  void keepLeastSize(int width, int height);

  // Where the scaled pixels go: the window's surface itself where it holds 32-bit RGB, otherwise
  // a surface of that kind that is then converted into it.
  struct Target {
    std::uint32_t* pixels;
    int pitch_pixels;
    std::uint32_t pixel_bits;  // an opaque alpha where the surface has one
    SDL_Surface* staging;      // to convert from, or null where drawn in place
  };
  Target targetFor(SDL_Surface& surface);
  void finishDrawing(SDL_Surface& surface, const Target& target,
                     const std::vector<PixelBox>& boxes);

  WindowSettings settings_;
  Font font_;
  // Declared in the order they are made, so they are given back in the reverse.
  SdlSubsystem video_;
  SdlWindowPtr window_;
  SdlSurfacePtr staging_;

  PixelFrame frame_;  // what the window shows; stale at the start and after a new size
  // On X11, where the window's pixels are 0xRRGGBB: its pixels and its wait, of its own.
  std::unique_ptr<XWindowPixels> x_pixels_;
  PointerVisibility pointer_;
  bool pointer_shown_ = false;  // as SDL was last told
  WheelNotches wheel_;
  bool closing_ = false;                // a close was asked for: the end is on its way
  std::optional<std::string> x_error_;  // the X server's first error, to end the run with
};

// The environment variables that decide where SDL opens a window (null where unset).
struct DisplayEnvironment {
  const char* x_display;         // DISPLAY
  const char* wayland_display;   // WAYLAND_DISPLAY
  const char* sdl_video_driver;  // SDL_VIDEODRIVER
  static DisplayEnvironment fromProcess();
};

// Why a window opened through this SDL video driver could not be seen, or none if it can be. SDL
// falls back to drivers that draw into memory only where it finds no display; KMS/DRM on a
// console without a desktop is a display.
std::optional<std::string> whyNothingWouldShow(std::string_view video_driver,
                                               const DisplayEnvironment& environment);

// The PC key string of an SDL key press, from the shared PC key table; empty if the key gives
// nothing by itself (printable keys arrive as text instead).
KeyString keyStringOfKeyDown(SDL_Keycode key, Uint16 modifiers);

// The PC key strings of typed text: ASCII as it is, other characters by their code page 437 code.
std::vector<KeyString> keyStringsOfText(const char* utf8);

}  // namespace chroma80
