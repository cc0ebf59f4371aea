#include "platform/sdl/x_window_pixels.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <bit>
#include <new>

namespace chroma80 {

struct XWindowPixels::Connection {
  ::Display* display = nullptr;
  ::Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  std::vector<std::uint32_t> pixels;
  PixelSize size;
  XImage* image = nullptr;  // over pixels, which it does not own

  ~Connection() {
    dropImage();
    if (gc) XFreeGC(display, gc);
  }
  void dropImage() {
    if (!image) return;
    image->data = nullptr;  // the vector's, not Xlib's to free
    XDestroyImage(image);
    image = nullptr;
  }
};

std::unique_ptr<XWindowPixels> XWindowPixels::of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  auto x = std::make_unique<Connection>();
  x->display = info.info.x11.display;
  x->window = info.info.x11.window;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(x->display, x->window, &attributes) || !attributes.visual) {
    return nullptr;
  }
  const Visual& visual = *attributes.visual;
  // 0xRRGGBB as the picture is drawn, 24 bits held in 32, as SDL's own surface takes it (the
  // same pixels, which a DirectColor visual, as Xvfb's, sends through its colour map).
  if ((visual.c_class != TrueColor && visual.c_class != DirectColor) ||
      visual.red_mask != 0xFF0000 || visual.green_mask != 0xFF00 || visual.blue_mask != 0xFF ||
      (attributes.depth != 24 && attributes.depth != 32)) {
    return nullptr;
  }
  x->visual = attributes.visual;
  x->depth = attributes.depth;
  x->gc = XCreateGC(x->display, x->window, 0, nullptr);
  if (!x->gc) return nullptr;
  return std::unique_ptr<XWindowPixels>(new XWindowPixels(std::move(x)));
}

XWindowPixels::XWindowPixels(std::unique_ptr<Connection> connection) : x_(std::move(connection)) {}

XWindowPixels::~XWindowPixels() = default;

DisplayPixels XWindowPixels::pixelsAt(PixelSize size) {
  if (!x_->image || size != x_->size) {
    x_->dropImage();
    x_->size = size;
    x_->pixels.assign(static_cast<std::size_t>(size.width) * size.height, 0);
    x_->image =
        XCreateImage(x_->display, x_->visual, static_cast<unsigned>(x_->depth), ZPixmap, 0,
                     reinterpret_cast<char*>(x_->pixels.data()), static_cast<unsigned>(size.width),
                     static_cast<unsigned>(size.height), 32, size.width * 4);
    if (!x_->image) throw std::bad_alloc();
    // The pixels are in this machine's order; Xlib turns them round for a server of the other.
    x_->image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  }
  // A 32-bit visual takes the top byte as alpha: opaque.
  return {x_->pixels.data(), size.width, x_->depth == 32 ? 0xFF000000u : 0u, false};
}

void XWindowPixels::put(const std::vector<PixelBox>& boxes) {
  for (const PixelBox& box : boxes) {
    XPutImage(x_->display, x_->window, x_->gc, x_->image, box.x, box.y, box.x, box.y,
              static_cast<unsigned>(box.width), static_cast<unsigned>(box.height));
  }
}

void XWindowPixels::putAll() {
  if (x_->image) put({PixelBox{0, 0, x_->size.width, x_->size.height}});
}

void XWindowPixels::awaitEvents(int timeout_ms) {
  // The one flush of a frame's requests: Xlib's flush also reads the connection once, without
  // waiting, for what has come.
  XFlush(x_->display);
  const bool queued =
      SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || XEventsQueued(x_->display, QueuedAlready) > 0;
  if (!queued) {
    pollfd connection{ConnectionNumber(x_->display), POLLIN, 0};
    // Nothing came, or a signal. SDL keeps the screen saver off by telling the server of activity
    // when asked for events every 30 s or more: a long run with nothing to read is still asked.
    if (::poll(&connection, 1, timeout_ms) <= 0 &&
        SDL_GetTicks64() - pumped_at_ms_ < kScreenSaverNudgeMs) {
      return;
    }
  }
  SDL_PumpEvents();
  pumped_at_ms_ = SDL_GetTicks64();
}

}  // namespace chroma80
