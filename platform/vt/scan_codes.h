// The PC keyboard's scan codes (set 1, as the VT gives them in raw mode) turned into the key
// strings a PC's BIOS puts in its keyboard buffer, by the BIOS's own rules: Shift, Ctrl and Alt
// held, the E0 prefix of the grey keys, NumLock and CapsLock (toggled on their key's press, not on
// its repeats), and a character code typed on the keypad with Alt held. Pure: bytes in, keys out.
#pragma once

#include <cstdint>
#include <optional>

#include "console/key_string.h"
#include "console/pc_keys.h"

namespace chroma80 {

// The lock keys' state, as the keyboard lights show it.
struct LockState {
  bool num = false;
  bool caps = false;
  bool scroll = false;
  bool operator==(const LockState&) const = default;
};

struct ScanRow;

class ScanCodeDecoder {
 public:
  explicit ScanCodeDecoder(LockState locks = {}) : locks_(locks) {}

  // One byte from the keyboard; the key string it completes, if any.
  std::optional<KeyString> feed(std::uint8_t byte);

  LockState locks() const { return locks_; }
  Modifiers held() const;

 private:
  std::optional<KeyString> press(std::uint8_t code, bool extended);
  std::optional<KeyString> release(std::uint8_t code, bool extended);
  std::optional<KeyString> keypadKey(const ScanRow& row);
  bool numeric() const;

  LockState locks_;
  bool prefix_e0_ = false;
  int pause_bytes_left_ = 0;  // of the E1 sequence of Pause
  bool left_shift_ = false, right_shift_ = false;
  bool left_ctrl_ = false, right_ctrl_ = false;
  bool left_alt_ = false, right_alt_ = false;
  // The lock keys held down, so that their repeats toggle nothing.
  bool caps_down_ = false, num_down_ = false, scroll_down_ = false;
  // The digits typed on the keypad while Alt is held: a character code given on Alt's release.
  std::optional<int> alt_code_;
};

}  // namespace chroma80
