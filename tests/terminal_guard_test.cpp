// The raw-mode guard on a pseudo-terminal of the test's own: what it takes, what it sends, what it
// gives back, and what its signal handlers do (in a child process where the signal ends it).
#include "platform/terminal/terminal_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

namespace chroma80 {
namespace {

// kLeave undoes kEnter's three private modes in the opposite order, after it resets the attributes
// and clears the screen. The tests compare these bytes exactly, so a change in either order fails
// them.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
constexpr char kLeave[] = "\x1b[0m\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";

// Owns both ends of one pseudo-terminal. The slave's modes are copied into before_ in the
// constructor, before a guard can touch them, so that before() is the yardstick for restoration.
class Pty {
 public:
  Pty() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) std::abort();
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::tcgetattr(slave_, &before_);
  }
  ~Pty() {
    ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  int slave() const { return slave_; }
  int master() const { return master_; }
  const termios& before() const { return before_; }
  // On Linux a query on the master end reports the modes of the slave side, so this sees what a
  // guard set there, even one living in a child process.
  termios now() const {
    termios modes{};
    ::tcgetattr(master_, &modes);
    return modes;
  }
  // What the terminal has been sent since the last call.
  std::string sent() {
    std::string bytes;
    char buffer[4096];
    pollfd fd{master_, POLLIN, 0};
    // Ends after 50 ms without new output, so a call on a silent terminal returns an empty string
    // after that wait rather than hanging.
    while (::poll(&fd, 1, 50) > 0) {
      const ssize_t count = ::read(master_, buffer, sizeof buffer);
      if (count <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
};

// Compares the four flag words and the control characters field by field; speeds and the line
// discipline are left out of the comparison.
bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(TerminalGuard, TakesRawModesAndTheAlternateScreenAndGivesThemBack) {
  Pty pty;
  {
    TerminalGuard guard(pty.slave(), pty.slave());
    const termios raw = pty.now();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | IEXTEN), 0u);
    EXPECT_NE(raw.c_lflag & ISIG, 0u) << "Ctrl+Z must still stop the program";
    EXPECT_EQ(raw.c_cc[VINTR], _POSIX_VDISABLE) << "Ctrl+C is a key";
    // With VMIN at 0 a read may return with no byte at all instead of waiting for a key.
    EXPECT_EQ(raw.c_cc[VMIN], 0);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(pty.sent(), kEnter);
    guard.setExtraMode(ExtraMode::Keyboard, "<push>", "<pop>");
    EXPECT_TRUE(guard.write("frame"));
    EXPECT_EQ(pty.sent(), "frame");
  }
  // The guard has left its scope by now, so this is the destructor's output: the byte 0x18 (CAN),
  // then the extra mode's leaving sequence, then kLeave.
  EXPECT_EQ(pty.sent(), std::string("\x18<pop>") + kLeave);
  EXPECT_TRUE(sameModes(pty.before(), pty.now()));
}

TEST(TerminalGuard, IsTheOnlyOne) {
  Pty pty;
  TerminalGuard guard(pty.slave(), pty.slave());
  // The first guard is still alive here, which is what makes the second constructor throw.
  EXPECT_THROW(TerminalGuard(pty.slave(), pty.slave()), std::logic_error);
}

TEST(TerminalGuard, RefusesWhatIsNotATerminal) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  Pty pty;
  try {
    requireTerminal(pipe_fds[0], pty.slave());
    ADD_FAILURE() << "a pipe taken as a terminal";
  } catch (const TerminalError& error) {
    // rfind with position 0 can match only at the start, so this checks the message's opening and
    // leaves its ending free.
    EXPECT_EQ(std::string(error.what()).rfind("standard input is not a terminal", 0), 0u);
  }
  EXPECT_THROW(requireTerminal(pty.slave(), pipe_fds[1]), TerminalError);
  EXPECT_NO_THROW(requireTerminal(pty.slave(), pty.slave()));
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(TerminalGuard, ReportsAResizeAndRestoresTheDispositions) {
  // Read before the guard exists, so that the handler found after its destruction can be compared
  // with it.
  struct sigaction before {};
  ::sigaction(SIGWINCH, nullptr, &before);
  Pty pty;
  {
    TerminalGuard guard(pty.slave(), pty.slave());
    EXPECT_FALSE(guard.takeEvents().resized);
    ::raise(SIGWINCH);
    // A level check on the descriptor: the signal has already been raised, so poll should return 1
    // well inside the second allowed.
    pollfd fd{guard.signalFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&fd, 1, 1000), 1) << "the loop's poll wakes";
    const TerminalEvents events = guard.takeEvents();
    EXPECT_TRUE(events.resized);
    EXPECT_FALSE(events.resumed);
    EXPECT_FALSE(guard.takeEvents().resized) << "taken once";
  }
  struct sigaction after {};
  ::sigaction(SIGWINCH, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// Runs body in a child process; gives its wait status.
template <typename Body>
int inChild(Body body) {
  // The child inherits the pseudo-terminal, so what it writes is read by the parent. Locals of
  // body are destroyed when it returns; _exit then skips the test runner's own exit work.
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(TerminalGuard, AnEndingSignalLeavesTheExtraModesAndTheScreenThenEndsByItself) {
  // Each signal gets a fresh terminal and child, since the signal ends the process it is raised
  // in.
  for (int signal_number : {SIGTERM, SIGQUIT, SIGUSR2, SIGPIPE, SIGSEGV}) {
    Pty pty;
    const int status = inChild([&] {
      TerminalGuard guard(pty.slave(), pty.slave());
      guard.setExtraMode(ExtraMode::WindowSize, "", "<old size>");
      guard.write("\x1b[3");  // a sequence cut short by the signal
      ::raise(signal_number);
      ::_exit(99);  // not reached: the signal ends the process
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << strsignal(signal_number) << ": status " << status;
    // The CAN byte comes straight after the unfinished "\x1b[3", so the terminal drops that
    // fragment instead of reading the following bytes as part of it.
    EXPECT_EQ(pty.sent(), std::string(kEnter) + "\x1b[3\x18<old size>" + kLeave)
        << strsignal(signal_number);
    // The parent's own slave descriptor is still open, so the modes the child left behind can be
    // read after its death.
    EXPECT_TRUE(sameModes(pty.before(), pty.now())) << strsignal(signal_number);
  }
}

TEST(TerminalGuard, ASignalIgnoredByWhoeverStartedTheProgramStaysIgnored) {
  Pty pty;
  const int status = inChild([&] {
    std::signal(SIGHUP, SIG_IGN);  // as nohup starts it
    TerminalGuard guard(pty.slave(), pty.slave());
    ::raise(SIGHUP);
  });
  // Status 0 means raise returned and body ran to its end; a handler that took over SIGHUP and
  // ended the process would give a signalled status instead.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(pty.sent(), std::string(kEnter) + "\x18" + kLeave) << "left by the destructor";
}

}  // namespace
}  // namespace chroma80
