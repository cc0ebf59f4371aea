// The Linux virtual terminal as the console front-end uses it: one small interface over the
// console ioctls, the VT's screen memory (/dev/vcsaN), the speaker and the kernel's log level, so
// that the guard and the front-end can run against a recording fake in the tests. The calls the
// guard makes to give the VT back run in signal handlers too: a realisation keeps those
// async-signal-safe (system calls only, no allocation, no locks).
#pragma once

#include <linux/vt.h>
#include <sys/types.h>
#include <termios.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/errors.h"

namespace chroma80 {

// A console that cannot be used (status 2), or one that went away mid-run.
class VtError : public Failure {
 public:
  explicit VtError(const std::string& why, ExitStatus status = ExitStatus::CannotStart)
      : Failure(status, why) {}
};

// A console font as KDFONTOP moves it: each glyph 32 scanlines of (width + 7) / 8 bytes.
struct VtFont {
  static constexpr std::size_t kMaxGlyphs = 512;
  static constexpr std::size_t kMaxWidth = 32;
  static constexpr std::size_t kRowsPerGlyph = 32;
  static constexpr std::size_t kMaxBytes = kMaxGlyphs * kRowsPerGlyph * (kMaxWidth / 8);
  std::uint32_t width = 8;
  std::uint32_t height = 16;
  std::uint32_t glyphs = 256;
  std::array<std::uint8_t, kMaxBytes> data{};
};

// The colour map of PIO_CMAP: 16 colours by the console's own (ANSI) colour numbers, r g b each.
using VtColourMap = std::array<std::uint8_t, 48>;

struct VtSize {
  int rows = 0;
  int columns = 0;
  bool operator==(const VtSize&) const = default;
};

// The keyboard's lock flags as KDGKBLED and KDSETLED give them.
inline constexpr int kScrollLockFlag = 0x01;
inline constexpr int kNumLockFlag = 0x02;
inline constexpr int kCapsLockFlag = 0x04;
// KDSETLED with a value above 7: the lights show the keyboard's flags again.
inline constexpr int kLedsShowFlags = 0xFF;

// The framebuffer's memory and layout, as FBIOGET_VSCREENINFO and FBIOGET_FSCREENINFO tell.
struct FramebufferLayout {
  int width = 0;   // visible pixels
  int height = 0;  // visible rows
  int bits_per_pixel = 0;
  int pitch_bytes = 0;  // one row of memory
  int x_offset = 0;     // of the visible part in the memory, as panned
  int y_offset = 0;
  // Each colour's place and width in a pixel.
  int red_shift = 16, red_bits = 8;
  int green_shift = 8, green_bits = 8;
  int blue_shift = 0, blue_bits = 8;
};

struct Framebuffer {
  FramebufferLayout layout;
  std::uint8_t* memory = nullptr;
  std::size_t size = 0;
};

// Every call says whether it worked; a failed one leaves errno set.
class VtDevice {
 public:
  virtual ~VtDevice() = default;

  // KDGKBTYPE answers only on a virtual terminal.
  virtual bool isVirtualTerminal() = 0;
  // The descriptor the scan codes are read from.
  virtual int inputFd() = 0;
  // After a hang-up every call on the old descriptor fails: a fresh one to the same VT.
  virtual bool reopen() = 0;

  virtual bool getTermios(termios& modes) = 0;
  virtual bool setTermios(const termios& modes) = 0;
  virtual bool flushInput() = 0;
  // Bytes for the VT's own terminal: the cursor's visibility, the blanking interval.
  virtual bool writeText(std::string_view text) = 0;
  // The console's blanking interval in seconds (the kernel's consoleblank), 0 for none, -1 where
  // it cannot be read.
  virtual int blankSeconds() = 0;

  virtual bool getKeyboardMode(int& mode) = 0;  // KDGKBMODE
  virtual bool setKeyboardMode(int mode) = 0;   // KDSKBMODE
  virtual bool getLockFlags(int& flags) = 0;    // KDGKBLED
  virtual bool setLeds(int leds) = 0;           // KDSETLED

  virtual bool setDisplayMode(int mode) = 0;  // KDSETMODE: KD_TEXT or KD_GRAPHICS
  // How the VT is switched away from and back to (VT_GETMODE, VT_SETMODE): by the kernel alone,
  // or with the program asked by a signal (VT_PROCESS); and the program's answer (VT_RELDISP).
  virtual bool getSwitchMode(vt_mode& mode) = 0;
  virtual bool setSwitchMode(const vt_mode& mode) = 0;
  virtual bool answerSwitch(int answer) = 0;
  // Whether this VT is the one on the display now (VT_GETSTATE).
  virtual bool isShown() = 0;

  virtual bool getFont(VtFont& font) = 0;        // KDFONTOP get
  virtual bool setFont(const VtFont& font) = 0;  // KDFONTOP set
  virtual bool getColourMap(VtColourMap& map) = 0;
  virtual bool setColourMap(const VtColourMap& map) = 0;
  virtual bool resize(VtSize size) = 0;  // VT_RESIZE

  // The VT's screen memory as /dev/vcsaN holds it: 4 bytes (rows, columns, cursor column and
  // row), then a character and an attribute byte for each cell, row by row.
  virtual bool readScreen(std::span<std::uint8_t> bytes) = 0;
  virtual bool writeScreen(std::size_t offset, std::span<const std::uint8_t> bytes) = 0;
  // How the VT tells that its screen memory changed (anyone's write, the kernel's messages among
  // them, this program's own too): poll gives these events on the descriptor until the screen is
  // next read. fd -1 where it cannot tell.
  struct ScreenChanges {
    int fd = -1;
    short events = 0;
  };
  virtual ScreenChanges screenChanges() = 0;

  // The kernel's messages kept off the console (klogctl's console-off) and let back on.
  // kernelMessagesOff: whether they are off already (dmesg -D, or a log level as low), false
  // where that cannot be told.
  virtual bool kernelMessagesOff() = 0;
  virtual bool quietKernelMessages() = 0;
  virtual bool allowKernelMessages() = 0;

  // The PC speaker sounding the PIT divisor's pitch (KIOCSOUND), 0 silent.
  virtual bool sound(std::uint32_t divisor) = 0;
  // Whether the kernel has a PC speaker for KIOCSOUND (without one the ioctl succeeds silently).
  virtual bool hasSpeaker() = 0;

  // The framebuffer the VT is drawn on, mapped; false where the console is text only (vgacon).
  virtual bool openFramebuffer(Framebuffer& framebuffer) = 0;
};

// The VT on standard input: /dev/ttyN and its /dev/vcsaN, /dev/fb0, the kernel's speaker and log.
// Throws VtError naming what could not be opened, or where the input is no one VT.
std::unique_ptr<VtDevice> openLinuxVt(int input_fd);

// Which VT (1 to 63) a terminal is, from the device it was opened as and, where the kernel tells
// it (TIOCGDEV), the device it really is: /dev/tty0 and /dev/console are tied when opened to the
// VT then in front, and only the real device says which, while /dev/vcsa follows every switch.
// Nothing where it is no VT or cannot be told.
std::optional<int> vtNumberOf(dev_t opened_as, std::optional<dev_t> real_device);

// Whether fd is a virtual terminal (KDGKBTYPE answers), without opening anything.
bool isLinuxVt(int fd);

}  // namespace chroma80
