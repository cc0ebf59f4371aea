// The real VT: console ioctls on the terminal, pread/pwrite on its vcsa device, klogctl, the
// framebuffer device mapped. Every call the guard makes while giving the VT back is one system
// call on a descriptor opened beforehand, so it is safe in a signal handler.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/klog.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "platform/vt/vt_device.h"

namespace chroma80 {
namespace {

// The major number of /dev/ttyN (N from 1 to 63) and of /dev/tty0 and /dev/console.
constexpr unsigned kVtMajor = 4;
// Minors from 64 up under the same major are serial ports, so the major alone does not make a
// device a VT.
constexpr unsigned kMaxVtMinor = 63;

constexpr char kNoSingleVt[] =
    "--console needs one virtual terminal on standard input (/dev/ttyN): the kernel does not tell "
    "which one this is";

// klogctl's actions (syslog(2)).
constexpr int kSyslogConsoleOff = 6;
constexpr int kSyslogConsoleOn = 7;

// A file that is missing or cannot be read gives an empty string, which the callers take as no
// match or not known.
std::string firstLineOf(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// Whether a frame buffer console (fbcon) draws the VTs: the bound vtconsole says which driver.
bool framebufferConsoleBound() {
  // Without this directory the answer is false, and openFramebuffer then reports no framebuffer.
  DIR* dir = ::opendir("/sys/class/vtconsole");
  if (dir == nullptr) return false;
  bool bound = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, "vtcon", 5) != 0) continue;
    const std::string base = std::string("/sys/class/vtconsole/") + entry->d_name;
    // Several drivers can be listed at once, so the name counts only together with a bind of 1.
    // The name is searched for the words because the kernel puts more text around them.
    if (firstLineOf(base + "/bind") == "1" &&
        firstLineOf(base + "/name").find("frame buffer") != std::string::npos) {
      bound = true;
    }
  }
  ::closedir(dir);
  return bound;
}

// The pcspkr driver registers an input device of this name.
bool speakerInputPresent() {
  DIR* dir = ::opendir("/sys/class/input");
  if (dir == nullptr) return false;
  bool present = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, "input", 5) != 0) continue;
    // Compared whole, since firstLineOf has already dropped the line's end.
    if (firstLineOf(std::string("/sys/class/input/") + entry->d_name + "/name") == "PC Speaker") {
      present = true;
    }
  }
  ::closedir(dir);
  return present;
}

int bitsOf(const fb_bitfield& field) {
  return static_cast<int>(field.length);
}
int shiftOf(const fb_bitfield& field) {
  return static_cast<int>(field.offset);
}

// Owns the vcsa and framebuffer descriptors and the mapping. The terminal's descriptor belongs to
// the caller until reopen replaces it with one of its own. Most calls report failure as false and
// leave the decision to the caller; the constructor throws.
class LinuxVt final : public VtDevice {
 public:
  LinuxVt(int input_fd, int vt_number)
      : tty_fd_(input_fd),
        vt_number_(vt_number),
        tty_path_("/dev/tty" + std::to_string(vt_number)) {
    const std::string vcsa_path = "/dev/vcsa" + std::to_string(vt_number);
    // Opened here and kept, so that later screen reads and writes need no open. If this fails the
    // destructor does not run, but nothing has been taken yet that needs giving back.
    vcsa_fd_ = ::open(vcsa_path.c_str(), O_RDWR | O_CLOEXEC);
    if (vcsa_fd_ < 0) {
      throw VtError("cannot open " + vcsa_path + ": " + std::strerror(errno) +
                    (errno == EACCES ? " (the console's screen needs root)" : ""));
    }
  }
  ~LinuxVt() override {
    if (framebuffer_.memory != nullptr) ::munmap(framebuffer_.memory, framebuffer_.size);
    if (fb_fd_ >= 0) ::close(fb_fd_);
    ::close(vcsa_fd_);
    // The descriptor passed in by the caller is left open.
    if (own_tty_fd_) ::close(tty_fd_);
  }
  LinuxVt(const LinuxVt&) = delete;
  LinuxVt& operator=(const LinuxVt&) = delete;

  bool isVirtualTerminal() override { return isLinuxVt(tty_fd_); }
  int inputFd() override { return tty_fd_; }
  bool reopen() override {
    // The new descriptor is opened before the old one is let go, so a failure leaves the object as
    // it was. O_NOCTTY keeps the VT from becoming the controlling terminal. After a success
    // inputFd gives another number, and a second reopen closes the one from the first.
    const int fd = ::open(tty_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (own_tty_fd_) ::close(tty_fd_);
    tty_fd_ = fd;
    own_tty_fd_ = true;
    return true;
  }

  bool getTermios(termios& modes) override { return ::tcgetattr(tty_fd_, &modes) == 0; }
  bool setTermios(const termios& modes) override {
    return ::tcsetattr(tty_fd_, TCSANOW, &modes) == 0;
  }
  bool flushInput() override { return ::tcflush(tty_fd_, TCIFLUSH) == 0; }
  bool writeText(std::string_view text) override {
    // A write that took only part of the text counts as failed.
    return ::write(tty_fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  int blankSeconds() override {
    // Gives -1 where the setting cannot be read, which differs from 0, the kernel's value for a
    // screen that never blanks.
    const std::string line = firstLineOf("/sys/module/kernel/parameters/consoleblank");
    return line.empty() ? -1 : std::atoi(line.c_str());
  }

  bool getKeyboardMode(int& mode) override { return ::ioctl(tty_fd_, KDGKBMODE, &mode) == 0; }
  bool setKeyboardMode(int mode) override {
    return ::ioctl(tty_fd_, KDSKBMODE, static_cast<unsigned long>(mode)) == 0;
  }
  bool getLockFlags(int& flags) override {
    char value = 0;
    if (::ioctl(tty_fd_, KDGKBLED, &value) != 0) return false;
    // The low three bits are the current lock flags and the bits from 4 up the defaults, which are
    // cut off: 0x22 gives 2, Num Lock on.
    flags = value & 0x07;
    return true;
  }
  // Sets the lights only; the lock flags that getLockFlags reads are not changed by it.
  bool setLeds(int leds) override {
    return ::ioctl(tty_fd_, KDSETLED, static_cast<unsigned long>(leds)) == 0;
  }

  bool setDisplayMode(int mode) override {
    return ::ioctl(tty_fd_, KDSETMODE, static_cast<unsigned long>(mode)) == 0;
  }

  bool getSwitchMode(vt_mode& mode) override { return ::ioctl(tty_fd_, VT_GETMODE, &mode) == 0; }
  bool setSwitchMode(const vt_mode& mode) override {
    return ::ioctl(tty_fd_, VT_SETMODE, &mode) == 0;
  }
  bool isShown() override {
    vt_stat state{};
    // If the kernel does not answer, the VT counts as shown, so a program on a framebuffer starts
    // by drawing instead of waiting for a switch that may not come.
    if (::ioctl(tty_fd_, VT_GETSTATE, &state) != 0) return true;
    return state.v_active == vt_number_;
  }
  bool answerSwitch(int answer) override {
    return ::ioctl(tty_fd_, VT_RELDISP, static_cast<unsigned long>(answer)) == 0;
  }

  bool getFont(VtFont& font) override {
    console_font_op op{};
    op.op = KD_FONT_OP_GET;
    // On the way in these three fields tell the kernel how much room the buffer has; on the way
    // out they hold the font's real size. They are copied to the caller only after a success.
    op.width = VtFont::kMaxWidth;
    op.height = VtFont::kRowsPerGlyph;
    op.charcount = VtFont::kMaxGlyphs;
    op.data = font.data.data();
    if (::ioctl(tty_fd_, KDFONTOP, &op) != 0) return false;
    font.width = op.width;
    font.height = op.height;
    font.glyphs = op.charcount;
    return true;
  }
  bool setFont(const VtFont& font) override {
    console_font_op op{};
    op.op = KD_FONT_OP_SET;
    op.width = font.width;
    op.height = font.height;
    op.charcount = font.glyphs;
    // The structure serves both directions and so has a plain pointer; for a set the kernel only
    // reads through it.
    op.data = const_cast<unsigned char*>(font.data.data());
    return ::ioctl(tty_fd_, KDFONTOP, &op) == 0;
  }
  bool getColourMap(VtColourMap& map) override {
    // The kernel fills 48 bytes, red, green and blue for each of 16 colours, so the map must have
    // that room.
    return ::ioctl(tty_fd_, GIO_CMAP, map.data()) == 0;
  }
  bool setColourMap(const VtColourMap& map) override {
    return ::ioctl(tty_fd_, PIO_CMAP, const_cast<std::uint8_t*>(map.data())) == 0;
  }
  bool resize(VtSize size) override {
    vt_sizes sizes{};
    sizes.v_rows = static_cast<unsigned short>(size.rows);
    sizes.v_cols = static_cast<unsigned short>(size.columns);
    return ::ioctl(tty_fd_, VT_RESIZE, &sizes) == 0;
  }

  bool readScreen(std::span<std::uint8_t> bytes) override {
    // Reads from offset 0, header included, without moving a file position. Fewer bytes than asked
    // for count as a failure, so a caller never takes a partly filled buffer for the screen.
    return ::pread(vcsa_fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  }
  // The offset counts from the start of the device, so callers add the header's bytes themselves.
  // A partial write is reported as failed.
  bool writeScreen(std::size_t offset, std::span<const std::uint8_t> bytes) override {
    return ::pwrite(vcsa_fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
           static_cast<ssize_t>(bytes.size());
  }

  // /dev/vcsaN wakes a poll with POLLPRI after each change to the VT's text, until it is read.
  ScreenChanges screenChanges() override { return {vcsa_fd_, POLLPRI}; }

  bool kernelMessagesOff() override {
    // The console's log level, and third the lowest it can be set to, which console-off sets.
    std::ifstream file("/proc/sys/kernel/printk");
    int level = 0;
    int default_message_level = 0;
    int minimum = 0;
    // With "4 4 1 7" the level 4 is above the minimum 1, so messages still show; with "1 4 1 7"
    // they are off. A file that cannot be parsed gives false.
    return static_cast<bool>(file >> level >> default_message_level >> minimum) && level <= minimum;
  }
  bool quietKernelMessages() override { return ::klogctl(kSyslogConsoleOff, nullptr, 0) >= 0; }
  bool allowKernelMessages() override { return ::klogctl(kSyslogConsoleOn, nullptr, 0) >= 0; }

  // The divisor divides the PC timer's clock of about 1.193 MHz: 1193 sounds at about 1000 Hz, and
  // 0 stops the tone.
  bool sound(std::uint32_t divisor) override {
    return ::ioctl(tty_fd_, KIOCSOUND, static_cast<unsigned long>(divisor)) == 0;
  }
  bool hasSpeaker() override { return speakerInputPresent(); }

  bool openFramebuffer(Framebuffer& framebuffer) override {
    // Asked on every call and before the device is touched, because /dev/fb0 can exist while
    // another driver draws the VTs.
    if (!framebufferConsoleBound()) return false;
    if (framebuffer_.memory == nullptr && !mapFramebuffer()) return false;
    // The caller gets a copy of the description, but the memory it points to stays this object's
    // and is unmapped in its destructor. Whoever draws through it must be gone by then.
    framebuffer = framebuffer_;
    return true;
  }

 private:
  // A framebuffer that cannot be used is closed again, so that a later try opens it afresh.
  bool mapFramebuffer() {
    fb_fd_ = ::open("/dev/fb0", O_RDWR | O_CLOEXEC);
    if (fb_fd_ < 0) return false;
    if (mapOpenFramebuffer()) return true;
    ::close(fb_fd_);
    // Back to -1, or the destructor would close a number that may by then belong to something
    // else.
    fb_fd_ = -1;
    return false;
  }

  // Accepts only packed true-colour pixels, whose colours can be built by shifting bits into
  // place; a palette or planar layout is refused. The layout is filled in before the mapping, but
  // openFramebuffer passes it on only if the mapping succeeds.
  bool mapOpenFramebuffer() {
    fb_var_screeninfo var{};
    fb_fix_screeninfo fix{};
    if (::ioctl(fb_fd_, FBIOGET_VSCREENINFO, &var) != 0 ||
        ::ioctl(fb_fd_, FBIOGET_FSCREENINFO, &fix) != 0 || fix.type != FB_TYPE_PACKED_PIXELS ||
        fix.visual != FB_VISUAL_TRUECOLOR) {
      return false;
    }
    FramebufferLayout& layout = framebuffer_.layout;
    layout.width = static_cast<int>(var.xres);
    layout.height = static_cast<int>(var.yres);
    layout.bits_per_pixel = static_cast<int>(var.bits_per_pixel);
    // Taken from the driver rather than worked out from the width, as rows may be padded: 1366
    // pixels of 4 bytes need 5464, yet a row can be longer.
    layout.pitch_bytes = static_cast<int>(fix.line_length);
    layout.x_offset = static_cast<int>(var.xoffset);
    layout.y_offset = static_cast<int>(var.yoffset);
    layout.red_shift = shiftOf(var.red);
    layout.red_bits = bitsOf(var.red);
    layout.green_shift = shiftOf(var.green);
    layout.green_bits = bitsOf(var.green);
    layout.blue_shift = shiftOf(var.blue);
    layout.blue_bits = bitsOf(var.blue);
    // The whole video memory is mapped, not just one screenful, since the visible area may start
    // at an offset.
    framebuffer_.size = fix.smem_len;
    void* memory =
        ::mmap(nullptr, framebuffer_.size, PROT_READ | PROT_WRITE, MAP_SHARED, fb_fd_, 0);
    if (memory == MAP_FAILED) return false;
    // Set last: a non-null memory is what openFramebuffer and the destructor take as the sign of a
    // live mapping.
    framebuffer_.memory = static_cast<std::uint8_t*>(memory);
    return true;
  }

  int tty_fd_;
  bool own_tty_fd_ = false;
  int vt_number_;
  std::string tty_path_;
  int vcsa_fd_ = -1;
  int fb_fd_ = -1;
  Framebuffer framebuffer_;
};

}  // namespace

// Only the success of the call matters, as other kinds of terminal refuse this request; the type
// it returns is not used.
bool isLinuxVt(int fd) {
  char type = 0;
  return ::ioctl(fd, KDGKBTYPE, &type) == 0;
}

// The device the kernel names wins, even where it is no VT and opened_as would be one. Opened as
// /dev/tty0 (4, 0) with real device (4, 3), the result is 3; with no real device, (4, 0) gives
// none, because minor 0 stands for whichever VT is current.
std::optional<int> vtNumberOf(dev_t opened_as, std::optional<dev_t> real_device) {
  const auto vtOf = [](dev_t device) -> std::optional<int> {
    if (major(device) != kVtMajor || minor(device) < 1 || minor(device) > kMaxVtMinor) {
      return std::nullopt;
    }
    return static_cast<int>(minor(device));
  };
  if (real_device) return vtOf(*real_device);
  return vtOf(opened_as);
}

// Standard input that is a pipe, a file or a serial line ends in the kNoSingleVt error, since its
// device number is not that of a VT.
std::unique_ptr<VtDevice> openLinuxVt(int input_fd) {
  struct stat status {};
  if (::fstat(input_fd, &status) != 0) throw VtError(std::strerror(errno));
  unsigned real = 0;
  // Where the kernel does not answer TIOCGDEV, the number of the node that was opened has to do,
  // which is enough for a plain /dev/ttyN.
  const std::optional<dev_t> real_device =
      ::ioctl(input_fd, TIOCGDEV, &real) == 0 ? std::optional<dev_t>(real) : std::nullopt;
  const std::optional<int> vt = vtNumberOf(status.st_rdev, real_device);
  if (!vt) throw VtError(kNoSingleVt);
  return std::make_unique<LinuxVt>(input_fd, *vt);
}

}  // namespace chroma80
