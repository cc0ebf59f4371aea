#include "platform/sdl/x_window_pixels.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <bit>
#include <new>
#include <optional>

#include "platform/vga/pixel_fields.h"

namespace chroma80 {

struct XWindowPixels::Connection {
  ::Display* display = nullptr;
  ::Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, as the picture is drawn
  // Where the visual's pixels are not 0xRRGGBB (deep colour, say): its format, and the pixels
  // in it, which the image is over; otherwise none, and the image is over `pixels` itself.
  std::optional<PixelFields> fields;
  std::vector<std::uint32_t> converted;
  std::uint32_t opaque = 0;  // a 32-bit visual's bits beyond its colours: its alpha
  PixelSize size;
  XImage* image = nullptr;  // over pixels or converted, which it does not own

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

namespace {

// A mask's place and width, where its bits are all together.
std::optional<ColourField> fieldOf(unsigned long mask) {
  if (mask == 0 || mask > 0xFFFFFFFF) return std::nullopt;
  const int shift = std::countr_zero(mask);
  const unsigned long bits = mask >> shift;
  if ((bits & (bits + 1)) != 0) return std::nullopt;
  return ColourField{shift, std::popcount(bits)};
}

// Whether the server holds a pixel of this depth in 32 bits (a server may hold depth 24 in three
// bytes).
bool heldIn32Bits(::Display* display, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  bool held = false;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) held = formats[i].bits_per_pixel == 32;
  }
  if (formats) XFree(formats);
  return held;
}

}  // namespace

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
  // Each colour a field of its own, a pixel in 32 bits. A DirectColor visual, as Xvfb's, sends
  // the pixels through its colour map, which SDL makes straight.
  const std::optional<ColourField> red = fieldOf(visual.red_mask);
  const std::optional<ColourField> green = fieldOf(visual.green_mask);
  const std::optional<ColourField> blue = fieldOf(visual.blue_mask);
  if ((visual.c_class != TrueColor && visual.c_class != DirectColor) || !red || !green || !blue ||
      attributes.depth > 32 || !heldIn32Bits(x->display, attributes.depth)) {
    return nullptr;
  }
  x->visual = attributes.visual;
  x->depth = attributes.depth;
  const unsigned long colours = visual.red_mask | visual.green_mask | visual.blue_mask;
  x->opaque = attributes.depth == 32 ? ~static_cast<std::uint32_t>(colours) : 0;
  // 0xRRGGBB, as the picture is drawn (and SDL's own surface takes it), is drawn in place.
  if (visual.red_mask != 0xFF0000 || visual.green_mask != 0xFF00 || visual.blue_mask != 0xFF) {
    x->fields = PixelFields{*red, *green, *blue};
  }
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
    const std::size_t count = static_cast<std::size_t>(size.width) * size.height;
    x_->pixels.assign(count, 0);
    if (x_->fields) x_->converted.assign(count, 0);
    std::vector<std::uint32_t>& sent = x_->fields ? x_->converted : x_->pixels;
    x_->image =
        XCreateImage(x_->display, x_->visual, static_cast<unsigned>(x_->depth), ZPixmap, 0,
                     reinterpret_cast<char*>(sent.data()), static_cast<unsigned>(size.width),
                     static_cast<unsigned>(size.height), 32, size.width * 4);
    if (!x_->image) throw std::bad_alloc();
    // The pixels are in this machine's order; Xlib turns them round for a server of the other.
    x_->image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  }
  return {x_->pixels.data(), size.width, x_->fields ? 0u : x_->opaque, false};
}

void XWindowPixels::put(const std::vector<PixelBox>& boxes) {
  for (const PixelBox& box : boxes) {
    if (x_->fields) {
      for (int y = box.y; y < box.y + box.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * x_->size.width;
        for (std::size_t at = row + box.x; at < row + box.x + box.width; ++at) {
          x_->converted[at] = pixelIn(x_->pixels[at], *x_->fields) | x_->opaque;
        }
      }
    }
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
