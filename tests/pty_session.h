// The real binary in a pseudo-terminal of the test's own, with a terminal emulator (libvterm) on
// the other side: it reads what the program writes, answers its queries as a terminal does, and
// shows the screen, the alternate-screen and cursor state to the test. The test types, resizes,
// stops reading, sends signals and closes the terminal under the program.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/screen_buffer.h"

namespace chroma80::testing {

// The stack the program is made to run in (ulimit -s).
inline constexpr int kSmallStackKb = 64;

struct PtyOptions {
  std::vector<std::string> arguments = {"--no-sound"};
  int columns = 80;
  int rows = 25;
  // The size the terminal tells the program, where it differs from the emulator's (0: the same).
  int claimed_columns = 0;
  int claimed_rows = 0;
  // Set in the program's environment (COLORTERM and ESCDELAY are unset unless given here).
  std::vector<std::pair<std::string, std::string>> environment = {{"TERM", "xterm-256color"}};
  bool answer_queries = true;          // the emulator answers cursor reports and DA1
  bool answer_status_strings = false;  // and DECRQSS, which tells libvterm keeps 24-bit colour
  bool honour_size_requests = false;   // CSI 8 ; rows ; columns t resizes the terminal
  bool ignore_hangup = false;          // started as under nohup
  // Started as a shell starts a job: in a process group of its own, in the foreground of the
  // terminal of a session whose leader waits for it, so that Ctrl+Z can stop it. Otherwise the
  // program leads the session itself, as under `script`, `xterm -e` or `ssh -t`.
  bool job_control = false;
  // Bytes a second the terminal reads the program's output at, as over a slow serial line (a
  // child process reads the terminal at that pace); 0: as fast as it comes.
  int read_bytes_per_second = 0;
  std::vector<std::string> wrapper;  // run the program under this (strace ...)
  std::string stdout_path;           // empty: the terminal
  std::string stderr_path;           // empty: the terminal
};

class PtySession {
 public:
  explicit PtySession(const PtyOptions& options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return program_; }
  // The terminal's modes as they were before the program started, and as they are now.
  const termios& modesBefore() const { return modes_before_; }
  termios modesNow() const;
  // As a shell does while the program is stopped.
  void setModes(const termios& modes);
  void wipeScreen();

  void type(std::string_view bytes);
  // Reads what the program writes for up to timeout_ms, until the condition holds.
  bool waitUntil(const std::function<bool()>& condition, int timeout_ms = 10000);
  bool waitForText(std::string_view text, int timeout_ms = 10000);
  // Reads what comes within this long (or until the program's side closes), returning once
  // something came.
  void pump(int milliseconds);
  // Reads for the whole of this long.
  void readFor(int milliseconds);
  // Called each time the emulator answers DA1: the terminal has read everything before the query.
  void onAttributesAnswer(std::function<void()> observer) {
    on_attributes_answer_ = std::move(observer);
  }

  std::string rowText(int row) const;  // 1-based, trailing blanks kept
  std::string screenText() const;      // every row, each ending in a newline
  VTermScreenCell cell(int row, int column) const;
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  bool alternateScreen() const { return alternate_screen_; }
  bool cursorVisible() const { return cursor_visible_; }
  const std::string& title() const { return title_; }  // the last OSC 0 or 2
  const std::string& output() const { return output_; }

  void resize(int columns, int rows);
  void closeTerminal();                  // the master side: a hang-up for the program
  void signal(int signal_number) const;  // to the program, or to its job

  // The status from waitpid once the program has ended, if it ends within timeout_ms; reads its
  // output meanwhile (unless the terminal is closed).
  std::optional<int> waitForEnd(int timeout_ms = 10000);
  // Whether the program has stopped (Ctrl+Z, SIGSTOP) within timeout_ms.
  bool waitForStop(int timeout_ms = 10000);
  // Whether it is stopped now.
  bool stopped() const;
  // Its peak resident memory (VmHWM) in kB.
  long peakMemoryKb() const;

  // From /proc: the program's context switches (each a wake-up) and CPU time in clock ticks.
  long contextSwitches() const;
  long cpuTicks() const;
  // Whether the program waits inside a write to its terminal (from /proc/PID/syscall).
  bool waitingToWrite() const;
  // Whether it waits for input with no timeout: in poll(2) with -1, or ppoll(2) with none.
  bool waitingForInputWithNoTimeout() const;
  // The timeout it waits for input with, where it is in poll(2) with one (not -1).
  std::optional<int> pollTimeoutMs() const;

 private:
  static int onTermProp(VTermProp prop, VTermValue* value, void* self);
  static void onAnswer(const char* bytes, std::size_t length, void* self);
  void feed(const char* bytes, std::size_t length);
  void honourSizeRequests();

  void startThrottledReader();
  void drainAfterEnd();

  PtyOptions options_;
  int master_ = -1;
  int reading_ = -1;  // where the program's output is read: the master, or the throttle's pipe
  pid_t pid_ = -1;    // the child waited for: the program, or the session leader over it
  pid_t program_ = -1;
  pid_t throttle_ = -1;
  std::optional<int> status_;
  termios modes_before_{};
  int columns_, rows_;
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool alternate_screen_ = false;
  bool cursor_visible_ = true;
  std::string title_;
  std::function<void()> on_attributes_answer_;
  std::string output_;
  std::size_t fed_ = 0;  // how much of output_ the emulator has had
  std::size_t size_requests_seen_ = 0;
};

// One PC cell as the emulator shows it: the glyph's code point and the colour indices.
struct ShownColours {
  int foreground;  // -1: not an indexed colour
  int background;
};
ShownColours shownColours(const VTermScreenCell& cell);

// The colour index a terminal mode shows for each of the 16 PC colours.
using ColourIndices = std::array<int, 16>;

// Whether the emulator shows the PC screen in its top-left 80x25 cells: each glyph in its column,
// with the colour indices the mode gives its colours (a blinking foreground in either phase).
::testing::AssertionResult showsScreen(const PtySession& session, const ScreenBuffer& screen,
                                       const ColourIndices& indices);

}  // namespace chroma80::testing
