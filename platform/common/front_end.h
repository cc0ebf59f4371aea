// The loop every front-end runs: the program shows a screen, polls for a key and reads the clock,
// and this decides when a frame goes out and how long a wait may sleep. It owns what every
// front-end would otherwise keep for itself: the frame pacer, the PC's keyboard buffer, the clock
// and the last screen the program showed. A display is one DisplayDevice: it puts a frame on its
// device, waits on its device for at most the time given, and takes what arrived (keys into
// keys()); it tells the loop when what it shows is lost (redrawNeeded) or when its rule for the
// blink changed (blinkRuleChanged).
//
// A device usually is one class that derives from DisplayDevice first and FrontEnd second, and
// passes itself to FrontEnd's constructor: the program then sees one Display, Keyboard and Clock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "console/platform.h"
#include "platform/keys/key_buffer.h"
#include "platform/time/frame_pacer.h"

namespace chroma80 {

// The times a front-end runs by. now_ms is a steady clock in milliseconds (any origin); ticks and
// ms_to_next_tick are the BIOS clock the program reads.
struct FrontEndClock {
  std::function<Millis()> now_ms;
  std::function<std::uint32_t()> ticks;
  std::function<Millis()> ms_to_next_tick;
  // Milliseconds from the moment it is made, and the local time of day.
  static FrontEndClock local();
};

// One frame to put on the device.
struct FrameToShow {
  const ScreenBuffer* screen;  // the program's last screen; null before it showed one
  bool blink_visible;          // the blink phase to draw
  Millis now_ms;
};

class DisplayDevice {
 public:
  virtual ~DisplayDevice() = default;

  // Whether this screen looks different in the two blink phases as this device shows it (false
  // where the device blinks by itself).
  virtual bool blinkChangesLook(const ScreenBuffer& screen) const = 0;
  // Before a frame may be decided on: the device looks for changes it is not told of (a new page
  // area, say).
  virtual void beforeFrame() {}
  // Brings the device up to date with the frame: only what changed, or all of it where what it
  // shows is not known. False where nothing was sent, so that the frame does not count against
  // the pace of frames.
  virtual bool putFrame(const FrameToShow& frame) = 0;
  // A time other than the frames and the clock at which a wait must end (a half-read key, a
  // tone to hand over), or none.
  virtual std::optional<Millis> deadline(Millis /*now_ms*/) { return std::nullopt; }
  // Waits at most timeout_ms (-1: until something comes; 0: not at all) for the device, and takes
  // what came: keys into the loop's keyboard buffer, new sizes, requests to close.
  virtual void awaitInput(int timeout_ms) = 0;
};

class FrontEnd : public Display, public Keyboard, public Clock {
 public:
  explicit FrontEnd(DisplayDevice& device, FrontEndClock clock = FrontEndClock::local());
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  void show(const ScreenBuffer& buffer) override;
  // Gives the oldest waiting key; where none waits, puts a frame out if one is due, waits until a
  // key comes or something on the screen is due to change, and gives what came (empty if no key).
  // Throws ProgramEnd once the device asked for the end.
  KeyString pollKey() override;
  // Read by the screen being shown: the next wait ends at the next tick.
  std::uint32_t ticksSinceMidnight() override;

  // Takes the keys that came, without waiting: what a PC's keyboard interrupt does while the
  // program waits for the speaker.
  void takeWaitingKeys() { device_.awaitInput(0); }
  // A frame if one is due, then one wait: for a device that must give its event loop back while
  // the program waits for something other than a key (a tone's room in the queue).
  void presentAndWait();

  // For the device.
  KeyBuffer& keys() { return keys_; }
  Millis nowMs() const { return clock_.now_ms(); }
  // The program's last screen (all zero before the first).
  const ScreenBuffer& latest() const { return latest_; }
  // What the device shows is not known or not right any more: a frame is wanted.
  void redrawNeeded() { pacer_.redrawNeeded(); }
  // What blinkChangesLook answers for the last screen may have changed.
  void blinkRuleChanged();
  // The device cannot take a frame before until_ms; releaseFrames() ends the hold.
  void holdFramesUntil(Millis until_ms) { pacer_.holdFramesUntil(until_ms); }
  void releaseFrames() { pacer_.releaseFrames(); }
  // The next wait ends at the clock's next tick, as if the program had read the clock.
  void wakeAtNextTick() { pacer_.clockRead(); }
  // The program ends with this status at its next key poll (the window was closed).
  void endAtNextPoll(int status) { end_status_ = status; }

 private:
  void present();
  int waitMs();

  DisplayDevice& device_;
  FrontEndClock clock_;
  FramePacer pacer_;
  KeyBuffer keys_;
  ScreenBuffer latest_{};
  bool have_latest_ = false;
  std::optional<int> end_status_;
};

}  // namespace chroma80
