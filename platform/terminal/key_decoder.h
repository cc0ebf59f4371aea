// Turns the bytes a terminal sends into PC key strings and into the terminal's answers to the
// program's queries, two kinds of output kept apart. A push parser: bytes go in with the time they
// arrived; each key goes out as it is found, straight to the keyboard buffer, and each answer to
// the platform. A sequence split across reads is joined; a lone Esc is told from the start of a
// sequence by the wait between bytes (ESCDELAY, as curses counts it); an unknown or broken
// sequence is dropped whole.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "console/key_string.h"

namespace chroma80 {

// Where the same bytes mean different keys.
enum class TerminalFamily : std::uint8_t {
  Xterm,  // xterm, VTE, kitty, alacritty, tmux, screen
  Linux,  // the Linux console (TERM=linux)
};

TerminalFamily familyOfTerm(std::string_view term);

// The terminal's answers, each told from keys by its exact form, whenever it comes.
struct CursorReport {  // CSI row ; column R, to CSI 6 n
  int row;
  int column;
  friend bool operator==(const CursorReport&, const CursorReport&) = default;
};
struct StatusString {  // DECRQSS: DCS 1 $ r setting ST, or DCS 0 $ r ST for none
  std::string text;    // from the 1 or 0 on
  friend bool operator==(const StatusString&, const StatusString&) = default;
};
struct KeyboardProtocolFlags {  // CSI ? flags u: the kitty keyboard protocol is there
  friend bool operator==(const KeyboardProtocolFlags&, const KeyboardProtocolFlags&) = default;
};
struct DeviceAttributes {  // CSI ? ... c, to DA1, which every terminal answers: asked last
  friend bool operator==(const DeviceAttributes&, const DeviceAttributes&) = default;
};
using TerminalReply =
    std::variant<CursorReport, StatusString, KeyboardProtocolFlags, DeviceAttributes>;

class KeyDecoder {
 public:
  using Millis = std::int64_t;
  struct Outputs {
    std::function<void(const KeyString&)> key;
    std::function<void(const TerminalReply&)> reply;
  };

  KeyDecoder(TerminalFamily family, Millis escape_delay_ms, Outputs outputs)
      : family_(family), escape_delay_ms_(escape_delay_ms), outputs_(std::move(outputs)) {}

  void feed(std::span<const std::uint8_t> bytes, Millis now);
  // Settles what has waited past the escape delay since its last byte: a lone Esc, Alt with a
  // character, or a broken sequence; and ends the wait for answers that do not come.
  void expire(Millis now);
  // When expire should next be called, if anything is pending.
  std::optional<Millis> deadline() const;

  // A cursor report in row 1 is F3 with modifiers (CSI 1 ; m R) unless its column is one the
  // program's own probe can be answered with; reports in other rows are always answers.
  void setProbeColumns(int first, int last) {
    probe_first_column_ = first;
    probe_last_column_ = last;
  }

  // The program has sent its queries, DA1 last. Until DA1's answer (the fence) comes, answers may
  // be on their way; once one of them has begun (a sequence under way, or an answer come), a
  // sequence waits for its next byte however slowly the link brings it, so that a slow terminal's
  // answers never become keys. That wait ends with the fence, once the terminal has sent nothing
  // for kRepliesSilenceMs, kRepliesSilenceMs after the queries where no answer has come, or
  // kRepliesLongestMs after them. A lone Esc before any answer has begun, as from a terminal that
  // answers nothing, is settled by the escape delay alone.
  void expectReplies(Millis now);
  bool expectingReplies() const { return replies_until_.has_value(); }
  // The queries were sent and DA1's answer has not come, whether or not the wait has ended.
  bool fenceOutstanding() const { return fence_outstanding_; }
  static constexpr Millis kRepliesSilenceMs = 1000;
  static constexpr Millis kRepliesLongestMs = 10000;

  // The longest sequence kept whole; a longer one is dropped as it comes, so that no more than
  // this is ever pending.
  static constexpr std::size_t kLongestSequence = 64;
  std::size_t pendingBytes() const { return pending_.size(); }

 private:
  enum class Progress { Done, NeedMore };
  Progress decodeFront(bool final_attempt);
  Progress decodeEscape(bool final_attempt);
  Progress decodeCsi();
  std::optional<TerminalReply> replyOf(std::string_view body, char final_byte) const;
  void actOnCsi(std::string_view body, char final_byte);
  Progress decodeSs3();
  Progress decodeStatusString(bool final_attempt);
  Progress decodeUtf8(bool final_attempt);
  Progress discardString(bool final_attempt);
  Progress dropOverlong(std::size_t count);
  void discardRestOfSequence();
  void emit(const KeyString& key);
  void reply(const TerminalReply& reply);
  void consume(std::size_t count);
  void extendRepliesWait(Millis now);
  bool answerUnderWay() const;
  void answerCame(Millis now);

  TerminalFamily family_;
  Millis escape_delay_ms_;
  Outputs outputs_;
  int probe_first_column_ = 0;
  int probe_last_column_ = -1;
  // The rest of an overlong sequence (parameters up to a final byte, or a string up to its ST) is
  // still coming.
  enum class Discarding : std::uint8_t {
    Nothing,
    Sequence,
    String
  } discarding_ = Discarding::Nothing;
  std::string pending_;  // one sequence at most
  Millis last_byte_at_ = 0;
  std::optional<Millis> replies_until_;
  Millis replies_started_ = 0;
  Millis replies_longest_ = 0;  // no wait for answers beyond this
  bool fence_outstanding_ = false;
  bool answer_came_ = false;  // since the queries
};

}  // namespace chroma80
