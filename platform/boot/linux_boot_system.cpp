#include "platform/boot/linux_boot_system.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/klog.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace chroma80 {
namespace {

constexpr int kConsoleLevelAction = 8;  // syslog(2): SYSLOG_ACTION_CONSOLE_LEVEL
constexpr int kOnlyEmergencies = 1;

void writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

// In the child, when the program cannot start: why, to the parent, and an end.
[[noreturn]] void reportStartError(int report) {
  const int error = errno;
  while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// In the child: a session of its own with the terminal as its controlling terminal and standard
// input, output and error, then the program. Only async-signal-safe calls between fork and exec.
// What stops the program starting goes back to the parent as an errno on `report`, a pipe that
// closes by itself when the exec works.
[[noreturn]] void execOnTerminal(const char* terminal_path, char* const argv[], int report) {
  // PID 1 may start with 0, 1 and 2 closed, so the pipe can be among them: out of the way first.
  if (report <= 2) report = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
  ::setsid();
  const int fd = ::open(terminal_path, O_RDWR);
  if (fd < 0) reportStartError(report);
  ::ioctl(fd, TIOCSCTTY, 1);
  ::dup2(fd, 0);
  ::dup2(fd, 1);
  ::dup2(fd, 2);
  if (fd > 2) ::close(fd);
  char term[] = "TERM=linux";
  char home[] = "HOME=/";
  char path[] = "PATH=/bin";
  char* const environment[] = {term, home, path, nullptr};
  ::execve(argv[0], argv, environment);
  reportStartError(report);
}

// The errno the child sent before it ended, or 0 if the pipe closed empty: the program runs (or,
// if the pipe cannot be read, the child's end alone tells).
int startError(int report) {
  int error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  return got == sizeof error ? error : 0;
}

}  // namespace

ByteRead readByte(int fd, std::optional<std::chrono::milliseconds> within) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + within.value_or(std::chrono::milliseconds{0});
  for (;;) {
    int timeout_ms = -1;
    if (within) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return {ByteRead::Outcome::TimedOut, 0};
      timeout_ms = static_cast<int>(left.count());
    }
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, timeout_ms);
    if (ready < 0 && errno != EINTR) return {ByteRead::Outcome::Failed, 0};
    if (ready <= 0) continue;  // a signal, or the time is up: the deadline says which
    unsigned char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    if (got == 1) return {ByteRead::Outcome::Byte, byte};
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) return {ByteRead::Outcome::Failed, 0};
  }
}

LinuxBootSystem::LinuxBootSystem(std::string terminal_path)
    : terminal_path_(std::move(terminal_path)) {}

LinuxBootSystem::~LinuxBootSystem() {
  closeTerminal();
}

std::vector<std::string> LinuxBootSystem::mountFileSystems() {
  struct Mount {
    const char* source;
    const char* target;
    const char* type;
  };
  static constexpr Mount kMounts[] = {
      {"proc", "/proc", "proc"}, {"sysfs", "/sys", "sysfs"}, {"devtmpfs", "/dev", "devtmpfs"}};
  std::vector<std::string> failures;
  for (const auto& mount : kMounts) {
    ::mkdir(mount.target, 0755);
    if (::mount(mount.source, mount.target, mount.type, MS_NOSUID, nullptr) != 0 &&
        errno != EBUSY) {
      failures.push_back(std::string("cannot mount ") + mount.target + ": " + std::strerror(errno));
    }
  }
  return failures;
}

void LinuxBootSystem::quietKernel() {
  ::klogctl(kConsoleLevelAction, nullptr, kOnlyEmergencies);
}

std::optional<std::vector<std::string>> LinuxBootSystem::readLines(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

int LinuxBootSystem::loadModule(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::syscall(SYS_finit_module, fd, "", 0) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

ChildEnd LinuxBootSystem::runProgram(const std::vector<std::string>& argv) {
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {ChildEnd::Kind::CannotStart, errno};
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return {ChildEnd::Kind::CannotStart, error};
  }
  if (child == 0) execOnTerminal(terminal_path_.c_str(), pointers.data(), report[1]);
  ::close(report[1]);
  const int start_error = startError(report[0]);
  ::close(report[0]);
  // PID 1 reaps every orphan; the program's own end is the one that counts.
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(-1, &status, 0);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) return {ChildEnd::Kind::CannotStart, errno};
  }
  // The program's session ended with it, and the kernel hung up the terminal it controlled: what
  // this process had open on it reads and writes nothing any more.
  closeTerminal();
  giveKeyboardBack();
  if (start_error != 0) return {ChildEnd::Kind::CannotStart, start_error};
  if (WIFSIGNALED(status)) return {ChildEnd::Kind::Killed, WTERMSIG(status)};
  return {ChildEnd::Kind::Exited, WEXITSTATUS(status)};
}

// A program that dies with the keyboard in raw mode leaves it dead; whatever it left, the
// keyboard gives characters again and the terminal shows text.
void LinuxBootSystem::giveKeyboardBack() {
  const int fd = terminal();
  if (fd < 0) return;
  ::ioctl(fd, KDSKBMODE, K_UNICODE);
  ::ioctl(fd, KDSETMODE, KD_TEXT);
}

void LinuxBootSystem::show(const std::string& text, bool clear) {
  const int fd = terminal();
  if (fd < 0) return;
  // Plain colours, the cursor hidden (the screen stays still while it waits), and home and clear:
  // the linux terminal's own sequences.
  writeAll(fd, std::string("\033[0m\033[?25l") + (clear ? "\033[H\033[J" : "") + text);
}

std::optional<unsigned char> LinuxBootSystem::readKey(
    std::optional<std::chrono::milliseconds> within) {
  const int fd = terminal();
  termios saved{};
  if (fd < 0 || ::tcgetattr(fd, &saved) != 0) {
    ::sleep(1);
    return std::nullopt;
  }
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &raw);
  ::tcflush(fd, TCIFLUSH);
  const ByteRead read = readByte(fd, within);
  ::tcsetattr(fd, TCSANOW, &saved);
  switch (read.outcome) {
    case ByteRead::Outcome::Byte:
      return read.byte;
    case ByteRead::Outcome::TimedOut:
      return std::nullopt;
    case ByteRead::Outcome::Failed:
      break;
  }
  closeTerminal();  // hung up, perhaps: opened afresh next time
  ::sleep(1);
  return std::nullopt;
}

int LinuxBootSystem::powerOff() {
  ::sync();
  ::reboot(RB_POWER_OFF);
  return errno;
}

void LinuxBootSystem::closeTerminal() {
  if (terminal_fd_ >= 0) ::close(terminal_fd_);
  terminal_fd_ = -1;
}

int LinuxBootSystem::terminal() {
  if (terminal_fd_ < 0)
    terminal_fd_ = ::open(terminal_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  return terminal_fd_;
}

}  // namespace chroma80
