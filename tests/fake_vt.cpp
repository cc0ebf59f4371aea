/*
 * Plays a virtual terminal out of one block of shared memory, so that a process forked after
 * makeFakeVtState and its parent see the same terminal. Most device calls first ask answers(),
 * which fails them while the terminal is hung up, then store or copy fields of FakeVtState. The
 * screen memory has the layout of /dev/vcsa: a header, then a character and an attribute byte for
 * each cell. Changes to it, by writeScreen or by a test through kernelWrites and kernelScrolls,
 * are announced by tellChange, and readScreen takes the notice back. The state must outlive any
 * FakeVt that refers to it.
 */
#include "tests/fake_vt.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace chroma80::testing {
namespace {

// Rows, columns, cursor column, cursor row, a byte each; the first cell's character is at offset
// 4, its attribute at 5.
constexpr std::size_t kHeaderBytes = 4;
// The scanlines of a VGA text mode: a font's height decides the rows, as vgacon does.
constexpr int kScanlines = 400;

// Adds one to the eventfd's counter, which keeps it readable until the next read; several changes
// before that read count as one notice.
void tellChange(const FakeVtState& state) {
  const eventfd_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(state.change_fd, &one, sizeof one);
}

// One read resets the whole counter to 0. The descriptor does not block, so with no change waiting
// the read just fails and the screen read goes on.
void takeChangeNotice(const FakeVtState& state) {
  eventfd_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(state.change_fd, &count, sizeof count);
}

}  // namespace

// Call it before the fork, as only then does the child inherit the mapping and both descriptors.
// rows must be at least 1, as it divides below, and rows * columns at most kFakeMaxCells, the room
// in cells.
FakeVtState* makeFakeVtState(int rows, int columns, bool framebuffer) {
  void* memory = ::mmap(nullptr, sizeof(FakeVtState), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  // The empty braces start the flags and counters not set below at false and 0.
  auto* state = new (memory) FakeVtState{};
  state->keyboard_mode = K_UNICODE;
  state->display_mode = KD_TEXT;
  state->leds = kLedsShowFlags;
  state->cursor_visible = true;
  state->shown = true;
  state->blank_seconds = 600;
  state->lock_flags = kNumLockFlag;
  state->modes.c_iflag = ICRNL | IXON | IUTF8;
  state->modes.c_oflag = OPOST | ONLCR;
  state->modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | IEXTEN;
  state->modes.c_cflag = CS8 | CREAD;
  state->modes.c_cc[VMIN] = 1;
  // A font of its own: 8x8 glyphs, each byte its glyph and scanline.
  state->font.width = 8;
  // 25 rows give glyphs 16 scanlines high, 50 rows give 8.
  state->font.height = static_cast<std::uint32_t>(kScanlines / rows);
  state->font.glyphs = 256;
  for (std::size_t i = 0; i < 256 * VtFont::kRowsPerGlyph; ++i) {
    state->font.data[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  for (std::size_t i = 0; i < state->colours.size(); ++i) {
    state->colours[i] = static_cast<std::uint8_t>(i * 5);
  }
  state->attribute_bits_kept = 0xFF;
  state->change_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (state->change_fd < 0) throw std::bad_alloc();
  // The write end of a pipe whose read end is closed: poll reports POLLERR on it, always.
  int broken[2];
  if (::pipe2(broken, O_CLOEXEC) != 0) throw std::bad_alloc();
  ::close(broken[0]);
  state->broken_fd = broken[1];
  state->rows = rows;
  state->columns = columns;
  state->cursor_column = 3;
  state->cursor_row = 7;
  // 251 does not divide the usual row lengths, so neighbouring rows differ: at 80 columns (160
  // bytes a row) rows 0, 1 and 2 start with 0, 160 and 69. A screen put back one row off therefore
  // shows.
  for (int i = 0; i < 2 * rows * columns; ++i) state->cells[i] = static_cast<std::uint8_t>(i % 251);
  if (framebuffer) {
    state->framebuffer_width = 1024;
    state->framebuffer_height = 768;
  }
  return state;
}

void releaseFakeVtState(FakeVtState* state) {
  ::close(state->change_fd);
  ::close(state->broken_fd);
  // Placement new made the object, so its destructor is called by hand, and before the unmapping
  // takes its memory away.
  state->~FakeVtState();
  ::munmap(state, sizeof(FakeVtState));
}

bool FakeVt::answers() {
  if (!state_.hung_up) return true;
  errno = EIO;
  return false;
}

// Does not ask answers(): it is the call that ends the hang-up, and would otherwise fail with the
// rest.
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
  if (!answers()) return false;
  int waiting = 0;
  std::uint8_t bytes[256];
  // Asking for the count before each read keeps the read from blocking on an empty pipe. 300 bytes
  // waiting go as 256, then 44.
  while (::ioctl(input_fd_, FIONREAD, &waiting) == 0 && waiting > 0) {
    if (::read(input_fd_, bytes, std::min<std::size_t>(sizeof bytes, waiting)) <= 0) break;
  }
  return true;
}

bool FakeVt::writeText(std::string_view text) {
  if (!answers()) return false;
  // Looks at each escape in the text and passes over the rest. Nothing is remembered between
  // calls, so a sequence has to come whole in one call.
  for (std::size_t at = text.find('\x1b'); at != std::string_view::npos;
       at = text.find('\x1b', at + 1)) {
    const std::string_view sequence = text.substr(at);
    if (sequence.starts_with("\x1b[?25l")) state_.cursor_visible = false;
    if (sequence.starts_with("\x1b[?25h")) state_.cursor_visible = true;
    // The digits start at index 4, after the semicolon: "9;10" stores 600 seconds, and no digits
    // or a 0 store 0.
    if (sequence.starts_with("\x1b[9;")) {
      int minutes = 0;
      for (std::size_t i = 4; i < sequence.size() && sequence[i] >= '0' && sequence[i] <= '9';
           ++i) {
        minutes = minutes * 10 + (sequence[i] - '0');
      }
      state_.blank_seconds = minutes * 60;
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
  // A refusal leaves both the mode and the count of sets as they were.
  if (state_.keyboard_mode_refused) {
    errno = EPERM;
    return false;
  }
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
  // The exchange takes the request as it looks at it, so one request gets one answer; a second
  // answer falls into the branch for none asked. With a request waiting, VT_ACKACQ lets the VT go
  // like any other answer but 0.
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
  // A height of 16 gives 25 rows, 8 gives 50; a height of 0 must not come here. Columns and cells
  // stay, and a size set earlier by resize loses its rows, so set the font first and the size
  // after it.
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
  // Only the two numbers change: the cells keep their bytes, which fall on other rows once the
  // columns differ.
  if (size.rows * size.columns > kFakeMaxCells) {
    errno = EINVAL;
    return false;
  }
  state_.rows = size.rows;
  state_.columns = size.columns;
  return true;
}

void kernelWrites(FakeVtState& state, int row, std::string_view text) {
  // Two bytes a cell: at 80 columns row 12 starts at byte 1920. Text longer than the row runs on
  // into the next, and the caller keeps it inside cells. The cursor and the counts of the
  // program's writes are not touched.
  std::uint8_t* at = state.cells + 2 * row * state.columns;
  for (const char c : text) {
    *at++ = static_cast<std::uint8_t>(c);
    *at++ = 0x07;
  }
  tellChange(state);
}

void kernelScrolls(FakeVtState& state) {
  const int row_bytes = 2 * state.columns;
  // Source and destination overlap by all but one row, hence memmove. The top row is lost, and the
  // last is blanked below.
  std::memmove(state.cells, state.cells + row_bytes,
               static_cast<std::size_t>(row_bytes) * (state.rows - 1));
  std::uint8_t* last = state.cells + row_bytes * (state.rows - 1);
  for (int i = 0; i < row_bytes; i += 2) {
    last[i] = ' ';
    last[i + 1] = 0x07;
  }
  tellChange(state);
}

bool FakeVt::readScreen(std::span<std::uint8_t> bytes) {
  if (!answers()) return false;
  // The notice is taken before the cells are copied: a change that lands during the copy then
  // signals again, where the other order would swallow it. An empty read leaves the notice
  // waiting.
  if (!bytes.empty()) takeChangeNotice(state_);
  ++state_.screen_reads;
  const std::uint8_t header[kHeaderBytes] = {static_cast<std::uint8_t>(state_.rows),
                                             static_cast<std::uint8_t>(state_.columns),
                                             state_.cursor_column, state_.cursor_row};
  const std::size_t cells = 2U * state_.rows * state_.columns;
  // Reads start at the header and may stop early, but not run past the end: an 80 by 25 screen has
  // 4 + 4000 bytes. A longer one fails with nothing copied.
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
  // The offset counts from the header. A write that would run past the last cell is refused whole,
  // before any byte is stored.
  if (offset + bytes.size() > kHeaderBytes + cells) {
    errno = ENOSPC;
    return false;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t at = offset + i;
    // As vcsa does: the first two header bytes are read only, the next two move the cursor.
    if (at == 2) state_.cursor_column = bytes[i];
    if (at == 3) state_.cursor_row = bytes[i];
    // For a header byte the unsigned subtraction wraps, which does no harm as the result is used
    // only from offset 4 on.
    const bool attribute = (at - kHeaderBytes) % 2 == 1;
    if (at >= kHeaderBytes) {
      state_.cells[at - kHeaderBytes] =
          attribute ? bytes[i] & state_.attribute_bits_kept : bytes[i];
    }
  }
  ++state_.screen_writes;
  state_.last_write_offset = offset;
  state_.last_write_bytes = bytes.size();
  tellChange(state_);
  // Clearing the flag in the same step gives one message for each time the test sets it. It comes
  // after the program's bytes are stored, so it overwrites them on row 12.
  if (state_.kernel_writes_after_next_write.exchange(false)) {
    kernelWrites(state_, 12, "kernel: a message as the program draws");
  }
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
  // The held call has not stored its pitch yet. If sound(0) comes meanwhile from elsewhere, it
  // stores 0 and returns, and once the test clears hold_pitch the held call stores its divisor
  // over that 0: the speaker sounds again.
  if (divisor != 0 && state_.hold_pitch) {
    state_.pitch_held = true;
    while (state_.hold_pitch) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state_.pitch_held = false;
  }
  state_.sound = divisor;  // as the kernel's call takes effect: on its way out
  if (divisor != 0) ++state_.pitches_set;
  return true;
}

// Works during a hang-up too. The memory handed out lies inside the shared state, so it is valid
// only until releaseFakeVtState; a row is 1024 * 4 = 4096 bytes.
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
