// A signal during tcsetattr's wait for the output to drain (a resize while a slow serial line
// empties) makes it fail with EINTR, no mode set; a pseudo-terminal never waits, so this test
// binary's own tcsetattr stands in for the system's and is interrupted the first time it is asked
// to wait.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/terminal/terminal_guard.h"

namespace {

std::atomic<int> g_waits_to_interrupt{0};

}  // namespace

extern "C" int tcsetattr(int fd, int when, const termios* modes) {
  using SetModes = int (*)(int, int, const termios*);
  static const auto real = reinterpret_cast<SetModes>(::dlsym(RTLD_NEXT, "tcsetattr"));
  if (when != TCSANOW && g_waits_to_interrupt > 0) {
    --g_waits_to_interrupt;
    errno = EINTR;
    return -1;
  }
  return real(fd, when, modes);
}

namespace chroma80 {
namespace {

TEST(TerminalModes, AnInterruptedDrainStillTakesAndGivesBackTheModes) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_lflag & ECHO, 0u);
  {
    g_waits_to_interrupt = 1;
    TerminalGuard guard(slave, slave);
    termios taken{};
    ASSERT_EQ(::tcgetattr(slave, &taken), 0);
    EXPECT_EQ(taken.c_lflag & (ICANON | ECHO), 0u) << "the program runs on a cooked terminal";
    g_waits_to_interrupt = 1;
  }
  EXPECT_EQ(g_waits_to_interrupt, 0);
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "the shell gets a raw terminal back";
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace chroma80
