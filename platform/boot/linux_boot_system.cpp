#include "platform/boot/linux_boot_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <linux/module.h>
#include <poll.h>
#include <sys/inotify.h>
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
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/boot/module_file.h"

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
// input and output, standard error into `words` (the parent keeps its last lines), then the
// program. Only async-signal-safe calls between fork and exec. What stops the program starting
// goes back to the parent as an errno on `report`, a pipe that closes by itself when the exec
// works.
[[noreturn]] void execOnTerminal(const char* terminal_path, char* const argv[], int report,
                                 int words) {
  // PID 1 may start with 0, 1 and 2 closed, so the pipes can be among them: out of the way first.
  if (report <= 2) report = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
  if (words <= 2) words = ::fcntl(words, F_DUPFD_CLOEXEC, 3);
  ::setsid();
  const int fd = ::open(terminal_path, O_RDWR);
  if (fd < 0) reportStartError(report);
  ::ioctl(fd, TIOCSCTTY, 1);
  ::dup2(fd, 0);
  ::dup2(fd, 1);
  ::dup2(words, 2);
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

// The end of what the program wrote on its standard error, as lines for the terminal: "\r\n"
// line ends, control characters (a crash's garbage, escape sequences) left out.
class LastWords {
 public:
  void add(const char* bytes, size_t count) {
    text_.append(bytes, count);
    if (text_.size() > 2 * kKept) text_.erase(0, text_.size() - kKept);
  }
  std::string lines() const {
    std::string kept = text_.size() > kKept ? text_.substr(text_.size() - kKept) : text_;
    if (kept.size() < text_.size()) kept.erase(0, kept.find('\n') + 1);  // a line cut short
    std::string out;
    for (const char c : kept) {
      if (c == '\n') {
        out += "\r\n";
      } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
        out += c;
      }
    }
    return out;
  }

 private:
  static constexpr size_t kKept = 1000;  // a few lines of the screen
  std::string text_;
};

bool bitSet(const unsigned char* bits, int bit) {
  return (bits[bit / 8] >> (bit % 8)) & 1;
}

// The PC's keyboards as the input layer gives them, whatever the terminal's keyboard mode (the
// program reads it raw, where the kernel itself ignores Ctrl+Alt+Del): each event device with a
// Delete key, and those that appear while it watches (a USB keyboard found late).
class KeyboardWatch {
 public:
  KeyboardWatch() {
    ::mkdir("/dev/input", 0755);
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ >= 0) ::inotify_add_watch(inotify_, "/dev/input", IN_CREATE | IN_ATTRIB);
    rescan();
  }
  ~KeyboardWatch() {
    if (inotify_ >= 0) ::close(inotify_);
    for (auto& [name, keyboard] : keyboards_) ::close(keyboard.fd);
  }
  KeyboardWatch(const KeyboardWatch&) = delete;
  KeyboardWatch& operator=(const KeyboardWatch&) = delete;

  void addTo(std::vector<pollfd>& fds) const {
    if (inotify_ >= 0) fds.push_back({inotify_, POLLIN, 0});
    for (const auto& [name, keyboard] : keyboards_) fds.push_back({keyboard.fd, POLLIN, 0});
  }

  // After a poll of what addTo added: whether Ctrl+Alt+Del was pressed.
  bool restartPressed() {
    bool pressed = false;
    std::vector<std::string> gone;
    for (auto& [name, keyboard] : keyboards_) {
      input_event events[64];
      ssize_t got = 0;
      while ((got = ::read(keyboard.fd, events, sizeof events)) > 0) {
        for (size_t i = 0; i < static_cast<size_t>(got) / sizeof(input_event); ++i) {
          if (events[i].type == EV_KEY && keyboard.chord.key(events[i].code, events[i].value)) {
            pressed = true;
          }
        }
      }
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) gone.push_back(name);
    }
    for (const auto& name : gone) {
      ::close(keyboards_[name].fd);
      keyboards_.erase(name);
    }
    if (inotify_ >= 0) {
      char events[4096];
      bool changed = false;
      while (::read(inotify_, events, sizeof events) > 0) changed = true;
      if (changed) rescan();
    }
    return pressed;
  }

 private:
  struct Keyboard {
    int fd;
    RestartChord chord;
  };

  void rescan() {
    DIR* dir = ::opendir("/dev/input");
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind("event", 0) != 0 || keyboards_.count(name)) continue;
      const int fd = ::open(("/dev/input/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      unsigned char keys[KEY_MAX / 8 + 1] = {};
      if (::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0 || !bitSet(keys, KEY_DELETE)) {
        ::close(fd);
        continue;
      }
      Keyboard keyboard{fd, {}};
      // Ctrl and Alt may be down already.
      unsigned char held[KEY_MAX / 8 + 1] = {};
      if (::ioctl(fd, EVIOCGKEY(sizeof held), held) >= 0) {
        for (const int key : {KEY_LEFTCTRL, KEY_RIGHTCTRL, KEY_LEFTALT, KEY_RIGHTALT}) {
          if (bitSet(held, key)) keyboard.chord.key(key, 1);
        }
      }
      keyboards_.emplace(name, keyboard);
    }
    ::closedir(dir);
  }

  int inotify_ = -1;
  std::map<std::string, Keyboard> keyboards_;
};

bool readFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  text = bytes.str();
  return true;
}

std::string firstLine(const std::string& path) {
  std::string text;
  if (!readFile(path, text)) return {};
  return text.substr(0, text.find('\n'));
}

std::vector<std::string> directoryEntries(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

// How long an asked program has to end before it is killed.
constexpr std::chrono::seconds kEndingTime{3};

}  // namespace

bool RestartChord::key(int code, int value) {
  const auto held = [value](int& mask, int bit) {
    if (value == 1) mask |= bit;
    if (value == 0) mask &= ~bit;
  };
  switch (code) {
    case KEY_LEFTCTRL:
      held(ctrl_, 1);
      return false;
    case KEY_RIGHTCTRL:
      held(ctrl_, 2);
      return false;
    case KEY_LEFTALT:
      held(alt_, 1);
      return false;
    case KEY_RIGHTALT:
      held(alt_, 2);
      return false;
    case KEY_DELETE:
    case KEY_KPDOT:
      return value == 1 && ctrl_ != 0 && alt_ != 0;
    default:
      return false;
  }
}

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
  const ModuleCompression compression = moduleCompression(path);
  const int flags = compression == ModuleCompression::None ? 0 : MODULE_INIT_COMPRESSED_FILE;
  const int error = ::syscall(SYS_finit_module, fd, "", flags) == 0 ? 0 : errno;
  ::close(fd);
  // A kernel that does not unpack modules (or not this kind) says so: unpacked here, then.
  if (flags == 0 || (error != EOPNOTSUPP && error != EINVAL)) return error;
  std::string packed;
  if (!readFile(path, packed)) return errno;
  const auto module = unpackModule(packed, compression);
  if (!module) return EBADMSG;
  return ::syscall(SYS_init_module, module->data(), module->size(), "") == 0 ? 0 : errno;
}

FirmwareDisplay LinuxBootSystem::firmwareDisplay() {
  FirmwareDisplay display;
  display.uefi = ::access("/sys/firmware/efi", F_OK) == 0;
  const std::string consoles = "/sys/class/vtconsole/";
  for (const auto& console : directoryEntries(consoles)) {
    if (firstLine(consoles + console + "/bind") == "1" &&
        firstLine(consoles + console + "/name").find("VGA+") != std::string::npos) {
      display.vga_text_console = true;
    }
  }
  return display;
}

std::vector<std::string> LinuxBootSystem::displayDevices() {
  std::vector<std::string> devices;
  const std::string pci = "/sys/bus/pci/devices/";
  for (const auto& device : directoryEntries(pci)) {
    // Class 03: display controllers (VGA, 3D, other).
    if (firstLine(pci + device + "/class").rfind("0x03", 0) == 0) {
      devices.push_back(firstLine(pci + device + "/modalias"));
    }
  }
  const std::string virtio = "/sys/bus/virtio/devices/";
  for (const auto& device : directoryEntries(virtio)) {
    devices.push_back(firstLine(virtio + device + "/modalias"));
  }
  return devices;
}

ChildEnd LinuxBootSystem::runProgram(const std::vector<std::string>& argv) {
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {ChildEnd::Kind::CannotStart, errno, {}};
  int said[2];
  if (::pipe2(said, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return {ChildEnd::Kind::CannotStart, error, {}};
  }
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    for (const int fd : {report[0], report[1], said[0], said[1]}) ::close(fd);
    return {ChildEnd::Kind::CannotStart, error, {}};
  }
  if (child == 0) execOnTerminal(terminal_path_.c_str(), pointers.data(), report[1], said[1]);
  ::close(report[1]);
  ::close(said[1]);
  const int start_error = startError(report[0]);
  ::close(report[0]);
  ::fcntl(said[0], F_SETFL, O_NONBLOCK);

  // Until the program ends: its words kept, the keyboards watched for Ctrl+Alt+Del, orphans
  // reaped (PID 1 reaps every orphan; the program's own end is the one that counts).
  const int ended_fd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  LastWords last_words;
  KeyboardWatch keyboards;
  bool restart_asked = false;
  std::chrono::steady_clock::time_point kill_at{};
  int status = 0;
  int wait_error = 0;
  for (;;) {
    const pid_t ended = ::waitpid(-1, &status, WNOHANG);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) {
      wait_error = errno;
      break;
    }
    if (ended != 0) continue;
    std::vector<pollfd> fds;
    if (ended_fd >= 0) fds.push_back({ended_fd, POLLIN, 0});
    if (said[0] >= 0) fds.push_back({said[0], POLLIN, 0});
    keyboards.addTo(fds);
    // Without a pidfd (an old kernel), the program's end is looked for now and then.
    int timeout_ms = ended_fd >= 0 ? -1 : 100;
    if (restart_asked) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(kill_at - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ::kill(child, SIGKILL);
      } else if (timeout_ms < 0 || left.count() < timeout_ms) {
        timeout_ms = static_cast<int>(left.count());
      }
    }
    ::poll(fds.data(), fds.size(), timeout_ms);
    char bytes[512];
    ssize_t got = 0;
    while (said[0] >= 0 && (got = ::read(said[0], bytes, sizeof bytes)) > 0) {
      last_words.add(bytes, static_cast<size_t>(got));
    }
    if (said[0] >= 0 && (got == 0 || (errno != EAGAIN && errno != EINTR))) {
      ::close(said[0]);
      said[0] = -1;
    }
    if (keyboards.restartPressed() && !restart_asked) {
      // Asked to end, the program gives the console back as it found it.
      restart_asked = true;
      kill_at = std::chrono::steady_clock::now() + kEndingTime;
      ::kill(child, SIGTERM);
    }
  }
  if (ended_fd >= 0) ::close(ended_fd);
  if (said[0] >= 0) {
    char bytes[512];
    ssize_t got = 0;
    while ((got = ::read(said[0], bytes, sizeof bytes)) > 0) {
      last_words.add(bytes, static_cast<size_t>(got));
    }
    ::close(said[0]);
  }
  // The program's session ended with it, and the kernel hung up the terminal it controlled: what
  // this process had open on it reads and writes nothing any more.
  closeTerminal();
  giveKeyboardBack();
  if (start_error != 0) return {ChildEnd::Kind::CannotStart, start_error, {}};
  if (wait_error != 0) return {ChildEnd::Kind::CannotStart, wait_error, {}};
  if (restart_asked) return {ChildEnd::Kind::RestartAsked, 0, last_words.lines()};
  if (WIFSIGNALED(status)) return {ChildEnd::Kind::Killed, WTERMSIG(status), last_words.lines()};
  return {ChildEnd::Kind::Exited, WEXITSTATUS(status), last_words.lines()};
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

std::chrono::milliseconds LinuxBootSystem::now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

int LinuxBootSystem::powerOff() {
  ::sync();
  ::reboot(RB_POWER_OFF);
  return errno;
}

int LinuxBootSystem::restart() {
  ::sync();
  ::reboot(RB_AUTOBOOT);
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
