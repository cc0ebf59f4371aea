/*
 * Runs a program on a pseudo-terminal and keeps a libvterm screen in step with what it writes, so
 * that a test can drive it and look at the result. The constructor opens the terminal, forks, and
 * learns the program's pid through a pipe. From then on output reaches the emulator through feed,
 * and only while a test is inside a call that reads or waits. The emulator's answers go back to
 * the program from within feed, through onAnswer. pid_ is the direct child, which waitpid can
 * reap; program_ is the process signalled and looked up in /proc; the two differ only under job
 * control.
 */
#include "pty_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "console/cp437.h"
#include "console/utf8.h"

namespace chroma80::testing {
namespace {

// As a shell does for a job: the program in a process group of its own, in the terminal's
// foreground, and the session's leader waiting for it and ending as it ends (by the same signal).
// The program's pid goes to the test through the pipe.
void leadSessionForJob(int terminal, int pid_pipe) {
  // Both processes come from one call, but only the child returns to startProgram and goes on to
  // exec. The parent stays in the loop below until it exits.
  const pid_t program = ::fork();
  if (program == 0) {
    ::close(pid_pipe);
    ::setpgid(0, 0);
    // The default action of SIGTTOU would stop the child at tcsetpgrp, before it ever reached
    // exec, and the leader would go on waiting for it.
    std::signal(SIGTTOU, SIG_IGN);  // a background group taking the terminal
    ::tcsetpgrp(terminal, ::getpgrp());
    std::signal(SIGTTOU, SIG_DFL);
    return;
  }
  // The test is not the program's parent here and cannot learn this pid from its own fork. Closing
  // the terminal afterwards keeps the leader from holding the program's side open, which would
  // hide the program's end from the master.
  [[maybe_unused]] const ssize_t written = ::write(pid_pipe, &program, sizeof program);
  ::close(pid_pipe);
  ::close(terminal);
  std::signal(SIGHUP, SIG_IGN);  // the program hears of a hang-up itself
  for (;;) {
    int status;
    // WUNTRACED makes this return for a stop as well. A stop matches neither test below, so the
    // leader goes back to waiting and a suspended job keeps its session.
    if (::waitpid(program, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      ::_exit(127);
    }
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
      // The signal must have its default action and be unblocked for kill to end the leader.
      // SIGHUP, for one, is ignored above and would otherwise lead to the fallback, 128 + 1 = 129,
      // which the test would see as an ordinary exit.
      std::signal(WTERMSIG(status), SIG_DFL);
      sigset_t all;
      sigfillset(&all);
      ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
      ::kill(::getpid(), WTERMSIG(status));
      ::_exit(128 + WTERMSIG(status));
    }
  }
}

// Runs in the forked child and ends in exec or in exit status 127. setsid comes first because only
// a session leader can take a controlling terminal. Under job control this process remains as the
// leader, and its child carries on below.
[[noreturn]] void startProgram(const PtyOptions& options, int terminal, int pid_pipe) {
  ::setsid();
  ::ioctl(terminal, TIOCSCTTY, 0);
  if (options.job_control) {
    leadSessionForJob(terminal, pid_pipe);
  } else {
    const pid_t program = ::getpid();
    [[maybe_unused]] const ssize_t written = ::write(pid_pipe, &program, sizeof program);
    ::close(pid_pipe);
  }
  ::dup2(terminal, STDIN_FILENO);
  const auto connect = [terminal](const std::string& path, int fd) {
    // An empty path leaves the stream on the terminal; a file is truncated, so it holds the output
    // of this run alone.
    if (path.empty()) {
      ::dup2(terminal, fd);
    } else {
      const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(file, fd);
      ::close(file);
    }
  };
  connect(options.stdout_path, STDOUT_FILENO);
  connect(options.stderr_path, STDERR_FILENO);
  // If the terminal already has one of the numbers 0 to 2, closing it would take a standard stream
  // away from the program.
  if (terminal > STDERR_FILENO) ::close(terminal);
  // Blocked and ignored signals both survive exec, so the test runner's settings would otherwise
  // leak into the program. The hang-up option has to be applied after this loop, or the loop would
  // undo it.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    std::signal(signal_number, SIG_DFL);
  }
  if (options.ignore_hangup) std::signal(SIGHUP, SIG_IGN);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  ::unsetenv("COLORTERM");
  ::unsetenv("ESCDELAY");
  for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
  // The wrapper's words come first, so a wrapper of strace -f runs strace with the binary and its
  // arguments behind it; with no wrapper the binary is argv[0]. The pointers borrow the strings in
  // options, which exist until exec replaces the process.
  std::vector<char*> argv;
  for (const std::string& word : options.wrapper) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(const_cast<char*>(CHROMA80_BINARY));
  for (const std::string& argument : options.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

long statusField(const std::string& path, const std::string& name) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    // The match is anchored at the start of the line, so voluntary_ctxt_switches does not match
    // the nonvoluntary line. For VmHWM the rest may be a tab and 5120 kB: stol skips the blanks,
    // stops at the unit and gives 5120. A missing file or field gives 0.
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return 0;
}

}  // namespace

PtySession::PtySession(const PtyOptions& options)
    : options_(options),
      columns_(options.columns),
      rows_(options.rows),
      vt_(vterm_new(options.rows, options.columns), vterm_free) {
  vterm_set_utf8(vt_.get(), 1);
  screen_ = vterm_obtain_screen(vt_.get());
  callbacks_.settermprop = onTermProp;
  // libvterm keeps the addresses of callbacks_ and of this session, so the session must stay where
  // it was built; the deleted copy operations see to that.
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  vterm_output_set_callback(vt_.get(), onAnswer, this);

  winsize size{};
  // Only the kernel's idea of the size takes the claimed values; the emulator keeps the real ones,
  // so the two can be made to disagree.
  size.ws_row = static_cast<unsigned short>(options.claimed_rows ? options.claimed_rows : rows_);
  size.ws_col =
      static_cast<unsigned short>(options.claimed_columns ? options.claimed_columns : columns_);
  int terminal = -1;
  if (::openpty(&master_, &terminal, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  ::tcgetattr(terminal, &modes_before_);
  int pid_pipe[2];
  if (::pipe2(pid_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(master_);
    ::close(pid_pipe[0]);
    startProgram(options_, terminal, pid_pipe[1]);
  }
  ::close(pid_pipe[1]);
  // Blocks until the pid arrives or each write end is closed. A child that ends before sending it
  // therefore gives a short read instead of a hang, and the direct child's pid stands in.
  if (::read(pid_pipe[0], &program_, sizeof program_) != sizeof program_) program_ = pid_;
  ::close(pid_pipe[0]);
  ::close(terminal);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // The master is non-blocking by now: pump relies on that to stop when nothing is left, and type
  // to notice a full input queue. The throttle's child shares the setting, which is why it checks
  // for EAGAIN.
  reading_ = master_;
  if (options_.read_bytes_per_second > 0) startThrottledReader();
}

// A child reads the terminal a slice at a time, at the rate asked for, and passes on what it read
// through a pipe: the program's output waits in the terminal meanwhile, as behind a slow line.
void PtySession::startThrottledReader() {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  throttle_ = ::fork();
  if (throttle_ == 0) {
    ::close(pipe_fds[0]);
    constexpr int kSlicesPerSecond = 20;
    // For example, 9600 bytes a second gives 480 bytes every 50 ms. Below 20 the division gives 0,
    // so one byte is the least a slice can be.
    const auto slice =
        static_cast<std::size_t>(std::max(1, options_.read_bytes_per_second / kSlicesPerSecond));
    std::vector<char> bytes(slice);
    timespec next{};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
      next.tv_nsec += 1000000000L / kSlicesPerSecond;
      // tv_nsec must stay below a full second: 1.97 s plus 50 ms has to become 2 s and 20000000
      // ns, or clock_nanosleep rejects the time.
      if (next.tv_nsec >= 1000000000L) {
        next.tv_nsec -= 1000000000L;
        ++next.tv_sec;
      }
      ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, -1) < 0) continue;
      // After a wait for output the pace starts afresh, with no slices saved up meanwhile.
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      if (now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec > next.tv_nsec)) {
        next = now;
      }
      const ssize_t count = ::read(master_, bytes.data(), slice);
      if (count > 0) {
        // This end of the pipe still blocks. When the test stops reading, the pipe fills, the
        // child waits here and the program's output backs up in the terminal.
        if (::write(pipe_fds[1], bytes.data(), static_cast<std::size_t>(count)) != count)
          ::_exit(0);
      } else if (count == 0 || errno != EAGAIN) {
        ::_exit(0);  // the program's side is closed
      }
    }
  }
  ::close(pipe_fds[1]);
  // Only reading moves to the pipe; typing, answers and size changes still go to the master.
  reading_ = pipe_fds[0];
  ::fcntl(reading_, F_SETFL, ::fcntl(reading_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  // No status means that pid_ has not been reaped, so its number cannot have passed to another
  // process. Under job control killing one of the two would not surely end the other, so both are
  // killed.
  if (!status_) {
    ::kill(program_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  // Without a throttle reading_ is the same descriptor as master_, so it is closed here only when
  // it is the pipe.
  if (throttle_ > 0) {
    ::kill(throttle_, SIGKILL);
    int status;
    ::waitpid(throttle_, &status, 0);
    ::close(reading_);
  }
  if (master_ >= 0) ::close(master_);
}

// On Linux the modes of the program's side can be read and set through the master.
termios PtySession::modesNow() const {
  termios modes{};
  ::tcgetattr(master_, &modes);
  return modes;
}

void PtySession::setModes(const termios& modes) {
  ::tcsetattr(master_, TCSANOW, &modes);
}

void PtySession::wipeScreen() {
  // Cursor home and erase, given to the emulator alone: the program does not see it and output()
  // does not record it. The 1 taken off leaves out the terminating null.
  const char clear[] = "\x1b[H\x1b[2J";
  vterm_input_write(vt_.get(), clear, sizeof clear - 1);
}

int PtySession::onTermProp(VTermProp prop, VTermValue* value, void* self) {
  auto& session = *static_cast<PtySession*>(self);
  if (prop == VTERM_PROP_ALTSCREEN) session.alternate_screen_ = value->boolean;
  if (prop == VTERM_PROP_CURSORVISIBLE) session.cursor_visible_ = value->boolean;
  if (prop == VTERM_PROP_TITLE) session.title_ = value->string;
  return 1;
}

void PtySession::onAnswer(const char* bytes, std::size_t length, void* self) {
  auto& session = *static_cast<PtySession*>(self);
  const std::string_view answer(bytes, length);
  // The observer runs before the answer is written, so it acts while the program is still waiting
  // for it. It runs even when answers are switched off.
  if (answer.starts_with("\x1b[?") && answer.ends_with('c') && session.on_attributes_answer_) {
    session.on_attributes_answer_();
  }
  const bool status_string = answer.starts_with("\x1bP");
  // Answers that begin with ESC P are dropped unless asked for; the others still go out below.
  if (status_string && !session.options_.answer_status_strings) return;
  if (session.options_.answer_queries && session.master_ >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(session.master_, bytes, length);
  }
}

// libvterm 0.1.4 misreads a UTF-8 character whose bytes come in two writes (split after the lead
// byte), so the emulator gets whole characters only: an unfinished one waits for the next read.
static std::size_t wholeCharacters(std::string_view bytes) {
  // A UTF-8 character has at most four bytes, so an unfinished one has at most three at the end.
  // With A, E2, 94 the last byte is a continuation, and E2 at back = 2 announces three bytes, so 3
  // - 2 = 1 is returned and only the A goes on.
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, bytes.size()); ++back) {
    const auto byte = static_cast<std::uint8_t>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

void PtySession::feed(const char* bytes, std::size_t length) {
  output_.append(bytes, length);
  // output_ keeps everything and fed_ marks how far the emulator has got, at most three bytes
  // behind after each call. The attributes observer runs inside vterm_input_write, so it must not
  // read from the terminal: appending to output_ could move the buffer in use.
  const std::size_t whole = wholeCharacters(std::string_view(output_).substr(fed_));
  vterm_input_write(vt_.get(), output_.data() + fed_, whole);
  fed_ += whole;
  if (options_.honour_size_requests) honourSizeRequests();
}

void PtySession::honourSizeRequests() {
  // CSI 8 ; rows ; columns t, the window-size request xterm honours.
  for (;;) {
    // A request cut off by the end of a read returns without moving size_requests_seen_, so the
    // next feed finds it again whole. ESC [ 8 ; 30 ; 100 t becomes resize(100, 30), as rows come
    // first in the sequence.
    const std::size_t at = output_.find("\x1b[8;", size_requests_seen_);
    if (at == std::string::npos) return;
    const std::size_t end = output_.find('t', at);
    if (end == std::string::npos) return;
    size_requests_seen_ = end + 1;
    int rows = 0, columns = 0;
    if (std::sscanf(output_.c_str() + at, "\x1b[8;%d;%dt", &rows, &columns) == 2) {
      resize(columns, rows);
    }
  }
}

void PtySession::type(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EAGAIN) {
      // The terminal's input queue is full. The program may itself be stuck writing, so its output
      // is read here; otherwise each side could wait for the other. Other errors, such as a closed
      // master, drop the rest of the bytes.
      pump(10);
    } else {
      return;
    }
  }
}

void PtySession::pump(int milliseconds) {
  // Sleeping keeps the callers' loops from spinning when there is no terminal left to wait on.
  if (master_ < 0) {
    ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
    return;
  }
  pollfd fd{reading_, POLLIN, 0};
  if (::poll(&fd, 1, milliseconds) <= 0) return;
  char bytes[65536];
  for (;;) {
    const ssize_t count = ::read(reading_, bytes, sizeof bytes);
    if (count > 0) {
      feed(bytes, static_cast<std::size_t>(count));
    } else {
      // Nothing more now; or no program holds the terminal any more (EIO, and poll would say so
      // at once from now on), so the wait is spent here.
      if (count < 0 && errno == EIO) ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
      return;
    }
  }
}

void PtySession::readFor(int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (auto now = std::chrono::steady_clock::now(); now < until;
       now = std::chrono::steady_clock::now()) {
    // The cast rounds down, so with 0.4 ms left it gives 0 and poll would not wait at all; the
    // added 1 avoids a busy loop at the end.
    pump(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1));
  }
}

bool PtySession::waitUntil(const std::function<bool()>& condition, int timeout_ms) {
  // By the clock: a read returns as soon as output comes, so steady output makes many short ones.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return condition();
    // At most 20 ms at a time, so that a condition that does not depend on output, such as the
    // program's end, is looked at again soon even when the terminal is silent.
    pump(static_cast<int>(std::min<long>(left.count(), 20)));
  }
  return true;
}

bool PtySession::waitForText(std::string_view text, int timeout_ms) {
  // Searches the emulated screen, not the stream: text that has scrolled off or been erased is not
  // found, nor is text that runs over the end of a row, where screenText puts a newline.
  return waitUntil([&] { return screenText().find(text) != std::string::npos; }, timeout_ms);
}

VTermScreenCell PtySession::cell(int row, int column) const {
  VTermScreenCell cell{};
  // Rows and columns are 1-based here and 0-based in libvterm.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

std::string PtySession::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    // The emulator marks an empty cell with 0; a space in its place keeps the text lined up with
    // the columns.
    const std::uint32_t glyph = cell(row, column).chars[0];
    appendUtf8(text, glyph == 0 ? U' ' : static_cast<char32_t>(glyph));
  }
  return text;
}

std::string PtySession::screenText() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) text += rowText(row) + "\n";
  return text;
}

void PtySession::resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  // The emulator changes before the kernel is told, so it already has the new size when the
  // program redraws on SIGWINCH. Any claimed size is replaced by the real one.
  vterm_set_size(vt_.get(), rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the program
}

void PtySession::closeTerminal() {
  if (throttle_ > 0) ::kill(throttle_, SIGKILL);  // it holds the master open too
  ::close(master_);
  // The reading and writing methods take -1 to mean that the terminal is gone. throttle_ stays
  // set, so the destructor still reaps that child and closes its pipe.
  master_ = -1;
}

// A job's program made itself the leader of its group, so its negated pid names the group.
void PtySession::signal(int signal_number) const {
  // To a job's whole group, as a shell's fg and kill %1 do.
  ::kill(options_.job_control ? -program_ : program_, signal_number);
}

std::optional<int> PtySession::waitForEnd(int timeout_ms) {
  waitUntil(
      [this] {
        // A child can be reaped only once, so a status already stored, perhaps by waitForStop,
        // must not be waited for again. Under job control it is the leader's status, which mirrors
        // the program's.
        if (int status; !status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return status_.has_value();
      },
      timeout_ms);
  if (status_) drainAfterEnd();
  return status_;
}

// What the program wrote last reaches the master through the kernel's flip buffer a moment after
// the program is gone: read until the terminal says the other side is closed and empty (EIO, or
// the throttle's end of file), within a bound in case something else still holds it.
void PtySession::drainAfterEnd() {
  if (master_ < 0) return;
  char bytes[65536];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    pollfd fd{reading_, POLLIN, 0};
    // Silence is not taken as the end, since the last bytes may still be on their way; only end of
    // file, an error other than EAGAIN, or the two-second bound stops the reading.
    if (::poll(&fd, 1, 20) <= 0) continue;
    const ssize_t count = ::read(reading_, bytes, sizeof bytes);
    if (count > 0) {
      feed(bytes, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EAGAIN) {
      return;
    }
  }
}

bool PtySession::stopped() const {
  std::ifstream file("/proc/" + std::to_string(program_) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The command's name stands in parentheses and may itself contain spaces or parentheses, so only
  // the last one is a sure mark. In 42 (a) b) T 1 the state is two characters after it.
  const std::size_t name_end = stat.rfind(')');
  return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'T';
}

std::size_t PtySession::inputWaiting() const {
  // Asked of the program's side: on the master the same request counts the program's output.
  char name[64];
  if (master_ < 0 || ::ptsname_r(master_, name, sizeof name) != 0) return 0;
  // O_NOCTTY keeps the test from gaining this as its controlling terminal. A failure at any step
  // is reported as 0 bytes.
  const int terminal = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (terminal < 0) return 0;
  int waiting = 0;
  if (::ioctl(terminal, FIONREAD, &waiting) != 0) waiting = 0;
  ::close(terminal);
  return static_cast<std::size_t>(waiting);
}

bool PtySession::waitForStop(int timeout_ms) {
  bool stop = false;
  waitUntil(
      [&] {
        // The session's leader waits for a job's stops, not the test.
        if (options_.job_control) return stop = stopped();
        int status;
        // Returns for a stop and for an end alike. An end finishes the wait with false, and its
        // status is kept because waitForEnd could not collect it a second time.
        if (::waitpid(pid_, &status, WNOHANG | WUNTRACED) != pid_) return false;
        stop = WIFSTOPPED(status);
        if (!stop) status_ = status;
        return true;
      },
      timeout_ms);
  return stop;
}

long PtySession::contextSwitches() const {
  // Every thread's: a wake-up on any of them is a wake-up.
  long switches = 0;
  const std::string tasks = "/proc/" + std::to_string(program_) + "/task";
  if (DIR* dir = ::opendir(tasks.c_str())) {
    // Only threads alive now are listed, so the counts of a thread that has ended drop out of the
    // sum.
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const std::string status = tasks + "/" + entry->d_name + "/status";
      switches += statusField(status, "voluntary_ctxt_switches") +
                  statusField(status, "nonvoluntary_ctxt_switches");
    }
    ::closedir(dir);
  }
  return switches;
}

long PtySession::peakMemoryKb() const {
  return statusField("/proc/" + std::to_string(program_) + "/status", "VmHWM");
}

long PtySession::cpuTicks() const {
  std::ifstream file("/proc/" + std::to_string(program_) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // After the command's name in parentheses: state is field 3, utime 14, stime 15.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  // The text starts at field 3, so the count does too. With 12 in field 14 and 3 in field 15 the
  // result is 15 ticks.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::stol(field);
  }
  return ticks;
}

bool PtySession::waitingToWrite() const {
  std::ifstream file("/proc/" + std::to_string(program_) + "/syscall");
  std::string number, fd;
  file >> number >> fd;
  // The arguments are shown in hexadecimal, so this is descriptor 1. A program that is not blocked
  // shows the word running in place of a number, which matches nothing.
  return number == std::to_string(SYS_write) && fd == "0x1";
}

bool PtySession::waitingForInputWithNoTimeout() const {
  std::ifstream file("/proc/" + std::to_string(program_) + "/syscall");
  long number = -1;
  std::string fds, count, timeout;
  file >> number >> fds >> count >> timeout;
  // poll takes a 32-bit int, so only the low half of the register counts: 0xffffffff and
  // 0xffffffffffffffff both mean -1. ppoll takes a pointer instead, and a null one means no limit.
  if (number == SYS_poll) return (std::stoull(timeout, nullptr, 16) & 0xFFFFFFFFu) == 0xFFFFFFFFu;
  return number == SYS_ppoll && timeout == "0x0";
}

std::optional<int> PtySession::pollTimeoutMs() const {
  std::ifstream file("/proc/" + std::to_string(program_) + "/syscall");
  long number = -1;
  std::string fds, count, timeout;
  file >> number >> fds >> count >> timeout;
  if (number != SYS_poll || timeout.empty()) return std::nullopt;
  // The low 32 bits are read as signed: 0x1f4 gives 500, while 0xffffffff gives -1 and so no
  // timeout.
  const auto value = static_cast<std::int32_t>(std::stoull(timeout, nullptr, 16) & 0xFFFFFFFFu);
  if (value < 0) return std::nullopt;
  return value;
}

ShownColours shownColours(const VTermScreenCell& cell) {
  const auto index = [](const VTermColor& colour) {
    // Default colours are ruled out separately, so a cell left in the terminal's own colours gives
    // -1 and cannot pass for one of the PC colours.
    return VTERM_COLOR_IS_INDEXED(&colour) && !VTERM_COLOR_IS_DEFAULT_FG(&colour) &&
                   !VTERM_COLOR_IS_DEFAULT_BG(&colour)
               ? int{colour.indexed.idx}
               : -1;
  };
  return {index(cell.fg), index(cell.bg)};
}

::testing::AssertionResult showsScreen(const PtySession& session, const ScreenBuffer& screen,
                                       const ColourIndices& indices) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      // Each cell is two bytes, the character and then its attribute.
      const std::uint8_t character = screen[cellOffset(row, column)];
      const std::uint8_t attribute = screen[cellOffset(row, column) + 1];
      // Codes 0 and 255 count as blanks, so they are compared as spaces.
      const char32_t glyph = character == 0 || character == 255 ? U' ' : kCp437ToUnicode[character];
      const VTermScreenCell cell = session.cell(row, column);
      const ShownColours shown = shownColours(cell);
      const int background = indices[backgroundOf(attribute)];
      const int foreground = indices[foregroundOf(attribute)];
      // A blank shows no foreground, so its colour is not compared. In the off phase of a blink
      // the text takes the background's colour, which is accepted only where the attribute blinks.
      const bool foreground_right = glyph == U' ' || shown.foreground == foreground ||
                                    (blinks(attribute) && shown.foreground == background);
      // An erased cell and a written space count as the same, so the renderer may use either as
      // long as the background is right.
      const char32_t shown_glyph = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      if (shown_glyph != glyph || shown.background != background || !foreground_right) {
        return ::testing::AssertionFailure()
               << "row " << row << " column " << column << ": character " << int{character}
               << " attribute " << int{attribute} << " shows U+" << std::hex
               << static_cast<std::uint32_t>(shown_glyph) << std::dec << " in colours "
               << shown.foreground << " on " << shown.background << ", not " << foreground << " on "
               << background;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace chroma80::testing
