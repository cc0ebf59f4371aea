// The boot image's init (PID 1): it mounts the kernel's file systems, loads the modules the PC
// needs for its keyboard and speaker, and runs chroma80 on the first virtual terminal. When
// chroma80 ends, Enter starts it again and any other key powers the PC off; a chroma80 that
// crashes is started again. It never returns: PID 1 ending is a kernel panic.
//
// Everything it asks of the kernel goes through BootSystem, so that its decisions can be tested
// on any machine with a fake one.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace chroma80 {

// How the child run on the terminal (chroma80) ended.
struct ChildEnd {
  enum class Kind { Exited, Killed, CannotStart } kind;
  int number;  // the exit status, the signal, or the errno of the failed start
};

class BootSystem {
 public:
  virtual ~BootSystem() = default;
  // /proc, /sys and /dev; one line per file system that could not be mounted.
  virtual std::vector<std::string> mountFileSystems() = 0;
  // Keeps kernel messages off the screen.
  virtual void quietKernel() = 0;
  // The file's lines, or nothing if it cannot be read.
  virtual std::optional<std::vector<std::string>> readLines(const std::string& path) = 0;
  // 0, or the errno of the failed load.
  virtual int loadModule(const std::string& path) = 0;
  // Runs the program on the terminal until it ends; gives the terminal's keyboard back afterwards.
  virtual ChildEnd runProgram(const std::vector<std::string>& argv) = 0;
  // Shows the text, on a cleared terminal or below what is there (a program's last words).
  virtual void show(const std::string& text, bool clear) = 0;
  // One byte typed on the terminal (what was typed before is dropped), waiting for ever or at
  // most `within`; nothing if none came in that time, or, after a pause, if none can be read.
  virtual std::optional<unsigned char> readKey(std::optional<std::chrono::milliseconds> within) = 0;
  // Powers the PC off; returns only if it could not, with the errno.
  virtual int powerOff() = 0;
};

struct BootSettings {
  std::string module_list;           // a file of module paths, one a line, in load order
  std::vector<std::string> program;  // the program and its arguments
};

// Crashes in a row after which the init stops starting the program again by itself and waits for
// a key, so that a program that cannot run does not crash for ever.
inline constexpr int kRestartsAfterCrash = 3;

// How long what went wrong before the program started stays on the screen without a key: the
// keyboard may be the thing that failed (its module not loaded), and then no key ever comes.
inline constexpr std::chrono::seconds kNotesWait{10};

inline constexpr const char* kEndedPrompt =
    "chroma80 has ended.\r\n\r\nEnter starts it again; any other key powers the PC off.\r\n";

[[noreturn]] void runInit(BootSystem& system, const BootSettings& settings);

// What the screen says when the program has ended as it did (the last line is kEndedPrompt's).
std::string endedMessage(const ChildEnd& end);

}  // namespace chroma80
