// Test helper for the window: "compare WINDOW PNG" screenshots an X window and compares it with a
// PNG pixel for pixel (status 0 if equal); "compare WINDOW PNG X Y W H" expects the PNG spread
// over that box of the window, each window pixel showing the PNG pixel under its centre, and
// black around it; "shot WINDOW PNG" saves what the window shows, to look at; "close WINDOW" asks
// the window to close, as a window manager's close button does.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Box {
  int x, y, width, height;
};

// The PNG pixel that window pixel (x, y) shows, or nullptr where the window must be black: the
// one under the pixel's centre, (x + 1/2) * png_width / box_width across, likewise down.
const unsigned char* expectedAt(const unsigned char* png, int png_width, int png_height,
                                const Box& box, int x, int y) {
  static const unsigned char kBlack[3] = {0, 0, 0};
  const int dx = x - box.x, dy = y - box.y;
  if (dx < 0 || dy < 0 || dx >= box.width || dy >= box.height) return kBlack;
  const long column = (2L * dx + 1) * png_width / (2L * box.width);
  const long row = (2L * dy + 1) * png_height / (2L * box.height);
  return png + (row * png_width + column) * 3;
}

int compare(Display* display, Window window, const char* png_path, const Box* spread_over) {
  int width = 0, height = 0, channels = 0;
  unsigned char* expected = stbi_load(png_path, &width, &height, &channels, 3);
  if (!expected) {
    std::fprintf(stderr, "cannot read %s\n", png_path);
    return 2;
  }
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  const Box box = spread_over ? *spread_over : Box{0, 0, width, height};
  if (!spread_over && (attributes.width != width || attributes.height != height)) {
    std::fprintf(stderr, "window is %dx%d, picture %dx%d\n", attributes.width, attributes.height,
                 width, height);
    stbi_image_free(expected);
    return 1;
  }
  XImage* shot = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                           static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  long wrong = 0;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(shot, x, y);
      const unsigned char* want = expectedAt(expected, width, height, box, x, y);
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

int shot(Display* display, Window window, const char* png_path) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  std::vector<unsigned char> rgb;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      for (const int shift : {16, 8, 0}) rgb.push_back(static_cast<unsigned char>(pixel >> shift));
    }
  }
  XDestroyImage(image);
  return stbi_write_png(png_path, attributes.width, attributes.height, 3, rgb.data(),
                        attributes.width * 3)
             ? 0
             : 2;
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
    std::fprintf(
        stderr, "usage: x11_probe compare WINDOW PNG [X Y W H] | shot WINDOW PNG | close WINDOW\n");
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
  if (command == "compare" && argc == 4) status = compare(display, window, argv[3], nullptr);
  if (command == "compare" && argc == 8) {
    const Box box{std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])};
    status = compare(display, window, argv[3], &box);
  }
  if (command == "shot" && argc == 4) status = shot(display, window, argv[3]);
  if (command == "close") status = close(display, window);
  XCloseDisplay(display);
  return status;
}
