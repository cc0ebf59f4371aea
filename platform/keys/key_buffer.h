// The keyboard buffer as a PC's BIOS keeps it: up to 15 keys in the order typed; a key typed while
// 15 wait is dropped (the PC beeps), so typing ahead or holding a key never queues more work than
// 15 keys make.
#pragma once

#include <array>
#include <cstddef>

#include "console/key_string.h"

namespace chroma80 {

inline constexpr std::size_t kKeyBufferCapacity = 15;

class KeyBuffer {
 public:
  // False if the buffer was full and the key was dropped.
  bool push(const KeyString& key);
  // The oldest key, or the empty string if none waits.
  KeyString pop();
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == kKeyBufferCapacity; }
  std::size_t size() const { return count_; }

 private:
  std::array<KeyString, kKeyBufferCapacity> keys_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace chroma80
