/*
 * Runs a program in a pseudo-terminal and plays the terminal at its other end. Output read from
 * the master goes into the emulated terminal, whose answers to queries are written back to the
 * same descriptor from inside feed(). The waiting methods are all loops around readOnce(), which
 * keeps the pace of a slow link and notes when the first bytes after a send() arrived. Nothing is
 * read between calls, so a program that writes much can block until the next one.
 */
#include "bench/pty_program.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace chroma80 {
namespace {

// The "=" keeps TERM= from matching TERMINFO=; LC_ has none so that LC_ALL and its kin go too,
// which would override LANG.
bool replacedInChild(std::string_view entry) {
  for (std::string_view name : {"TERM=", "COLORTERM=", "LANG=", "LC_", "ESCDELAY="}) {
    if (entry.starts_with(name)) return true;
  }
  return false;
}

// The terminal the benchmark stands for: xterm-256color without COLORTERM, in UTF-8.
std::vector<std::string> childEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!replacedInChild(*entry)) environment.emplace_back(*entry);
  }
  environment.emplace_back("TERM=xterm-256color");
  environment.emplace_back("LANG=C.UTF-8");
  return environment;
}

// The pointers lead into the strings themselves, so the vector must stay alive and unchanged until
// execve, which also needs the closing null.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

// At 11520 bytes a second a slice is 11520 * 50 / 1000 = 576 bytes; a rate of 0 gives 0, which
// readOnce() takes as no limit.
constexpr Millis kSlice(50);

PtyProgram::PtyProgram(const std::vector<std::string>& argv, int read_bytes_per_second,
                       bool answers)
    : answers_(answers),
      terminal_([this](std::string_view answer) {
        if (answers_) writeAll(master_, answer);
      }),
      slice_bytes_(static_cast<std::size_t>(read_bytes_per_second) * kSlice.count() / 1000) {
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = childEnvironment();
  // Built before the fork: the child only execs.
  std::vector<char*> argument_pointers = pointersTo(arguments);
  std::vector<char*> environment_pointers = pointersTo(environment);
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  started_ = last_send_ = BenchClock::now();
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid_ == 0) {
    ::execve(argument_pointers[0], argument_pointers.data(), environment_pointers.data());
    // _exit leaves the stdio buffers and exit handlers copied from the parent alone.
    _exit(127);
  }
}

PtyProgram::~PtyProgram() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

void PtyProgram::send(std::string_view bytes) {
  first_arrival_.reset();
  last_send_ = BenchClock::now();
  writeAll(master_, bytes);
}

bool PtyProgram::readOnce(Millis wait) {
  const auto start = BenchClock::now();
  if (slice_bytes_ > 0 && next_slice_ > start) {
    // A slow link takes its next slice no sooner than its pace allows.
    if (next_slice_ > start + wait) {
      std::this_thread::sleep_for(wait);
      return false;
    }
    std::this_thread::sleep_for(next_slice_ - start);
    wait -= std::chrono::duration_cast<Millis>(next_slice_ - start);
  }
  pollfd in{master_, POLLIN, 0};
  if (::poll(&in, 1, static_cast<int>(std::max(wait, Millis(0)).count())) <= 0) return false;
  char bytes[65536];
  const std::size_t most = slice_bytes_ > 0 ? std::min(slice_bytes_, sizeof bytes) : sizeof bytes;
  const ssize_t count = ::read(master_, bytes, most);
  if (slice_bytes_ > 0) next_slice_ = BenchClock::now() + kSlice;
  if (count <= 0) {  // the program has gone (EIO once the last slave closes)
    if (count < 0 && errno == EINTR) return true;
    // Sleeping out the wait keeps the callers' loops from spinning once reads fail at once.
    std::this_thread::sleep_for(wait);
    return false;
  }
  if (!first_arrival_) first_arrival_ = BenchClock::now();
  bytes_received_ += static_cast<std::size_t>(count);
  terminal_.feed(std::string_view(bytes, static_cast<std::size_t>(count)));
  return true;
}

// The condition is tested after a successful read and once more at the limit, so one that comes
// true without output is noticed only then.
bool PtyProgram::readUntil(const std::function<bool()>& done, Millis limit) {
  const auto end = BenchClock::now() + limit;
  while (BenchClock::now() < end) {
    const auto left = std::chrono::duration_cast<Millis>(end - BenchClock::now());
    if (readOnce(std::max(left, Millis(1))) && done()) return true;
  }
  return done();
}

// With a paced link, quiet must exceed the 50 ms slice, or the gap between two slices passes for
// silence.
void PtyProgram::readUntilQuiet(Millis quiet, Millis limit) {
  const auto end = BenchClock::now() + limit;
  while (BenchClock::now() < end && readOnce(quiet)) {
  }
}

void PtyProgram::readFor(Millis duration) {
  const auto end = BenchClock::now() + duration;
  while (BenchClock::now() < end) {
    readOnce(std::max(std::chrono::duration_cast<Millis>(end - BenchClock::now()), Millis(1)));
  }
}

void PtyProgram::finish(std::string_view quit_keys) {
  send(quit_keys);
  const auto end = BenchClock::now() + Millis(3000);
  while (BenchClock::now() < end) {
    // Reading on lets a program blocked on a full terminal write its last output and exit.
    readOnce(Millis(10));
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      // Once reaped, the number may belong to another process; -1 keeps the destructor from
      // killing it. After three seconds without an exit, pid_ stays and the destructor kills the
      // program.
      pid_ = -1;
      return;
    }
  }
}

}  // namespace chroma80
