#include "tests/fake_vt.h"

#include <linux/kd.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace chroma80::testing {
namespace {

constexpr std::size_t kHeaderBytes = 4;
// The scanlines of a VGA text mode: a font's height decides the rows, as vgacon does.
constexpr int kScanlines = 400;

}  // namespace

FakeVtState* makeFakeVtState(int rows, int columns, bool framebuffer) {
  void* memory = ::mmap(nullptr, sizeof(FakeVtState), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  auto* state = new (memory) FakeVtState{};
  state->keyboard_mode = K_UNICODE;
  state->display_mode = KD_TEXT;
  state->leds = kLedsShowFlags;
  state->cursor_visible = true;
  state->shown = true;
  state->blank_minutes = 10;
  state->lock_flags = kNumLockFlag;
  state->modes.c_iflag = ICRNL | IXON | IUTF8;
  state->modes.c_oflag = OPOST | ONLCR;
  state->modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | IEXTEN;
  state->modes.c_cflag = CS8 | CREAD;
  state->modes.c_cc[VMIN] = 1;
  // A font of its own: 8x8 glyphs, each byte its glyph and scanline.
  state->font.width = 8;
  state->font.height = static_cast<std::uint32_t>(kScanlines / rows);
  state->font.glyphs = 256;
  for (std::size_t i = 0; i < 256 * VtFont::kRowsPerGlyph; ++i) {
    state->font.data[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  for (std::size_t i = 0; i < state->colours.size(); ++i) {
    state->colours[i] = static_cast<std::uint8_t>(i * 5);
  }
  state->rows = rows;
  state->columns = columns;
  state->cursor_column = 3;
  state->cursor_row = 7;
  for (int i = 0; i < 2 * rows * columns; ++i) state->cells[i] = static_cast<std::uint8_t>(i % 251);
  if (framebuffer) {
    state->framebuffer_width = 1024;
    state->framebuffer_height = 768;
  }
  return state;
}

void releaseFakeVtState(FakeVtState* state) {
  state->~FakeVtState();
  ::munmap(state, sizeof(FakeVtState));
}

bool FakeVt::answers() {
  if (!state_.hung_up) return true;
  errno = EIO;
  return false;
}

bool FakeVt::reopen() {
  state_.hung_up = false;
  ++state_.reopened;
  return true;
}

bool FakeVt::getTermios(termios& modes) {
  if (!answers()) return false;
  modes = state_.modes;
  return true;
}

bool FakeVt::setTermios(const termios& modes) {
  if (!answers()) return false;
  state_.modes = modes;
  return true;
}

bool FakeVt::flushInput() {
  return answers();
}

bool FakeVt::writeText(std::string_view text) {
  if (!answers()) return false;
  for (std::size_t at = text.find('\x1b'); at != std::string_view::npos;
       at = text.find('\x1b', at + 1)) {
    const std::string_view sequence = text.substr(at);
    if (sequence.starts_with("\x1b[?25l")) state_.cursor_visible = false;
    if (sequence.starts_with("\x1b[?25h")) state_.cursor_visible = true;
    if (sequence.starts_with("\x1b[9;")) {
      int minutes = 0;
      for (std::size_t i = 4; i < sequence.size() && sequence[i] >= '0' && sequence[i] <= '9';
           ++i) {
        minutes = minutes * 10 + (sequence[i] - '0');
      }
      state_.blank_minutes = minutes;
    }
  }
  return true;
}

bool FakeVt::getKeyboardMode(int& mode) {
  if (!answers()) return false;
  mode = state_.keyboard_mode;
  return true;
}

bool FakeVt::setKeyboardMode(int mode) {
  if (!answers()) return false;
  state_.keyboard_mode = mode;
  ++state_.keyboard_mode_sets;
  return true;
}

bool FakeVt::getLockFlags(int& flags) {
  if (!answers()) return false;
  flags = state_.lock_flags;
  return true;
}

bool FakeVt::setLeds(int leds) {
  if (!answers()) return false;
  state_.leds = leds;
  return true;
}

bool FakeVt::setDisplayMode(int mode) {
  if (!answers()) return false;
  state_.display_mode = mode;
  return true;
}

bool FakeVt::getSwitchMode(vt_mode& mode) {
  if (!answers()) return false;
  mode = {};
  mode.mode = static_cast<char>(state_.switch_mode.load());
  return true;
}

bool FakeVt::setSwitchMode(const vt_mode& mode) {
  if (!answers()) return false;
  state_.switch_mode = mode.mode;
  state_.release_asked = false;
  return true;
}

bool FakeVt::answerSwitch(int answer) {
  if (!answers()) return false;
  if (state_.switch_mode != VT_PROCESS) {
    errno = EINVAL;
    return false;
  }
  if (!state_.release_asked.exchange(false)) {
    if (answer == VT_ACKACQ) {
      ++state_.switches_taken_back;
      return true;
    }
    ++state_.releases_refused;
    errno = EINVAL;
    return false;
  }
  if (answer != 0) {
    state_.shown = false;
    ++state_.switches_let_go;
  }
  return true;
}

bool FakeVt::getFont(VtFont& font) {
  if (!answers()) return false;
  font = state_.font;
  return true;
}

bool FakeVt::setFont(const VtFont& font) {
  if (!answers()) return false;
  state_.font = font;
  state_.rows = kScanlines / static_cast<int>(font.height);
  return true;
}

bool FakeVt::getColourMap(VtColourMap& map) {
  if (!answers()) return false;
  map = state_.colours;
  return true;
}

bool FakeVt::setColourMap(const VtColourMap& map) {
  if (!answers()) return false;
  state_.colours = map;
  return true;
}

bool FakeVt::resize(VtSize size) {
  if (!answers()) return false;
  if (size.rows * size.columns > kFakeMaxCells) {
    errno = EINVAL;
    return false;
  }
  state_.rows = size.rows;
  state_.columns = size.columns;
  return true;
}

bool FakeVt::readScreen(std::span<std::uint8_t> bytes) {
  if (!answers()) return false;
  const std::uint8_t header[kHeaderBytes] = {static_cast<std::uint8_t>(state_.rows),
                                             static_cast<std::uint8_t>(state_.columns),
                                             state_.cursor_column, state_.cursor_row};
  const std::size_t cells = 2U * state_.rows * state_.columns;
  if (bytes.size() > kHeaderBytes + cells) {
    errno = EINVAL;
    return false;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = i < kHeaderBytes ? header[i] : state_.cells[i - kHeaderBytes];
  }
  return true;
}

bool FakeVt::writeScreen(std::size_t offset, std::span<const std::uint8_t> bytes) {
  if (!answers()) return false;
  const std::size_t cells = 2U * state_.rows * state_.columns;
  if (offset + bytes.size() > kHeaderBytes + cells) {
    errno = ENOSPC;
    return false;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t at = offset + i;
    // As vcsa does: the first two header bytes are read only, the next two move the cursor.
    if (at == 2) state_.cursor_column = bytes[i];
    if (at == 3) state_.cursor_row = bytes[i];
    if (at >= kHeaderBytes) state_.cells[at - kHeaderBytes] = bytes[i];
  }
  ++state_.screen_writes;
  return true;
}

bool FakeVt::quietKernelMessages() {
  state_.messages_quiet = true;
  return true;
}

bool FakeVt::allowKernelMessages() {
  state_.messages_quiet = false;
  return true;
}

bool FakeVt::sound(std::uint32_t divisor) {
  if (!answers()) return false;
  if (divisor == 0 && state_.pitch_held) state_.silenced_under_pitch = true;
  if (divisor != 0 && state_.hold_pitch) {
    state_.pitch_held = true;
    while (state_.hold_pitch) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state_.pitch_held = false;
  }
  state_.sound = divisor;  // as the kernel's call takes effect: on its way out
  if (divisor != 0) ++state_.pitches_set;
  return true;
}

bool FakeVt::openFramebuffer(Framebuffer& framebuffer) {
  if (state_.framebuffer_width == 0) return false;
  framebuffer.layout.width = state_.framebuffer_width;
  framebuffer.layout.height = state_.framebuffer_height;
  framebuffer.layout.bits_per_pixel = 32;
  framebuffer.layout.pitch_bytes = state_.framebuffer_width * 4;
  framebuffer.memory = reinterpret_cast<std::uint8_t*>(state_.framebuffer);
  framebuffer.size = sizeof state_.framebuffer;
  return true;
}

}  // namespace chroma80::testing
