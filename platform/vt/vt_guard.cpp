#include "platform/vt/vt_guard.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <linux/kd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/signals/signals_held.h"

namespace chroma80 {
namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// The console's blanking off (setterm -blank 0), and back to N minutes.
constexpr std::string_view kNoBlanking = "\x1b[9;0]";
constexpr std::size_t kScreenHeaderBytes = 4;
// Far longer than one ioctl takes.
constexpr long kSpeakerWaitNs = 200'000'000;

// The kernel's requests to switch away from the VT and back to it, while the program draws on the
// framebuffer.
constexpr int kSwitchAwaySignal = SIGUSR1;
constexpr int kSwitchBackSignal = SIGUSR2;

std::string reason(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

int thisThread() {
  return static_cast<int>(::syscall(SYS_gettid));
}

// The kernel's wait on a word (a futex): sleeps while it holds value, until woken or timeout_ns
// pass; false where the time ran out. A system call, so a signal handler may wait too.
bool waitWhileHolds(int& word, int value, long timeout_ns) {
  const timespec timeout{0, timeout_ns};
  return ::syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, value, &timeout, nullptr, 0) == 0 ||
         errno != ETIMEDOUT;
}

void wakeWaiters(int& word) {
  ::syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void giveVtBackFromHandler(void* guard) {
  static_cast<VtGuard*>(guard)->giveBack();
}

}  // namespace

// What was found, and what of it was changed: only what was changed is given back. Filled before
// anything changes, so that a handler never allocates.
struct VtGuard::Saved {
  volatile std::sig_atomic_t taken = 0;  // something to give back
  termios modes{};
  bool modes_changed = false;
  int keyboard_mode = K_XLATE;
  bool keyboard_changed = false;
  bool leds_changed = false;
  bool messages_quiet = false;
  bool cursor_hidden = false;
  char blanking[16] = {};  // the sequence that gives the blanking interval back
  std::size_t blanking_length = 0;
  bool display_changed = false;
  VtFont font;
  bool font_changed = false;
  VtColourMap colours{};
  bool colours_changed = false;
  VtSize size;
  bool size_changed = false;
  vt_mode switch_mode{};
  bool switch_mode_changed = false;
  std::vector<std::uint8_t> screen;  // header and cells, as found
  bool screen_changed = false;
};

int keyboardModeToGiveBack(int found, bool terminal_reads_utf8) {
  if (found == K_RAW || found == K_MEDIUMRAW) return terminal_reads_utf8 ? K_UNICODE : K_XLATE;
  return found;
}

VtGuard::VtGuard(VtDevice& device)
    : device_(device), saved_(std::make_unique<Saved>()), give_back_(giveVtBackFromHandler, this) {
  Saved& saved = *saved_;
  int mode = K_XLATE;
  if (!device_.getTermios(saved.modes) || !device_.getKeyboardMode(mode)) {
    throw VtError(reason("cannot read the keyboard's mode"));
  }
  saved.keyboard_mode = keyboardModeToGiveBack(mode, (saved.modes.c_iflag & IUTF8) != 0);
  // The screen as found, header first for its size.
  std::uint8_t header[kScreenHeaderBytes] = {};
  if (device_.readScreen(header)) {
    saved.size = {header[0], header[1]};
    saved.screen.resize(kScreenHeaderBytes + 2U * header[0] * header[1]);
    if (!device_.readScreen(saved.screen)) saved.screen.clear();
  }
  int flags = 0;
  if (device_.getLockFlags(flags)) {
    locks_found_ = {(flags & kNumLockFlag) != 0, (flags & kCapsLockFlag) != 0,
                    (flags & kScrollLockFlag) != 0};
  }

  if (switches_.error() != 0) {
    throw VtError(std::string("cannot make a pipe: ") + std::strerror(switches_.error()));
  }
  // Stopped with the keyboard raw, the program would keep the VT from its user (and a switch to
  // another VT waiting) for as long as it stays stopped: the stops are ignored while it is taken.
  for (int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) installSignalHandler(stop, SIG_IGN);
  saved.taken = 1;
  termios raw = saved.modes;
  ::cfmakeraw(&raw);
  // Reads return at once with what there is: the loop waits in poll.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  saved.modes_changed = true;
  const bool modes_set = device_.setTermios(raw);
  saved.keyboard_changed = true;
  if (!modes_set || !device_.setKeyboardMode(K_RAW)) {
    const std::string why = reason("cannot take the keyboard");
    giveBack();
    throw VtError(why);
  }
  // What was typed before is the VT's own characters, not scan codes.
  device_.flushInput();
  // Each marked before it changes, so that a signal in between gives it back too (giving back
  // what did not change does nothing).
  // Messages found off stay off: giving back console-on would let them on.
  if (!device_.kernelMessagesOff()) {
    saved.messages_quiet = true;
    device_.quietKernelMessages();
  }
  saved.cursor_hidden = true;
  device_.writeText(kHideCursor);
  // A monitor under test must not go blank after some minutes of a still picture.
  if (const int blank_seconds = device_.blankSeconds(); blank_seconds > 0) {
    const int minutes = (blank_seconds + 59) / 60;
    const int length = std::snprintf(saved.blanking, sizeof saved.blanking, "\x1b[9;%d]", minutes);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof saved.blanking) {
      saved.blanking_length = static_cast<std::size_t>(length);
      device_.writeText(kNoBlanking);
    }
  }
}

VtGuard::~VtGuard() {
  // Then the signals' dispositions come back, and the pipe goes.
  giveBack();
}

VtSize VtGuard::takeTextScreen(const VtFont& font, const VtColourMap& colours) {
  Saved& saved = *saved_;
  if (device_.getFont(saved.font)) {
    saved.font_changed = true;
    if (!device_.setFont(font)) throw VtError(reason("cannot load the font into the console"));
  }
  if (device_.getColourMap(saved.colours)) {
    saved.colours_changed = true;
    device_.setColourMap(colours);
  }
  saved.screen_changed = !saved.screen.empty();
  // On a VGA text console the 16-line font alone makes 25 rows of 400 scanlines.
  std::uint8_t header[kScreenHeaderBytes] = {};
  if (!device_.readScreen(header)) throw VtError(reason("cannot read the console's screen"));
  VtSize size{header[0], header[1]};
  if (size != VtSize{25, 80}) {
    saved.size_changed = true;
    if (device_.resize({25, 80}) && device_.readScreen(header)) size = {header[0], header[1]};
  }
  return size;
}

void VtGuard::takeGraphics() {
  // Given back in text mode whatever was found: a console found in graphics mode was left so by a
  // program that died in it.
  saved_->display_changed = true;
  if (!device_.setDisplayMode(KD_GRAPHICS)) {
    throw VtError(reason("cannot set the console to graphics"));
  }
  // Switched away from without being asked, the program would go on drawing over another VT.
  Saved& saved = *saved_;
  if (!device_.getSwitchMode(saved.switch_mode)) return;
  switches_.deliver(kSwitchAwaySignal, true);
  switches_.deliver(kSwitchBackSignal, true);
  vt_mode asked{};
  asked.mode = VT_PROCESS;
  asked.relsig = kSwitchAwaySignal;
  asked.acqsig = kSwitchBackSignal;
  saved.switch_mode_changed = true;
  device_.setSwitchMode(asked);
}

VtGuard::Switch VtGuard::takeSwitch() {
  bool signalled = false;
  while (const int signal_number = switches_.take()) {
    signalled = true;
    if (signal_number == kSwitchAwaySignal) {
      if (HeldDisplay* display = held_display_.load()) display->letGo();
    }
    // A switch asked may go ahead, and one back is acknowledged; an answer to a switch the kernel
    // did not ask for is refused (EINVAL), which changes nothing.
    device_.answerSwitch(signal_number == kSwitchAwaySignal ? 1 : VT_ACKACQ);
  }
  if (!signalled) return Switch::None;
  // Anyone may send the signals: whether the VT is shown now is the kernel's to say.
  return device_.isShown() ? Switch::Back : Switch::Away;
}

// Once given back (by a handler on another thread too), the keyboard and the lights are the VT's
// until the end: the program thread may still be on its way there.
bool VtGuard::retakeKeyboard() {
  int mode = K_RAW;
  if (!saved_->taken || !device_.getKeyboardMode(mode) || mode == K_RAW) return false;
  device_.setKeyboardMode(K_RAW);
  return true;
}

void VtGuard::showLocks(LockState locks) {
  if (!saved_->taken) return;
  saved_->leds_changed = true;
  device_.setLeds((locks.num ? kNumLockFlag : 0) | (locks.caps ? kCapsLockFlag : 0) |
                  (locks.scroll ? kScrollLockFlag : 0));
}

void VtGuard::sound(std::uint32_t divisor) {
  const std::atomic_ref<int> sounding(sounding_thread_);
  sounding = thisThread();
  if (!speaker_given_back_) device_.sound(divisor);
  sounding = 0;
  wakeWaiters(sounding_thread_);
}

// A pitch being set on another thread now is set before the speaker is silenced. The wait is
// bounded, and none where the handler runs on the very thread that was setting it.
void VtGuard::waitForTheSpeaker() {
  const std::atomic_ref<int> sounding(sounding_thread_);
  for (int thread = sounding; thread != 0 && thread != thisThread(); thread = sounding) {
    if (!waitWhileHolds(sounding_thread_, thread, kSpeakerWaitNs)) return;
  }
}

// The reverse of the taking: what the picture needs first, the keyboard last, so that no raw
// scan code reaches whoever reads the VT next.
void VtGuard::giveBackThrough() {
  Saved& saved = *saved_;
  speaker_given_back_ = true;
  waitForTheSpeaker();
  device_.sound(0);
  // The outputs as found first, so that the console's own picture is what the VT's text mode
  // brings back.
  if (HeldDisplay* display = held_display_.exchange(nullptr)) display->giveBack();
  if (saved.switch_mode_changed) {
    // A switch to another VT asked and not yet answered goes ahead: setting the mode would cancel
    // it, and its chvt would wait for ever. Where none is asked the answer is refused (EINVAL).
    device_.answerSwitch(1);
    device_.setSwitchMode(saved.switch_mode);
  }
  if (saved.display_changed) device_.setDisplayMode(KD_TEXT);
  if (saved.font_changed) device_.setFont(saved.font);
  if (saved.size_changed && saved.size.rows > 0) device_.resize(saved.size);
  if (saved.colours_changed) device_.setColourMap(saved.colours);
  if (saved.screen_changed) device_.writeScreen(0, saved.screen);
  if (saved.cursor_hidden) device_.writeText(kShowCursor);
  if (saved.blanking_length > 0) device_.writeText({saved.blanking, saved.blanking_length});
  if (saved.leds_changed) device_.setLeds(kLedsShowFlags);
  if (saved.messages_quiet) device_.allowKernelMessages();
  if (saved.keyboard_changed) device_.setKeyboardMode(saved.keyboard_mode);
  // The scan codes not yet read are no one's keys.
  device_.flushInput();
  if (saved.modes_changed) device_.setTermios(saved.modes);
}

void VtGuard::giveBack() {
  // The signals wait while the program thread gives the VT back, so that a handler does not start
  // the same work half way through; one that came meanwhile finds nothing left to give back.
  const SignalsHeld held(SignalsHeld::all());
  Saved& saved = *saved_;
  if (!saved.taken) return;
  saved.taken = 0;
  // After a hang-up the descriptor answers nothing: the VT is reached through a fresh one.
  int mode = 0;
  if (!device_.getKeyboardMode(mode)) device_.reopen();
  giveBackThrough();
}

}  // namespace chroma80
