/*
 * Keeps the waiting keys in a ring: with first_ 13 and count_ 4, the next key goes into slot 2.
 */
#include "platform/keys/key_buffer.h"

namespace chroma80 {

bool KeyBuffer::push(const KeyString& key) {
  if (full() || key.empty()) return false;
  keys_[(first_ + count_) % kKeyBufferCapacity] = key;
  ++count_;
  return true;
}

KeyString KeyBuffer::pop() {
  if (empty()) return {};
  const KeyString key = keys_[first_];
  first_ = (first_ + 1) % kKeyBufferCapacity;
  --count_;
  return key;
}

}  // namespace chroma80
