#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "console/pc_keys.h"

namespace chroma80 {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// How a key's bytes are shaped; a row's code says which one of that shape it is.
enum class Shape : std::uint8_t {
  Byte,       // one byte alone: code is the byte
  AltByte,    // Esc and a control byte
  CsiLetter,  // CSI [1 ; modifier] letter: code is the letter
  Ss3Letter,  // Esc O [modifier] letter
  Tilde,      // CSI number [; modifier] ~: code is the number
  Kitty,      // CSI code point [; modifier] u, the kitty keyboard protocol
  LinuxF,     // Esc [ [ letter
};

enum class Only : std::uint8_t { Any, Xterm, Linux };

struct SequenceRow {
  Shape shape;
  int code;
  std::optional<NamedKey> key;  // none: the sequence carries no key
  // The sequence's own modifier (Shift+F3 as CSI 25 ~); None takes the modifier it carries.
  Modifier modifier = Modifier::None;
  Only family = Only::Any;
  char character = 0;  // a character key instead of a named one
};

using enum Shape;
using enum NamedKey;
constexpr Modifier kShift = Modifier::Shift;
constexpr Modifier kCtrl = Modifier::Ctrl;
constexpr Modifier kAlt = Modifier::Alt;
constexpr Modifier kNone = Modifier::None;

// Every fixed sequence a terminal sends for a key. Where a family's row and a row for any terminal
// share a sequence, the family's comes first and wins.
constexpr SequenceRow kSequences[] = {
    {Byte, 127, Backspace},                          // DEL, which most terminals send for Backspace
    {Byte, 0, std::nullopt, kCtrl, Only::Any, '2'},  // Ctrl+Space and Ctrl+2 send NUL
    {AltByte, '\t', Tab, kShift, Only::Linux},       // the Linux console's Shift+Tab is Esc Tab
    {AltByte, '\t', Tab, kAlt},
    {AltByte, 127, Backspace, kAlt},
    {AltByte, 8, Backspace, kAlt},  // terminals whose Backspace sends BS
    {AltByte, '\r', Enter, kAlt},
    {CsiLetter, 'A', Up},
    {CsiLetter, 'B', Down},
    {CsiLetter, 'C', Right},
    {CsiLetter, 'D', Left},
    {CsiLetter, 'H', Home},
    {CsiLetter, 'F', End},
    {CsiLetter, 'P', F1},  // xterm's modified F1-F4: CSI 1 ; m P..S
    {CsiLetter, 'Q', F2},
    {CsiLetter, 'R', F3},  // also the cursor report's final byte: told apart by its position
    {CsiLetter, 'S', F4},
    {CsiLetter, 'Z', Tab, kShift},  // back-tab
    {Ss3Letter, 'A', Up},           // Esc O: cursor keys in xterm's application mode
    {Ss3Letter, 'B', Down},
    {Ss3Letter, 'C', Right},
    {Ss3Letter, 'D', Left},
    {Ss3Letter, 'H', Home},
    {Ss3Letter, 'F', End},
    {Ss3Letter, 'P', F1},
    {Ss3Letter, 'Q', F2},
    {Ss3Letter, 'R', F3},
    {Ss3Letter, 'S', F4},
    {Ss3Letter, 'M', Enter},  // keypad Enter in application keypad mode
    {Tilde, 1, Home},         // tmux, screen and the Linux console
    {Tilde, 2, Ins},
    {Tilde, 3, Del},
    {Tilde, 4, End},  // tmux, screen and the Linux console
    {Tilde, 5, PgUp},
    {Tilde, 6, PgDn},
    {Tilde, 7, Home},  // rxvt
    {Tilde, 8, End},   // rxvt
    {Tilde, 11, F1},   // older xterms and rxvt
    {Tilde, 12, F2},
    {Tilde, 13, F3},  // also kitty's F3 under its keyboard protocol
    {Tilde, 14, F4},
    {Tilde, 15, F5},
    {Tilde, 17, F6},
    {Tilde, 18, F7},
    {Tilde, 19, F8},
    {Tilde, 20, F9},
    {Tilde, 21, F10},
    {Tilde, 23, F1, kShift, Only::Linux},  // the Linux console: its F11 sends this too
    {Tilde, 24, F2, kShift, Only::Linux},  // and its F12 this
    {Tilde, 23, F11},
    {Tilde, 24, F12},
    {Tilde, 25, F3, kShift},  // 25-34: the Linux console's and rxvt's Shift+F3..F10
    {Tilde, 26, F4, kShift},
    {Tilde, 28, F5, kShift},
    {Tilde, 29, F6, kShift},
    {Tilde, 31, F7, kShift},
    {Tilde, 32, F8, kShift},
    {Tilde, 33, F9, kShift},
    {Tilde, 34, F10, kShift},
    {Tilde, 200, std::nullopt},  // bracketed paste's brackets
    {Tilde, 201, std::nullopt},
    {Kitty, 27, Esc},  // the kitty protocol's keys by code point; characters are their own
    {Kitty, 13, Enter},
    {Kitty, 9, Tab},
    {Kitty, 127, Backspace},
    {Kitty, 32, Space},
    {LinuxF, 'A', F1},  // the Linux console's F1-F5
    {LinuxF, 'B', F2},
    {LinuxF, 'C', F3},
    {LinuxF, 'D', F4},
    {LinuxF, 'E', F5},
};

const SequenceRow* findSequence(Shape shape, int code, TerminalFamily family) {
  const Only own = family == TerminalFamily::Linux ? Only::Linux : Only::Xterm;
  const auto* row = std::find_if(std::begin(kSequences), std::end(kSequences), [&](const auto& r) {
    return r.shape == shape && r.code == code && (r.family == Only::Any || r.family == own);
  });
  return row == std::end(kSequences) ? nullptr : row;
}

KeyString keyOf(const SequenceRow& row, Modifier carried) {
  const Modifier modifier = row.modifier == kNone ? carried : row.modifier;
  if (row.character != 0)
    return characterKeyString(static_cast<std::uint8_t>(row.character), modifier);
  return row.key ? namedKeyString(*row.key, modifier) : KeyString{};
}

KeyString keyOf(Shape shape, int code, Modifier carried, TerminalFamily family) {
  const SequenceRow* row = findSequence(shape, code, family);
  return row ? keyOf(*row, carried) : KeyString{};
}

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4).
Modifier modifierOf(int parameter) {
  const int bits = parameter > 0 ? parameter - 1 : 0;
  return Modifiers{(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0}.strongest();
}

// A CSI's numbers: unsigned decimal digits only, an empty field 0; none where a field holds
// anything else (a sign, a space) or a number past any a terminal sends.
std::optional<std::vector<int>> parameters(std::string_view text) {
  constexpr int kLargest = 0xFFFFF;  // past Unicode's last code point
  std::vector<int> values;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    std::string_view field = text.substr(start, end - start);
    field = field.substr(0, field.find(':'));  // kitty sub-parameters: only the first counts
    int value = 0;
    for (const char digit : field) {
      if (digit < '0' || digit > '9') return std::nullopt;
      value = value * 10 + (digit - '0');
      if (value > kLargest) return std::nullopt;
    }
    values.push_back(value);
    start = end + 1;
  }
  return values;
}

// A code point under the kitty protocol: a named key's, or a character typed with a modifier.
KeyString kittyKey(int code, Modifier modifier, TerminalFamily family) {
  if (const SequenceRow* row = findSequence(Kitty, code, family)) return keyOf(*row, modifier);
  if (code > 32 && code < 127) return characterKeyString(static_cast<std::uint8_t>(code), modifier);
  if (code >= 128 && modifier == kNone) return typedCharacterKeyString(static_cast<char32_t>(code));
  return {};
}

// Whether the bytes after Esc P begin, or may yet begin, a DECRQSS answer: 0$r or 1$r.
bool mayBeginStatusAnswer(std::string_view after) {
  for (std::size_t i = 0; i < std::min<std::size_t>(after.size(), 3); ++i) {
    const char c = after[i];
    if (i == 0 ? (c != '0' && c != '1') : c != "$r"[i - 1]) return false;
  }
  return true;
}

}  // namespace

TerminalFamily familyOfTerm(std::string_view term) {
  return term == "linux" || term.starts_with("linux-") ? TerminalFamily::Linux
                                                       : TerminalFamily::Xterm;
}

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, Millis now) {
  // A byte at a time, so that no more than one sequence is ever pending, however much comes.
  for (const std::uint8_t byte : bytes) {
    pending_.push_back(static_cast<char>(byte));
    last_byte_at_ = now;
    while (!pending_.empty() && decodeFront(false) == Progress::Done) {
    }
    if (answerUnderWay()) {
      extendRepliesWait(now);
    } else if (!answer_came_) {
      // What began was a key's sequence (a cursor key typed at once), not an answer: a lone Esc
      // after it is settled by the escape delay, as where nothing had begun.
      replies_until_.reset();
    }
  }
}

// A sequence has begun past its Esc, or a string is being discarded: an answer may be arriving.
bool KeyDecoder::answerUnderWay() const {
  const bool sequence = pending_.size() > 1 && static_cast<std::uint8_t>(pending_[0]) == kEsc;
  return sequence || discarding_ != Discarding::Nothing;
}

void KeyDecoder::expire(Millis now) {
  if (replies_until_ && now >= *replies_until_) replies_until_.reset();
  // While answers are on their way, what has begun waits for its next byte.
  if (pending_.empty() || replies_until_ || now - last_byte_at_ < escape_delay_ms_) return;
  while (!pending_.empty()) decodeFront(true);
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const {
  if (pending_.empty()) return replies_until_;
  const Millis settles = last_byte_at_ + escape_delay_ms_;
  return replies_until_ ? std::max(*replies_until_, settles) : settles;
}

void KeyDecoder::expectReplies(Millis now) {
  // A terminal that has sent no answer within the silence has gone unanswered: keys' sequences
  // after that wait no longer than the escape delay.
  replies_longest_ = now + kRepliesSilenceMs;
  replies_started_ = now;
  replies_until_.reset();  // until an answer begins
  fence_outstanding_ = true;
  answer_came_ = false;
}

void KeyDecoder::extendRepliesWait(Millis now) {
  if (fence_outstanding_ && now < replies_longest_) {
    replies_until_ = std::min(now + kRepliesSilenceMs, replies_longest_);
  }
}

void KeyDecoder::answerCame(Millis now) {
  if (!fence_outstanding_) return;
  replies_longest_ = std::max(replies_longest_, replies_started_ + kRepliesLongestMs);
  extendRepliesWait(now);  // the next answer may follow
}

void KeyDecoder::emit(const KeyString& key) {
  if (!key.empty() && outputs_.key) outputs_.key(key);
}

void KeyDecoder::reply(const TerminalReply& answer) {
  answer_came_ = true;
  if (std::holds_alternative<DeviceAttributes>(answer)) {
    fence_outstanding_ = false;  // every answer asked for before it has come
    replies_until_.reset();
  } else {
    answerCame(last_byte_at_);
  }
  if (outputs_.reply) outputs_.reply(answer);
}

void KeyDecoder::consume(std::size_t count) {
  pending_.erase(0, count);
}

KeyDecoder::Progress KeyDecoder::dropOverlong(std::size_t count) {
  consume(count);
  discarding_ = Discarding::Sequence;
  return Progress::Done;
}

void KeyDecoder::discardRestOfSequence() {
  std::size_t count = 0;
  while (count < pending_.size()) {
    const auto byte = static_cast<std::uint8_t>(pending_[count]);
    if (byte < 0x20 || byte > 0x7E) {  // not part of a sequence: it was broken off
      discarding_ = Discarding::Nothing;
      break;
    }
    ++count;
    if (byte >= 0x40) {  // its final byte
      discarding_ = Discarding::Nothing;
      break;
    }
  }
  consume(count);
}

// Up to the string terminator, ESC \.
KeyDecoder::Progress KeyDecoder::discardString(bool final_attempt) {
  const std::size_t esc = pending_.find(static_cast<char>(kEsc));
  if (esc == std::string::npos) {
    consume(pending_.size());
    return Progress::Done;
  }
  if (esc + 1 == pending_.size() && !final_attempt) {
    consume(esc);
    return Progress::NeedMore;
  }
  discarding_ = Discarding::Nothing;
  consume(esc + 1 < pending_.size() && pending_[esc + 1] == '\\' ? esc + 2 : esc + 1);
  return Progress::Done;
}

KeyDecoder::Progress KeyDecoder::decodeFront(bool final_attempt) {
  if (discarding_ == Discarding::Sequence) {
    discardRestOfSequence();
    return Progress::Done;
  }
  if (discarding_ == Discarding::String) return discardString(final_attempt);
  const auto byte = static_cast<std::uint8_t>(pending_[0]);
  if (byte == kEsc) return decodeEscape(final_attempt);
  if (byte >= 0x80) return decodeUtf8(final_attempt);
  const SequenceRow* row = findSequence(Byte, byte, family_);
  emit(row ? keyOf(*row, kNone) : KeyString::ascii(byte));
  consume(1);
  return Progress::Done;
}

KeyDecoder::Progress KeyDecoder::decodeEscape(bool final_attempt) {
  if (pending_.size() == 1) {
    if (!final_attempt) return Progress::NeedMore;
    emit(KeyString::ascii(kEsc));
    consume(1);
    return Progress::Done;
  }
  const auto second = static_cast<std::uint8_t>(pending_[1]);
  Progress progress = Progress::Done;
  if (second == '[') {
    progress = decodeCsi();
  } else if (second == 'O') {
    progress = decodeSs3();
  } else if (second == 'P') {
    return decodeStatusString(final_attempt);
  } else if (const SequenceRow* row = findSequence(AltByte, second, family_)) {
    emit(keyOf(*row, kNone));
    consume(2);
  } else if (second > 32 && second < 127) {
    emit(characterKeyString(second, kAlt));
    consume(2);
  } else {
    // Esc Esc, Esc before a control or a non-ASCII character: the Esc stands alone.
    emit(KeyString::ascii(kEsc));
    consume(1);
  }
  if (progress == Progress::NeedMore && final_attempt) {
    // What never completed: "Esc [" and "Esc O" alone were Alt with that key; the rest is dropped.
    if (pending_.size() == 2) emit(characterKeyString(second, kAlt));
    consume(pending_.size());
    return Progress::Done;
  }
  return progress;
}

KeyDecoder::Progress KeyDecoder::decodeCsi() {
  if (pending_.size() >= 3 && pending_[2] == '[') {  // Esc [ [ letter
    if (pending_.size() < 4) return Progress::NeedMore;
    emit(keyOf(LinuxF, pending_[3], kNone, family_));
    consume(4);
    return Progress::Done;
  }
  std::size_t end = 2;
  while (end < pending_.size()) {
    const auto byte = static_cast<std::uint8_t>(pending_[end]);
    if (byte >= 0x40 && byte <= 0x7E) break;  // final byte
    if (byte < 0x20 || byte > 0x3F) {         // not a parameter or intermediate: broken
      consume(end);
      return Progress::Done;
    }
    if (end >= kLongestSequence) return dropOverlong(end);
    ++end;
  }
  if (end == pending_.size()) return Progress::NeedMore;
  const std::string body = pending_.substr(2, end - 2);
  const char final_byte = pending_[end];
  consume(end + 1);
  actOnCsi(body, final_byte);
  return Progress::Done;
}

// The terminal's answers among the control sequences, apart from any key: the private ones (CSI ?
// ...) are answers only; F3 with a modifier is CSI 1 ; m R, so a report in another row, or in the
// probe's columns, is the answer to the program's probe.
std::optional<TerminalReply> KeyDecoder::replyOf(std::string_view body, char final_byte) const {
  if (body.starts_with('?')) {
    if (final_byte == 'u') return KeyboardProtocolFlags{};
    if (final_byte == 'c') return DeviceAttributes{};
    return std::nullopt;
  }
  if (final_byte != 'R') return std::nullopt;
  const std::optional<std::vector<int>> values = parameters(body);
  if (!values || values->size() != 2) return std::nullopt;
  const auto [row, column] = std::pair((*values)[0], (*values)[1]);
  const bool probe_column = column >= probe_first_column_ && column <= probe_last_column_;
  if (row != 1 || probe_column) return CursorReport{row, column};
  return std::nullopt;
}

void KeyDecoder::actOnCsi(std::string_view body, char final_byte) {
  if (const std::optional<TerminalReply> answer = replyOf(body, final_byte)) {
    reply(*answer);
    return;
  }
  if (!body.empty() && (body[0] < '0' || body[0] > '9')) return;  // no key looks so
  const std::optional<std::vector<int>> parsed = parameters(body);
  if (!parsed) return;
  const std::vector<int>& values = *parsed;
  const Modifier modifier = modifierOf(values.size() > 1 ? values[1] : 1);
  if (final_byte == '~') {
    emit(keyOf(Tilde, values[0], modifier, family_));
  } else if (final_byte == 'u') {
    emit(kittyKey(values[0], modifier, family_));
  } else {
    emit(keyOf(CsiLetter, final_byte, modifier, family_));
  }
}

KeyDecoder::Progress KeyDecoder::decodeSs3() {
  std::size_t end = 2;
  while (end < pending_.size() && pending_[end] >= '0' && pending_[end] <= '9') ++end;
  if (end >= kLongestSequence) return dropOverlong(end);
  if (end == pending_.size()) return Progress::NeedMore;
  const int modifier_parameter = end > 2 ? pending_[end - 1] - '0' : 1;
  emit(keyOf(Ss3Letter, pending_[end], modifierOf(modifier_parameter), family_));
  consume(end + 1);
  return Progress::Done;
}

// Esc P is Alt+P unless "0$r" or "1$r" follows: then it begins a DECRQSS answer, a string up to
// ESC \.
KeyDecoder::Progress KeyDecoder::decodeStatusString(bool final_attempt) {
  const std::string_view after = std::string_view(pending_).substr(2);
  if (!mayBeginStatusAnswer(after) || (after.size() < 3 && final_attempt)) {
    emit(characterKeyString('P', kAlt));
    consume(2);  // what follows is keys
    return Progress::Done;
  }
  if (after.size() < 3) return Progress::NeedMore;
  const std::size_t esc = pending_.find(static_cast<char>(kEsc), 2);
  if (esc == std::string::npos || (esc + 1 == pending_.size() && !final_attempt)) {
    if (pending_.size() >= kLongestSequence) {
      consume(pending_.size());
      discarding_ = Discarding::String;
      return Progress::Done;
    }
    if (!final_attempt) return Progress::NeedMore;
    consume(pending_.size());  // never ended
    return Progress::Done;
  }
  if (esc + 1 < pending_.size() && pending_[esc + 1] == '\\') {
    const std::string text = pending_.substr(2, esc - 2);
    consume(esc + 2);
    reply(StatusString{text});
  } else {
    consume(esc);  // broken off by another sequence, which starts anew
  }
  return Progress::Done;
}

KeyDecoder::Progress KeyDecoder::decodeUtf8(bool final_attempt) {
  // The bytes of one character: up to the first ASCII byte, which breaks off a character begun.
  std::size_t run = 0;
  while (run < pending_.size() && static_cast<std::uint8_t>(pending_[run]) >= 0x80) ++run;
  const TypedKeys typed = typedKeysOf(std::string_view(pending_).substr(0, run));
  for (const KeyString& key : typed.keys) emit(key);
  if (typed.length < run && run == pending_.size() && !final_attempt) {
    consume(typed.length);
    return Progress::NeedMore;
  }
  consume(run);  // a character broken off, or never completed, is dropped
  return Progress::Done;
}

}  // namespace chroma80
