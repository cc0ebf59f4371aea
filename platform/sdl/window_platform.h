// The program in its own window or full screen, through SDL: the text screen drawn as a VGA draws
// it, spread over the window or the display by one rule (platform/vga/picture_fit.h), and SDL's
// key events turned into PC key strings. Closing the window (or SIGTERM, which SDL turns into a
// quit) ends the program.
//
// It costs what changes: only the cells that changed (or whose blink look changed) are drawn, and
// only their boxes are sent to the display, through the window's own surface (shared memory on
// X11) and no GPU renderer. Between changes it sleeps in SDL_WaitEvent with no timeout, waking
// for the clock's next tick only when the screen reads the clock, and for the blink only when a
// cell's look changes with it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors.h"
#include "platform/common/front_end.h"
#include "platform/sdl/sdl_handles.h"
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

 private:
  static SdlSubsystem openVideo();
  bool blinkChangesLook(const ScreenBuffer& screen) const override;
  bool putFrame(const FrameToShow& frame) override;
  // Waits for one event (see above for how long), then takes all that came.
  void awaitInput(int timeout_ms) override;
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
