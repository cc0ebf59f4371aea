// A speaker with the PC's queue of tones, which may keep the program waiting for room. While it
// waits, a PC's keyboard interrupt still takes keys; a front-end gives the speaker a function that
// does the same, so that keys typed during a long series of tones are counted against the
// keyboard buffer as they come.
#pragma once

#include <functional>
#include <utility>

#include "console/platform.h"

namespace chroma80 {

class QueueingSpeaker : public Speaker {
 public:
  // Called on the program thread, over and over, while play() waits for room.
  void whileWaiting(std::function<void()> take_keys) { take_keys_ = std::move(take_keys); }

 protected:
  void takeKeys() {
    if (take_keys_) take_keys_();
  }

 private:
  std::function<void()> take_keys_;
};

}  // namespace chroma80
