// Test helper for the window: "compare WINDOW PNG" screenshots an X window and compares it with a
// PNG pixel for pixel (status 0 if equal); "compare WINDOW PNG X Y W H" expects the PNG spread
// over that box of the window, each window pixel showing the PNG pixel under its centre, and
// black around it; "cells WINDOW PNG X Y CW CH" expects the PNG's 80x25 cells of 9x16 pixels at
// (X, Y), each cell CWxCH window pixels, each showing the cell pixel under its centre (what lies
// around is not looked at); "lines WINDOW" measures a crosshatch of light grey lines and succeeds
// if there are 40 vertical lines of one width and 25 horizontal lines of one height; "every
// WINDOW RRGGBB" succeeds if every pixel is that colour; "shot WINDOW PNG" saves what the window
// shows, to look at; "close WINDOW" asks the window to close, as a window manager's close button
// does; "cover WINDOW" puts a window of its own over it, white, until it has been drawn, and
// takes it away again: what the window showed is lost and it is told to draw it again;
// "pointer WINDOW shown" moves the mouse pointer over the window and succeeds if it is drawn
// there (its image has a pixel that is not transparent); "pointer WINDOW hidden" succeeds if,
// left where it is, it is not.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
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

// The window's pixels as 0xRRGGBB, row by row.
struct Shot {
  int width = 0, height = 0;
  std::vector<unsigned long> pixels;
  unsigned long at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Shot take(Display* display, Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  Shot shot{attributes.width, attributes.height, {}};
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(shot.width),
                            static_cast<unsigned>(shot.height), AllPlanes, ZPixmap);
  shot.pixels.reserve(static_cast<std::size_t>(shot.width) * shot.height);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) shot.pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  }
  XDestroyImage(image);
  return shot;
}

int compareCells(Display* display, Window window, const char* png_path, int left, int top,
                 int cell_width, int cell_height) {
  int width = 0, height = 0, channels = 0;
  unsigned char* expected = stbi_load(png_path, &width, &height, &channels, 3);
  if (!expected) {
    std::fprintf(stderr, "cannot read %s\n", png_path);
    return 2;
  }
  const Shot shot = take(display, window);
  const int glyph_width = width / 80, glyph_height = height / 25;
  long wrong = 0;
  for (int dy = 0; dy < 25 * cell_height; ++dy) {
    for (int dx = 0; dx < 80 * cell_width; ++dx) {
      const int x = left + dx, y = top + dy;
      if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) {
        if (wrong++ < 3) std::fprintf(stderr, "pixel %d,%d is outside the window\n", x, y);
        continue;
      }
      const long column = dx / cell_width * glyph_width +
                          (2L * (dx % cell_width) + 1) * glyph_width / (2L * cell_width);
      const long row = dy / cell_height * glyph_height +
                       (2L * (dy % cell_height) + 1) * glyph_height / (2L * cell_height);
      const unsigned char* want = expected + (row * width + column) * 3;
      const unsigned long wanted =
          static_cast<unsigned long>(want[0]) << 16 | want[1] << 8 | want[2];
      if (shot.at(x, y) != wanted && wrong++ < 3) {
        std::fprintf(stderr, "pixel %d,%d is %06lx, not %06lx\n", x, y, shot.at(x, y), wanted);
      }
    }
  }
  stbi_image_free(expected);
  if (wrong) std::fprintf(stderr, "%ld pixels differ\n", wrong);
  return wrong ? 1 : 0;
}

// The runs of lit entries, as their lengths.
std::set<int> runs(const std::vector<bool>& lit, int& count) {
  std::set<int> lengths;
  count = 0;
  int run = 0;
  for (std::size_t i = 0; i <= lit.size(); ++i) {
    if (i < lit.size() && lit[i]) {
      ++run;
    } else if (run > 0) {
      lengths.insert(run);
      ++count;
      run = 0;
    }
  }
  return lengths;
}

std::string listed(const std::set<int>& lengths) {
  std::string text;
  for (const int length : lengths) text += (text.empty() ? "" : ",") + std::to_string(length);
  return text;
}

// Vertical lines: the columns lit in every row from the first lit row to the last. Horizontal
// lines: the rows with more than half of that span's width lit (the crosses' arms and the hyphens).
int lines(Display* display, Window window) {
  constexpr unsigned long kLine = 0xAAAAAA;
  const Shot shot = take(display, window);
  int first = shot.height, last = -1, leftmost = shot.width, rightmost = -1;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (shot.at(x, y) != kLine) continue;
      first = std::min(first, y);
      last = std::max(last, y);
      leftmost = std::min(leftmost, x);
      rightmost = std::max(rightmost, x);
    }
  }
  std::vector<bool> column_lit(shot.width, last >= 0);
  std::vector<bool> row_lit(shot.height, false);
  for (int y = std::max(first, 0); y <= last; ++y) {
    int lit = 0;
    for (int x = 0; x < shot.width; ++x) {
      const bool on = shot.at(x, y) == kLine;
      lit += on;
      column_lit[x] = column_lit[x] && on;
    }
    row_lit[y] = 2 * lit > rightmost - leftmost + 1;
  }
  int verticals = 0, horizontals = 0;
  const std::set<int> widths = runs(column_lit, verticals);
  const std::set<int> heights = runs(row_lit, horizontals);
  std::printf("%d vertical lines %s px wide, %d horizontal lines %s px high\n", verticals,
              listed(widths).c_str(), horizontals, listed(heights).c_str());
  return verticals == 40 && horizontals == 25 && widths.size() == 1 && heights.size() == 1 ? 0 : 1;
}

int every(Display* display, Window window, const char* colour) {
  const unsigned long wanted = std::strtoul(colour, nullptr, 16);
  const Shot shot = take(display, window);
  long wrong = 0;
  for (const unsigned long pixel : shot.pixels) wrong += pixel != wanted;
  if (wrong)
    std::fprintf(stderr, "%ld of %dx%d pixels are not %06lx\n", wrong, shot.width, shot.height,
                 wanted);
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

int cover(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return 2;
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
  XSetWindowAttributes set{};
  set.override_redirect = True;  // where a window manager would place it elsewhere
  set.background_pixel = WhitePixel(display, DefaultScreen(display));
  set.event_mask = ExposureMask;
  const Window lid =
      XCreateWindow(display, attributes.root, x, y, static_cast<unsigned>(attributes.width),
                    static_cast<unsigned>(attributes.height), 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &set);
  XMapRaised(display, lid);
  XEvent event;
  XWindowEvent(display, lid, ExposureMask, &event);  // mapped and its background drawn
  XDestroyWindow(display, lid);
  XSync(display, False);
  return 0;
}

int pointer(Display* display, Window window, const std::string& wanted) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return 2;
  // Moved where it is not yet: to show it, over the middle; to see it hide, left where it is.
  if (wanted == "shown") {
    XWarpPointer(display, None, window, 0, 0, 0, 0, attributes.width / 2 + std::rand() % 64,
                 attributes.height / 2);
  }
  XSync(display, False);
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (!image) return 2;
  bool drawn = false;
  for (long i = 0; i < static_cast<long>(image->width) * image->height; ++i) {
    drawn |= (image->pixels[i] >> 24) != 0;
  }
  XFree(image);
  std::fprintf(stderr, "the pointer is %s\n", drawn ? "shown" : "hidden");
  return drawn == (wanted == "shown") ? 0 : 1;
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
        stderr,
        "usage: x11_probe compare WINDOW PNG [X Y W H] | cells WINDOW PNG X Y CW CH | lines WINDOW"
        " | every WINDOW RRGGBB | shot WINDOW PNG | close WINDOW | cover WINDOW"
        " | pointer WINDOW shown|hidden\n");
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
  if (command == "cells" && argc == 8) {
    status = compareCells(display, window, argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                          std::atoi(argv[6]), std::atoi(argv[7]));
  }
  if (command == "lines") status = lines(display, window);
  if (command == "every" && argc == 4) status = every(display, window, argv[3]);
  if (command == "shot" && argc == 4) status = shot(display, window, argv[3]);
  if (command == "close") status = close(display, window);
  if (command == "cover") status = cover(display, window);
  if (command == "pointer" && argc == 4) status = pointer(display, window, argv[3]);
  XCloseDisplay(display);
  return status;
}
