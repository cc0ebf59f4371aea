// A PC keyboard's answer for one key press: its ASCII code alone, or 0 followed by the key's scan
// code for a key without one. The empty string means no key was waiting.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace chroma80 {

class KeyString {
 public:
  constexpr KeyString() = default;

  static constexpr KeyString ascii(std::uint8_t code) { return KeyString{code, 0, 1}; }
  static constexpr KeyString extended(std::uint8_t scan_code) { return KeyString{0, scan_code, 2}; }

  constexpr bool empty() const { return size_ == 0; }
  constexpr std::size_t size() const { return size_; }
  constexpr std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  // The code a key is dispatched on: the ASCII code, or the scan code of an extended key.
  constexpr std::uint8_t last() const { return bytes_[size_ - 1]; }

  friend constexpr bool operator==(const KeyString&, const KeyString&) = default;

 private:
  constexpr KeyString(std::uint8_t first, std::uint8_t second, std::uint8_t size)
      : bytes_{first, second}, size_{size} {}

  std::array<std::uint8_t, 2> bytes_{};
  std::uint8_t size_ = 0;
};

}  // namespace chroma80
