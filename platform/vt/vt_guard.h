// The virtual terminal's state in one owner: what the console front-end changes (the terminal's
// modes, the keyboard's mode and lights, the display mode, the font, the colours, the size, the
// screen's contents and cursor, the kernel's messages, the speaker) is read first and given back
// as it was found: in the destructor, and from a handler on every signal that ends the process
// (the faults included), which then ends it by that same signal (status 128+N as the shell sees
// it). The stop signals are ignored meanwhile, since a stopped program would keep the VT. When the
// VT hung up, a fresh descriptor to it is opened to give it back. Only one guard exists at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/signals/ending_signals.h"
#include "platform/signals/signal_pipe.h"
#include "platform/vt/scan_codes.h"
#include "platform/vt/vt_device.h"

namespace chroma80 {

// What a display holds beside the VT (a DRM device's outputs and its master): let go before a
// switch to another VT goes ahead, and given back before the VT is, on every path the guard gives
// the VT back on (its signal handlers included: giveBack is async-signal-safe).
class HeldDisplay {
 public:
  virtual void letGo() = 0;
  virtual void giveBack() = 0;

 protected:
  ~HeldDisplay() = default;
};

class VtGuard {
 public:
  // Takes the keyboard (raw scan codes, raw terminal modes), hides the cursor and keeps the
  // kernel's messages off the screen. Throws VtError where the keyboard cannot be taken, and
  // std::logic_error where another guard (of a VT or a terminal) exists.
  explicit VtGuard(VtDevice& device);
  ~VtGuard();
  VtGuard(const VtGuard&) = delete;
  VtGuard& operator=(const VtGuard&) = delete;

  // The text console: loads the font and the colours and makes the VT 80x25 where it can; gives
  // the size the VT has then. Throws VtError where the font cannot be loaded.
  VtSize takeTextScreen(const VtFont& font, const VtColourMap& colours);
  // The framebuffer console: the VT draws nothing while the program draws on the framebuffer,
  // and a switch to another VT (chvt) asks the program first, by a signal that switchFd() tells.
  void takeGraphics();

  // The display to let go and give back with the VT; null when it is given back already.
  void holdDisplay(HeldDisplay* display) { held_display_ = display; }

  // Readable when the VT is being switched away from or back to.
  int switchFd() const { return switches_.fd(); }
  enum class Switch { None, Away, Back };
  // Lets the switch asked happen, and tells whether the VT is shown after it: Away where another
  // VT is (the program draws nothing), Back where it is (the program draws everything, since
  // another VT may have drawn meanwhile). None where no switch was signalled.
  Switch takeSwitch();

  // Whether the keyboard was found out of raw mode (Alt+SysRq+R, another program's KDSKBMODE):
  // it is made raw again, and what was read meanwhile is the VT's own characters, not scan codes.
  bool retakeKeyboard();

  // The lock keys as the keyboard had them; showLocks lights them as the program keeps them.
  LockState locksFound() const { return locks_found_; }
  void showLocks(LockState locks);

  // The speaker, for the one thread that plays the tones: silent for good once the VT is given
  // back, even where a signal gives it back while that thread is setting a pitch.
  void sound(std::uint32_t divisor);

  // Gives everything back now (the destructor does nothing more); safe in a signal handler.
  void giveBack();

 private:
  struct Saved;
  void giveBackThrough();
  void waitForTheSpeaker();
  VtDevice& device_;
  std::unique_ptr<Saved> saved_;
  std::atomic<HeldDisplay*> held_display_{nullptr};
  std::atomic<bool> speaker_given_back_{false};
  int sounding_thread_ = 0;  // (atomic) the thread in sound(), 0 where none is
  // Made once saved_ is, and given back by the signals until the guard ends.
  SignalPipe switches_;  // the kernel's switch signals, for the program loop
  GiveBackOnEndingSignals give_back_;
  LockState locks_found_;
};

// The keyboard mode to give back for the one found: a keyboard found raw was left so by a program
// that died in it, and the VT's own translation (Unicode where the terminal reads UTF-8) is what
// makes it a keyboard again.
int keyboardModeToGiveBack(int found, bool terminal_reads_utf8);

}  // namespace chroma80
