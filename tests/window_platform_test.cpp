// The window itself on an X server of its own (Xvfb): its keyboard buffer, a close request taken
// while tones keep the program waiting, the X server's errors, and the blink and the clock waking
// it by themselves. (How often it wakes, and that a still screen does not, is make bench's: a
// count of wake-ups over a time.) SDL's events are
// pushed in directly, as X would deliver them.
#include "platform/sdl/window_platform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "console/colour.h"
#include "console/errors.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace chroma80 {
namespace {

// An Xvfb for the whole run, on the display number it picks itself. Servers starting at the same
// moment can meet over a display number, so a failed start is tried again. It never resets: each
// test's window is the server's only client, and one that connects while the server resets after
// the last is dropped.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string display;
    for (int attempt = 0; attempt < 5 && display.empty(); ++attempt) display = start();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
  }
  void TearDown() override { stop(); }

 private:
  // The display number, or empty if this server did not start.
  std::string start() {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return {};
    server_ = ::fork();
    if (server_ == 0) {
      ::close(pipe_ends[0]);
      const std::string fd = std::to_string(pipe_ends[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-noreset",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipe_ends[1]);
    const std::string number = server_ > 0 ? readLine(pipe_ends[0]) : std::string();
    ::close(pipe_ends[0]);
    if (number.empty()) {
      stop();
      return {};
    }
    return number;
  }
  // Xvfb writes its display number and the newline after it separately, and ends if the pipe is
  // closed before the second write: the number counts once its newline has come (empty if not).
  static std::string readLine(int fd) {
    std::string line;
    char byte;
    while (::read(fd, &byte, 1) == 1) {
      if (byte == '\n') return line;
      line += byte;
    }
    return {};
  }
  void stop() {
    if (server_ <= 0) return;
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
  }

  pid_t server_ = -1;
};

const auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

Font fontWithA() {
  Font font;
  font.glyphs['A'].fill(0x18);
  return font;
}

void pushText(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::strncpy(event.text.text, text, sizeof event.text.text - 1);
  SDL_PushEvent(&event);
}

void pushWakeUp() {
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  SDL_PushEvent(&event);
}

constexpr std::chrono::milliseconds kComesWithin{20000};

// The one window there is, as SDL made it.
SDL_Window* theWindow() {
  for (Uint32 id = 1; id < 1000; ++id) {
    if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
  }
  return nullptr;
}

class Window : public ::testing::Test {
 protected:
  WindowPlatform window_{{}, fontWithA()};

  // Polls once, while another thread pushes an event once `bound` has passed; whether the poll
  // came back by itself before that (woken by the clock, the blink, or the X server).
  bool pollReturnsByItself(std::chrono::milliseconds bound) {
    std::mutex mutex;
    std::condition_variable done;
    bool returned = false, pushed = false;
    std::thread pusher([&] {
      std::unique_lock lock(mutex);
      if (done.wait_for(lock, bound, [&] { return returned; })) return;
      pushed = true;
      pushWakeUp();
    });
    window_.pollKey();
    bool by_itself;
    {
      const std::lock_guard lock(mutex);
      returned = true;
      by_itself = !pushed;
    }
    done.notify_one();
    pusher.join();
    window_.takeWaitingKeys();  // the wake-up event, if it came later
    return by_itself;
  }
};

TEST_F(Window, KeysBeyondFifteenWaitingAreDropped) {
  const char* const letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                                 "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"};
  for (const char* letter : letters) pushText(letter);
  window_.takeWaitingKeys();
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(window_.pollKey(), KeyString::ascii(static_cast<std::uint8_t>('a' + i))) << i;
  }
  pushWakeUp();  // so that the next poll has something to wake for
  EXPECT_EQ(window_.pollKey(), KeyString{}) << "a key past the fifteenth was kept";
}

TEST_F(Window, ACloseTakenWhileTonesPlayEndsTheProgramAtTheNextPoll) {
  pushText("x");
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_NO_THROW(window_.takeWaitingKeys()) << "the speaker's wait is no place to end the program";
  try {
    window_.pollKey();
    FAIL() << "the close request was lost";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_status, 0);
  }
}

// What the window shows at a pixel, read by a connection of the test's own.
class WindowPixels {
 public:
  WindowPixels() : display_(XOpenDisplay(nullptr)) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(theWindow(), &info) && info.subsystem == SDL_SYSWM_X11) {
      window_ = info.info.x11.window;
    }
  }
  ~WindowPixels() {
    if (display_) XCloseDisplay(display_);
  }
  WindowPixels(const WindowPixels&) = delete;
  WindowPixels& operator=(const WindowPixels&) = delete;
  bool ready() const { return display_ && window_; }
  unsigned long at(int x, int y) const {
    XImage* image = XGetImage(display_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }

 private:
  ::Display* display_;
  ::Window window_ = 0;
};

// A blinking cell is drawn in its other phase with no key and no event: the window wakes for the
// blink by itself. The 1:1 picture is at the window's corner (Xvfb's 1024x768 fits no more), and
// the A's glyph has a column lit at x = 3 (its rows are 0x18) and none at x = 0.
TEST_F(Window, ABlinkingCellIsDrawnInBothPhasesByItself) {
  const WindowPixels shown;
  ASSERT_TRUE(shown.ready());
  ScreenBuffer screen{};
  screen[0] = 'A';
  screen[1] = attribute(Colour::White, Colour::Blue, Blink::On);
  window_.show(screen);
  const auto lit = [&] { return shown.at(3, 5) != shown.at(0, 5); };
  bool seen[2] = {false, false};
  const auto deadline = std::chrono::steady_clock::now() + kComesWithin;
  while (!(seen[0] && seen[1]) && std::chrono::steady_clock::now() < deadline) {
    // Only what the window drew on its own counts: a pushed wake-up would draw the phase too.
    if (pollReturnsByItself(kComesWithin)) seen[lit() ? 1 : 0] = true;
  }
  EXPECT_TRUE(seen[1]) << "the A never shown";
  EXPECT_TRUE(seen[0]) << "the A never hidden by the blink";
}

TEST_F(Window, AScreenThatReadsTheClockIsWokenForItsNextTick) {
  ScreenBuffer screen{};
  screen[0] = 'A';
  window_.show(screen);
  window_.ticksSinceMidnight();  // as the random fill does before each store
  EXPECT_TRUE(pollReturnsByItself(kComesWithin))
      << "a screen that reads the clock sees its next tick";
}

// The connection to the X server of the one window there is, to send requests the server refuses.
::Display* xDisplayOfTheWindow() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(theWindow(), &info) && info.subsystem == SDL_SYSWM_X11
             ? info.info.x11.display
             : nullptr;
}

// An id the server gave no one: the top of the resource ids' range.
constexpr XID kNobodysId = 0x1FFFFFFF;

TEST(WindowOnX, AnErrorTheXServerReportsEndsTheRunAsALostDisplayUnlessTheWindowIsClosing) {
  const struct {
    const char* what;
    void (*request)(::Display*);
    bool closing;
    std::optional<std::string> ending;  // the line, or none where the run goes on
  } cases[] = {
      {"a pixmap that is not there", [](::Display* x) { XFreePixmap(x, kNobodysId); }, false,
       "lost the display (the X server refused a request: BadPixmap (invalid Pixmap parameter), "
       "request X_FreePixmap)"},
      // Another client's window that went away before the request about it came.
      {"someone else's window", [](::Display* x) { XMapWindow(x, kNobodysId); }, false,
       std::nullopt},
      {"a pixmap that is not there, as the window closes",
       [](::Display* x) { XFreePixmap(x, kNobodysId); }, true, std::nullopt},
  };
  for (const auto& c : cases) {
    WindowPlatform window{{}, fontWithA()};
    ::Display* const x = xDisplayOfTheWindow();
    ASSERT_NE(x, nullptr);
    c.request(x);
    XSync(x, False);  // the error has come back once this returns
    pushText("k");
    if (c.closing) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
    try {
      EXPECT_EQ(window.pollKey(), KeyString::ascii('k')) << c.what;
      EXPECT_FALSE(c.ending || c.closing) << c.what << ": the run went on";
    } catch (const WindowError& error) {
      EXPECT_EQ(error.what(), c.ending.value_or("none")) << c.what;
      EXPECT_EQ(error.status(), ExitStatus::FrontEndGone) << c.what;
    } catch (const ProgramEnd& end) {
      EXPECT_TRUE(c.closing) << c.what << ": ended as if closed";
      EXPECT_EQ(end.exit_status, 0) << c.what;
    }
  }
}

}  // namespace
}  // namespace chroma80
