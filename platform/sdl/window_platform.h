// The program in its own window or full screen, through SDL: the text screen drawn as a VGA draws
// it, scaled by whole numbers and centred on black, and SDL's key events turned into PC key
// strings. Closing the window (or SIGTERM, which SDL turns into a quit) ends the program.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/vga/font.h"

namespace chroma80 {

class WindowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WindowSettings {
  bool fullscreen = false;
  int display = 0;
  bool aspect_4_3 = false;  // the shape a CRT gives 720x400, instead of square pixels
};

class WindowPlatform final : public Display, public Keyboard, public Clock {
 public:
  // Throws WindowError if no window can be opened, or if SDL found only a video driver that shows
  // nothing (its offscreen or dummy driver, where there is no display).
  WindowPlatform(const WindowSettings& settings, Font font);
  ~WindowPlatform() override;
  WindowPlatform(const WindowPlatform&) = delete;
  WindowPlatform& operator=(const WindowPlatform&) = delete;

  void show(const ScreenBuffer& buffer) override;
  // Waits for an event at most until the next clock tick or blink phase.
  KeyString pollKey() override;
  std::uint32_t ticksSinceMidnight() override;

 private:
  static SdlSubsystem openVideo();
  void handle(const SDL_Event& event);
  void presentIfDue();
  bool blinkVisible() const;

  WindowSettings settings_;
  Font font_;
  // Declared in the order they are made, so they are given back in the reverse.
  SdlSubsystem video_;
  SdlWindowPtr window_;
  SdlRendererPtr renderer_;
  SdlTexturePtr texture_;
  std::vector<std::uint32_t> pixels_;
  ScreenBuffer latest_{};
  bool dirty_ = true;
  bool blinking_ = false;
  bool shown_blink_visible_ = true;
  std::deque<KeyString> keys_;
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
