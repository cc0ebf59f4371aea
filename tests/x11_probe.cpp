// Test helper for the window: "compare WINDOW PNG" screenshots an X window and compares it with a
// PNG pixel for pixel (status 0 if equal); "close WINDOW" asks the window to close, as a window
// manager's close button does.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int compare(Display* display, Window window, const char* png_path) {
  int width = 0, height = 0, channels = 0;
  unsigned char* expected = stbi_load(png_path, &width, &height, &channels, 3);
  if (!expected) {
    std::fprintf(stderr, "cannot read %s\n", png_path);
    return 2;
  }
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  if (attributes.width != width || attributes.height != height) {
    std::fprintf(stderr, "window is %dx%d, picture %dx%d\n", attributes.width, attributes.height,
                 width, height);
    return 1;
  }
  XImage* shot = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), AllPlanes, ZPixmap);
  long wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(shot, x, y);
      const unsigned char* want = expected + (y * width + x) * 3;
      const bool same = (pixel >> 16 & 0xFF) == want[0] && (pixel >> 8 & 0xFF) == want[1] &&
                        (pixel & 0xFF) == want[2];
      if (!same && wrong++ < 3) {
        std::fprintf(stderr, "pixel %d,%d is %06lx, not %02x%02x%02x\n", x, y, pixel & 0xFFFFFF,
                     want[0], want[1], want[2]);
      }
    }
  }
  XDestroyImage(shot);
  stbi_image_free(expected);
  if (wrong) std::fprintf(stderr, "%ld pixels differ\n", wrong);
  return wrong ? 1 : 0;
}

int close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: x11_probe compare WINDOW PNG | close WINDOW\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  const auto window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
  const std::string command = argv[1];
  int status = 2;
  if (command == "compare" && argc == 4) status = compare(display, window, argv[3]);
  if (command == "close") status = close(display, window);
  XCloseDisplay(display);
  return status;
}
