// The boot image's init (PID 1): it mounts the kernel's file systems, loads the modules the PC
// needs for its keyboard and speaker (and, where the firmware gave no text mode, the driver of
// its display), and runs chroma80 on the first virtual terminal with the options the kernel's
// command line gives. When chroma80 ends, Enter starts it again and P powers the PC off; a
// chroma80 that crashes soon after it started is started again; Ctrl+Alt+Del restarts the PC.
// It never returns: PID 1 ending is a kernel panic.
//
// Everything it asks of the kernel goes through BootSystem, so that its decisions can be tested
// on any machine with a fake one.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chroma80 {

// How the child run on the terminal (chroma80) ended.
struct ChildEnd {
  enum class Kind {
    Exited,
    Killed,
    CannotStart,
    RestartAsked,  // Ctrl+Alt+Del: the init ended the program to restart the PC
  } kind;
  int number;                   // the exit status, the signal, or the errno of the failed start
  std::string last_words = {};  // what it wrote on its standard error, the end of it
};

// What the firmware left on the screen, which decides whether a display driver is loaded.
struct FirmwareDisplay {
  bool uefi = false;              // started through UEFI, which has no text mode
  bool vga_text_console = false;  // the kernel's console is the VGA's text mode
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
  // 0, or the errno of the failed load. Compressed modules (.ko.xz, .ko.zst) too.
  virtual int loadModule(const std::string& path) = 0;
  virtual FirmwareDisplay firmwareDisplay() = 0;
  // The modaliases of the display devices (PCI display controllers, and the virtio GPUs their
  // drivers have found), as the kernel names them.
  virtual std::vector<std::string> displayDevices() = 0;
  // Runs the program on the terminal until it ends, or until Ctrl+Alt+Del, which ends it;
  // gives the terminal's keyboard back afterwards.
  virtual ChildEnd runProgram(const std::vector<std::string>& argv) = 0;
  // Shows the text, on a cleared terminal or below what is there.
  virtual void show(const std::string& text, bool clear) = 0;
  // One byte typed on the terminal (what was typed before is dropped), waiting for ever or at
  // most `within`; nothing if none came in that time, or, after a pause, if none can be read.
  virtual std::optional<unsigned char> readKey(std::optional<std::chrono::milliseconds> within) = 0;
  // A clock that only goes forward.
  virtual std::chrono::milliseconds now() = 0;
  // Power off, restart: each returns only if it could not, with the errno.
  virtual int powerOff() = 0;
  virtual int restart() = 0;
};

// Checks the program's arguments as its own command line does: nothing, or the one-line reason
// they are refused.
using ArgumentCheck = std::function<std::optional<std::string>(const std::vector<std::string>&)>;

struct BootSettings {
  std::string module_list;           // a file of module paths, one a line, in load order
  std::string display_modules_dep;   // the display drivers' modules.dep lines, absolute paths
  std::string display_aliases;       // their modules.alias lines ("alias PATTERN NAME")
  std::vector<std::string> program;  // the program and the arguments it always gets
  ArgumentCheck check_arguments;     // for the arguments the kernel's command line adds
};

// The kernel command line's parameters the init reads: chroma80's options ("--cycle=60", or
// several in quotes), and "off" to keep the firmware's display (no GPU driver).
inline constexpr const char* kOptionsParameter = "chroma80.options";
inline constexpr const char* kGpuParameter = "chroma80.gpu";

// Crashes, each within kCrashNearStart of its start, after which the init stops starting the
// program again by itself and waits for a key, so that a program that cannot run does not crash
// for ever. A crash after a longer run is started again and counts nothing.
inline constexpr int kRestartsAfterCrash = 3;
inline constexpr std::chrono::seconds kCrashNearStart{10};

// How long what went wrong before the program started stays on the screen without a key: the
// keyboard may be the thing that failed (its module not loaded), and then no key ever comes.
inline constexpr std::chrono::seconds kNotesWait{10};

// The prompt takes a key only once the keyboard has been still this long after it is shown: a
// key held from before (Esc, that ended the program) and its repeats are dropped until released.
// Longer than the slowest keyboard's repeat delay (1 s) and interval.
inline constexpr std::chrono::milliseconds kStillBeforePrompt{1200};

inline constexpr const char* kEndedPrompt = "Enter: start again. P: power off\r\n";

[[noreturn]] void runInit(BootSystem& system, const BootSettings& settings);

// What the screen says when the program has ended as it did (the last line is kEndedPrompt's).
std::string endedMessage(const ChildEnd& end);

// The value of the kernel command line's parameter `name`, read as the kernel reads its
// parameters (double quotes keep spaces and are dropped); nothing if it is not there.
std::optional<std::string> kernelParameter(std::string_view command_line, std::string_view name);

// The kernel module a device's modalias asks for, by modules.alias's glob patterns.
std::optional<std::string> moduleForDevice(const std::vector<std::string>& alias_lines,
                                           std::string_view modalias);

}  // namespace chroma80
