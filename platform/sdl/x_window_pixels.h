// The window's pixels put on its X11 window by the program itself, and its wait for X's events.
// SDL's own way (SDL_UpdateWindowSurfaceRects) ends every frame with XSync, a round trip that
// blocks the program until the server answers: a second wake-up for each frame. Here the boxes go
// out as XPutImage requests that are flushed and never waited on; the server carries out requests
// in order, so the window always ends up showing the last frame sent. And where SDL would read the
// connection each time it is asked for events, even with nothing there, the wait here is on the
// connection's descriptor, and SDL is asked for its events only when there is something to read.
#pragma once

#include <SDL.h>

#include <memory>
#include <vector>

#include "platform/vga/picture_fit.h"
#include "platform/vga/scaled_picture.h"

namespace chroma80 {

class XWindowPixels {
 public:
  // None where the window is not an X11 one, or its pixels are not 0xRRGGBB in 32 bits (SDL's
  // window surface then stays the way).
  static std::unique_ptr<XWindowPixels> of(SDL_Window* window);
  ~XWindowPixels();
  XWindowPixels(const XWindowPixels&) = delete;
  XWindowPixels& operator=(const XWindowPixels&) = delete;

  // The program's copy of the window's pixels, to draw into, at this size (kept while the size
  // stays, otherwise made anew and unknown).
  DisplayPixels pixelsAt(PixelSize size);
  // Sends these boxes of the copy to the window; they go out with the next wait's flush.
  void put(const std::vector<PixelBox>& boxes);
  // Sends the whole copy again (the window was exposed).
  void putAll();

  // Waits until something comes from the X server, or timeout_ms (-1: until it comes; 0: only
  // looks), flushing what is unsent first; then SDL takes what came into its queue of events
  // (and, at least every 10 s of waits that end, does its own periodic work). Events already in
  // SDL's or Xlib's queue end the wait at once.
  void awaitEvents(int timeout_ms);

 private:
  struct Connection;
  explicit XWindowPixels(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> x_;
  static constexpr Uint64 kScreenSaverNudgeMs = 10'000;
  Uint64 pumped_at_ms_ = 0;  // when SDL last took its events, by SDL's clock
};

}  // namespace chroma80
