// A virtual terminal for the console front-end's tests: it keeps what a VT keeps (keyboard mode,
// terminal modes, lights, display mode, font, colours, size, screen memory and cursor, the
// kernel's messages, the speaker's pitch) in memory shared with the test's parent process, so
// that a test can kill the process that runs the front-end and look at what it left behind.
// Every call is a few stores: safe from the front-end's signal handlers. Scan codes come from a
// pipe the parent writes.
#pragma once

#include <poll.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/vt/vt_device.h"

namespace chroma80::testing {

inline constexpr int kFakeMaxCells = 132 * 60;

// Shared between the parent and the child: plain data and lock-free atomics only.
struct FakeVtState {
  std::atomic<int> keyboard_mode;
  std::atomic<int> display_mode;
  std::atomic<int> leds;  // kLedsShowFlags: the lights show the keyboard's flags
  std::atomic<int> lock_flags;
  std::atomic<bool> messages_quiet;
  std::atomic<bool> cursor_visible;
  std::atomic<int> blank_seconds;  // the kernel's consoleblank; the VT's own sequence sets minutes
  std::atomic<std::uint32_t> sound;
  std::atomic<int> pitches_set;  // sound() calls with a pitch
  // While hold_pitch is set, a call that sets a pitch does not return (pitch_held tells it is
  // there); silenced_under_pitch tells that the speaker was silenced meanwhile.
  std::atomic<bool> hold_pitch;
  std::atomic<bool> pitch_held;
  std::atomic<bool> silenced_under_pitch;
  std::atomic<bool> hung_up;  // every call fails with EIO until reopen()
  std::atomic<int> reopened;
  std::atomic<int> screen_writes;
  std::atomic<std::size_t> last_write_offset, last_write_bytes;  // of the latest screen write
  std::atomic<int> keyboard_mode_sets;
  std::atomic<bool> keyboard_mode_refused;  // KDSKBMODE fails, as without the right to it
  std::atomic<int> switch_mode;             // VT_AUTO or VT_PROCESS
  // A switch to another VT asked (by the test, as chvt asks the kernel): it waits for the
  // program's answer, and a VT_SETMODE forgets it, as the kernel does.
  std::atomic<bool> release_asked;
  std::atomic<int> switches_let_go;   // released: the VT is no longer shown
  std::atomic<int> releases_refused;  // answered where no switch was asked (EINVAL)
  std::atomic<int> switches_taken_back;
  std::atomic<bool> shown;  // the VT on the display
  // Readable after each change to the screen memory until it is next read, as poll on /dev/vcsaN
  // gives POLLPRI; kernelWrites changes it as the kernel's messages do.
  int change_fd;
  // Where set, the change notification reports only errors (POLLERR), as a VT does whose kernel
  // could not set it up; broken_fd is the descriptor it is then watched on.
  std::atomic<bool> changes_fail;
  int broken_fd;
  std::atomic<int> screen_reads;
  // Where set, the kernel writes a message on row 12 just after the program's next write to the
  // screen, before anything else: between its write and its reading back.
  std::atomic<bool> kernel_writes_after_next_write;
  // The attribute bits the screen memory keeps of what is written (all, unless a test says).
  std::atomic<std::uint8_t> attribute_bits_kept;
  termios modes;
  VtFont font;
  VtColourMap colours;
  int rows, columns;
  std::uint8_t cursor_column, cursor_row;
  std::uint8_t cells[2 * kFakeMaxCells];
  // A framebuffer console where framebuffer_width is not 0: 32-bit xRGB pixels.
  int framebuffer_width, framebuffer_height;
  std::uint32_t framebuffer[1024 * 768];
};

// A state in shared memory, as a text console of the given size with a font of its own, its own
// colours and text on the screen; unmapped by releaseFakeVtState.
FakeVtState* makeFakeVtState(int rows, int columns, bool framebuffer);
void releaseFakeVtState(FakeVtState* state);
// The kernel writes text (attribute 7) on the screen from the start of a row, as its messages do.
void kernelWrites(FakeVtState& state, int row, std::string_view text);
// The kernel scrolls the screen up one row, as a message on its last row does.
void kernelScrolls(FakeVtState& state);

class FakeVt final : public VtDevice {
 public:
  FakeVt(FakeVtState& state, int input_fd) : state_(state), input_fd_(input_fd) {}

  bool isVirtualTerminal() override { return true; }
  int inputFd() override { return input_fd_; }
  bool reopen() override;
  bool getTermios(termios& modes) override;
  bool setTermios(const termios& modes) override;
  // Drops what waits in the input pipe, as TCIFLUSH drops what the VT has not yet given.
  bool flushInput() override;
  // Acts on the cursor's visibility and the blanking interval, as the VT does.
  bool writeText(std::string_view text) override;
  int blankSeconds() override { return state_.blank_seconds; }
  bool getKeyboardMode(int& mode) override;
  bool setKeyboardMode(int mode) override;
  bool getLockFlags(int& flags) override;
  bool setLeds(int leds) override;
  bool setDisplayMode(int mode) override;
  bool getSwitchMode(vt_mode& mode) override;
  bool setSwitchMode(const vt_mode& mode) override;
  // As the kernel's VT_RELDISP: a switch asked goes ahead on any answer but 0 (and the VT is no
  // longer shown); where none was asked, VT_ACKACQ is taken and anything else refused.
  bool answerSwitch(int answer) override;
  bool isShown() override { return state_.shown; }
  bool getFont(VtFont& font) override;
  bool setFont(const VtFont& font) override;
  bool getColourMap(VtColourMap& map) override;
  bool setColourMap(const VtColourMap& map) override;
  bool resize(VtSize size) override;
  bool readScreen(std::span<std::uint8_t> bytes) override;
  bool writeScreen(std::size_t offset, std::span<const std::uint8_t> bytes) override;
  ScreenChanges screenChanges() override {
    if (state_.changes_fail) return {state_.broken_fd, POLLPRI};
    return {state_.change_fd, POLLIN};
  }
  bool kernelMessagesOff() override { return state_.messages_quiet; }
  bool quietKernelMessages() override;
  bool allowKernelMessages() override;
  bool sound(std::uint32_t divisor) override;
  bool hasSpeaker() override { return true; }
  bool openFramebuffer(Framebuffer& framebuffer) override;

 private:
  bool answers();
  FakeVtState& state_;
  int input_fd_;
};

}  // namespace chroma80::testing
