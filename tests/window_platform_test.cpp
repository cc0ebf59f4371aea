// The window itself on an X server of its own (Xvfb): its keyboard buffer, a close request taken
// while tones keep the program waiting, and when it wakes on a still screen. SDL's events are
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
#include <string>
#include <thread>

#include "console/colour.h"
#include "console/errors.h"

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
constexpr std::chrono::milliseconds kStaysAwayFor{1500};

class Window : public ::testing::Test {
 protected:
  WindowPlatform window_{{}, fontWithA()};

  // Lets the window show what it was given and take the events X sends a new window (its mapping,
  // exposure, focus), so that the next poll has nothing left to wake for.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pushWakeUp();
      window_.pollKey();
    }
  }

  // Polls once, while another thread pushes an event after `bound`; whether the poll came back by
  // itself before that (woken by the clock or the blink), or only for the event. A wake that is due
  // comes within a blink phase (267 ms), so the bound for "it comes" is long and generous for a
  // loaded machine, the one for "it does not come" only as long as it must be, since any stray
  // event from the X server would end it.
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

TEST_F(Window, AStillScreenSleepsUntilSomethingHappens) {
  ScreenBuffer screen{};
  screen[0] = 'A';
  screen[1] = attribute(Colour::White, Colour::Blue);
  window_.show(screen);
  settle();
  EXPECT_FALSE(pollReturnsByItself(kStaysAwayFor)) << "woken with nothing to do";

  screen[1] = attribute(Colour::Blue, Colour::Blue, Blink::On);  // blinks, looks the same
  window_.show(screen);
  settle();
  EXPECT_FALSE(pollReturnsByItself(kStaysAwayFor)) << "woken for a blink that changes nothing";
}

TEST_F(Window, TheBlinkAndTheClockWakeOnlyWhereTheyChangeSomething) {
  ScreenBuffer screen{};
  screen[0] = 'A';
  screen[1] = attribute(Colour::White, Colour::Blue, Blink::On);
  window_.show(screen);
  settle();
  EXPECT_TRUE(pollReturnsByItself(kComesWithin)) << "the blink phase changes the A";

  screen[1] = attribute(Colour::White, Colour::Blue);
  window_.show(screen);
  settle();
  window_.ticksSinceMidnight();  // as the random fill does before each store
  EXPECT_TRUE(pollReturnsByItself(kComesWithin))
      << "a screen that reads the clock sees its next tick";
  EXPECT_FALSE(pollReturnsByItself(kStaysAwayFor)) << "the clock was not read since the last poll";
}

}  // namespace
}  // namespace chroma80
