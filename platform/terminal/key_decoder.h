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

  // The platform has asked the terminal where its cursor is (CSI 6 n) and for a status string
  // (DECRQSS), then for its attributes (DA1) as a fence. Until the fence's answer or the
  // deadline, one cursor position report (CSI row ; column R, which F3 with a modifier also ends
  // in) and a status string (DCS ... ST) are taken as answers, not keys.
  void expectReplies(Millis until);
  bool expectingReplies() const { return replies_until_.has_value(); }
  // The answers, each once.
  std::optional<int> takeCursorColumn();
  std::optional<std::string> takeStatusString();

  // The longest sequence kept whole; a longer one is dropped as it comes, so that no more than
  // this is ever pending.
  static constexpr std::size_t kLongestSequence = 64;
  std::size_t pendingBytes() const { return pending_.size(); }

 private:
  enum class Progress { Done, NeedMore, Broken };
  Progress decodeFront(bool final_attempt);
  Progress decodeEscape(bool final_attempt);
  Progress decodeCsi();
  Progress decodeSs3();
  Progress decodeStatusString();
  Progress decodeUtf8();
  Progress dropOverlong(std::size_t count);
  void discardRestOfSequence();
  void emit(const KeyString& key);
  void consume(std::size_t count);

  TerminalFamily family_;
  Millis escape_delay_ms_;
  bool kitty_reported_ = false;
  // The rest of an overlong sequence (parameters up to a final byte, or a string up to its ST) is
  // still coming.
  enum class Discarding : std::uint8_t {
    Nothing,
    Sequence,
    String
  } discarding_ = Discarding::Nothing;
  std::string pending_;  // one sequence at most
  Millis pending_since_ = 0;
  std::deque<KeyString> keys_;
  std::optional<Millis> replies_until_;
  bool cursor_report_expected_ = false;
  std::optional<int> cursor_column_;
  std::optional<std::string> status_string_;
};

}  // namespace chroma80
