// Turns the bytes a terminal sends into PC key strings. A push parser: bytes go in with the time
// they arrived, keys come out; a sequence split across reads is joined, a lone Esc is told from
// the start of a sequence by a timeout, and an unknown or broken sequence is dropped whole.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "console/key_string.h"

namespace chroma80 {

// Where the same bytes mean different keys.
enum class TerminalFamily : std::uint8_t {
  Xterm,  // xterm, VTE, kitty, alacritty, tmux, screen
  Linux,  // the Linux console (TERM=linux)
};

TerminalFamily familyOfTerm(std::string_view term);

class KeyDecoder {
 public:
  using Millis = std::int64_t;

  KeyDecoder(TerminalFamily family, Millis escape_delay_ms)
      : family_(family), escape_delay_ms_(escape_delay_ms) {}

  void feed(std::span<const std::uint8_t> bytes, Millis now);
  // Settles what has waited past the escape delay: a lone Esc, Alt with a character, or a
  // broken sequence.
  void expire(Millis now);
  // When expire should next be called, if anything is pending.
  std::optional<Millis> deadline() const;

  std::optional<KeyString> nextKey();

  // The terminal answered the kitty keyboard protocol query. Once the protocol is on, the Esc
  // key arrives as CSI 27 u, at once, with no wait.
  bool kittyProtocolReported() const { return kitty_reported_; }

 private:
  enum class Progress { Done, NeedMore, Broken };
  Progress decodeFront(bool final_attempt);
  Progress decodeEscape(bool final_attempt);
  Progress decodeCsi();
  Progress decodeSs3();
  Progress decodeUtf8();
  void discardRestOfSequence();
  void emit(const KeyString& key);
  void consume(std::size_t count);

  TerminalFamily family_;
  Millis escape_delay_ms_;
  bool kitty_reported_ = false;
  bool discarding_sequence_ = false;  // the rest of an overlong sequence is still coming
  std::string pending_;
  Millis pending_since_ = 0;
  std::deque<KeyString> keys_;
};

}  // namespace chroma80
