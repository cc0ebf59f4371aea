#include "platform/terminal/key_decoder.h"

#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "console/pc_keys.h"
#include "console/utf8.h"

namespace chroma80 {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4).
Modifier modifierOf(int parameter) {
  const int bits = parameter > 0 ? parameter - 1 : 0;
  return Modifiers{(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0}.strongest();
}

std::vector<int> parameters(std::string_view text) {
  std::vector<int> values;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    std::string_view field = text.substr(start, end - start);
    field = field.substr(0, field.find(':'));  // kitty sub-parameters: only the first counts
    int value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value);
    values.push_back(value);
    start = end + 1;
  }
  return values;
}

struct TildeKey {
  int number;
  NamedKey key;
  Modifier modifier;
};

// CSI n ~ keys. 1/4 are Home/End in tmux, screen and the Linux console, 7/8 in rxvt; 11-14 are
// F1-F4 in older xterms and rxvt; 25-34 are Shift+F3..F10 on the Linux console and in rxvt.
constexpr std::array<TildeKey, 28> kTildeKeys{{
    {1, NamedKey::Home, Modifier::None}, {2, NamedKey::Ins, Modifier::None},
    {3, NamedKey::Del, Modifier::None},  {4, NamedKey::End, Modifier::None},
    {5, NamedKey::PgUp, Modifier::None}, {6, NamedKey::PgDn, Modifier::None},
    {7, NamedKey::Home, Modifier::None}, {8, NamedKey::End, Modifier::None},
    {11, NamedKey::F1, Modifier::None},  {12, NamedKey::F2, Modifier::None},
    {13, NamedKey::F3, Modifier::None},  {14, NamedKey::F4, Modifier::None},
    {15, NamedKey::F5, Modifier::None},  {17, NamedKey::F6, Modifier::None},
    {18, NamedKey::F7, Modifier::None},  {19, NamedKey::F8, Modifier::None},
    {20, NamedKey::F9, Modifier::None},  {21, NamedKey::F10, Modifier::None},
    {23, NamedKey::F11, Modifier::None}, {24, NamedKey::F12, Modifier::None},
    {25, NamedKey::F3, Modifier::Shift}, {26, NamedKey::F4, Modifier::Shift},
    {28, NamedKey::F5, Modifier::Shift}, {29, NamedKey::F6, Modifier::Shift},
    {31, NamedKey::F7, Modifier::Shift}, {32, NamedKey::F8, Modifier::Shift},
    {33, NamedKey::F9, Modifier::Shift}, {34, NamedKey::F10, Modifier::Shift},
}};

KeyString tildeKey(int number, Modifier modifier, TerminalFamily family) {
  if (number == 200 || number == 201) return {};  // bracketed paste brackets carry no key
  // The Linux console sends Shift+F1 and Shift+F2 as xterm's F11 and F12.
  if (family == TerminalFamily::Linux && (number == 23 || number == 24)) {
    return namedKeyString(number == 23 ? NamedKey::F1 : NamedKey::F2, Modifier::Shift);
  }
  for (const auto& row : kTildeKeys) {
    if (row.number == number) {
      return namedKeyString(row.key, row.modifier == Modifier::None ? modifier : row.modifier);
    }
  }
  return {};
}

std::optional<NamedKey> letterKey(char final_byte) {
  switch (final_byte) {
    case 'A':
      return NamedKey::Up;
    case 'B':
      return NamedKey::Down;
    case 'C':
      return NamedKey::Right;
    case 'D':
      return NamedKey::Left;
    case 'H':
      return NamedKey::Home;
    case 'F':
      return NamedKey::End;
    case 'P':
      return NamedKey::F1;
    case 'Q':
      return NamedKey::F2;
    case 'R':
      return NamedKey::F3;
    case 'S':
      return NamedKey::F4;
    default:
      return std::nullopt;
  }
}

// kitty's CSI code ; modifiers u: the key's Unicode code point.
KeyString kittyKey(int code, Modifier modifier) {
  switch (code) {
    case 27:
      return namedKeyString(NamedKey::Esc, modifier);
    case 13:
      return namedKeyString(NamedKey::Enter, modifier);
    case 9:
      return namedKeyString(NamedKey::Tab, modifier);
    case 127:
      return namedKeyString(NamedKey::Backspace, modifier);
    case 32:
      return namedKeyString(NamedKey::Space, modifier);
    default:
      break;
  }
  if (code > 32 && code < 127) return characterKeyString(static_cast<std::uint8_t>(code), modifier);
  if (code >= 128 && modifier == Modifier::None) {
    return typedCharacterKeyString(static_cast<char32_t>(code));
  }
  return {};
}

KeyString singleByteKey(std::uint8_t byte) {
  if (byte == 127) return namedKeyString(NamedKey::Backspace, Modifier::None);  // as 8 on a PC
  if (byte == 0) return characterKeyString('2', Modifier::Ctrl);  // Ctrl+Space / Ctrl+2
  return KeyString::ascii(byte);
}

}  // namespace

TerminalFamily familyOfTerm(std::string_view term) {
  return term == "linux" || term.starts_with("linux-") ? TerminalFamily::Linux
                                                       : TerminalFamily::Xterm;
}

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, Millis now) {
  // A byte at a time, so that no more than one sequence is ever pending, however much comes.
  for (const std::uint8_t byte : bytes) {
    if (pending_.empty()) pending_since_ = now;
    pending_.push_back(static_cast<char>(byte));
    while (!pending_.empty() && decodeFront(false) == Progress::Done) pending_since_ = now;
  }
}

void KeyDecoder::expire(Millis now) {
  if (replies_until_ && now >= *replies_until_) {
    replies_until_.reset();  // the terminal does not answer: what comes now are keys
    cursor_report_expected_ = false;
  }
  if (pending_.empty() || now - pending_since_ < escape_delay_ms_) return;
  while (!pending_.empty()) decodeFront(true);
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const {
  std::optional<Millis> earliest = replies_until_;
  if (!pending_.empty()) {
    const Millis settle = pending_since_ + escape_delay_ms_;
    if (!earliest || settle < *earliest) earliest = settle;
  }
  return earliest;
}

void KeyDecoder::expectReplies(Millis until) {
  replies_until_ = until;
  cursor_report_expected_ = true;
}

std::optional<int> KeyDecoder::takeCursorColumn() {
  return std::exchange(cursor_column_, std::nullopt);
}

std::optional<std::string> KeyDecoder::takeStatusString() {
  return std::exchange(status_string_, std::nullopt);
}

std::optional<KeyString> KeyDecoder::nextKey() {
  if (keys_.empty()) return std::nullopt;
  const KeyString key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::emit(const KeyString& key) {
  if (!key.empty()) keys_.push_back(key);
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

KeyDecoder::Progress KeyDecoder::decodeFront(bool final_attempt) {
  if (discarding_ == Discarding::Sequence) {
    discardRestOfSequence();
    return Progress::Done;
  }
  if (discarding_ == Discarding::String) {
    // Up to the string terminator, ESC \.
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
  const auto byte = static_cast<std::uint8_t>(pending_[0]);
  if (byte == kEsc) return decodeEscape(final_attempt);
  if (byte >= 0x80) {
    const Progress progress = decodeUtf8();
    if (progress == Progress::NeedMore && final_attempt) consume(pending_.size());
    return progress == Progress::NeedMore && final_attempt ? Progress::Done : progress;
  }
  emit(singleByteKey(byte));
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
  } else if (second == 'P' && expectingReplies()) {
    progress = decodeStatusString();
  } else if (second == '\t') {
    // The Linux console sends Shift+Tab as Esc Tab; elsewhere Esc before a key is Alt.
    emit(namedKeyString(NamedKey::Tab,
                        family_ == TerminalFamily::Linux ? Modifier::Shift : Modifier::Alt));
    consume(2);
  } else if (second == 127 || second == 8) {
    emit(namedKeyString(NamedKey::Backspace, Modifier::Alt));
    consume(2);
  } else if (second == '\r') {
    emit(namedKeyString(NamedKey::Enter, Modifier::Alt));
    consume(2);
  } else if (second > 32 && second < 127) {
    emit(characterKeyString(second, Modifier::Alt));
    consume(2);
  } else {
    // Esc Esc, Esc before a control or a non-ASCII character: the Esc stands alone.
    emit(KeyString::ascii(kEsc));
    consume(1);
  }
  if (progress == Progress::NeedMore && final_attempt) {
    // What never completed: "Esc [" and "Esc O" alone were Alt with that key; the rest is dropped.
    if (pending_.size() == 2) emit(characterKeyString(second, Modifier::Alt));
    consume(pending_.size());
    return Progress::Done;
  }
  return progress;
}

KeyDecoder::Progress KeyDecoder::decodeCsi() {
  // The Linux console's F1-F5: Esc [ [ A ... Esc [ [ E.
  if (pending_.size() >= 3 && pending_[2] == '[') {
    if (pending_.size() < 4) return Progress::NeedMore;
    const char letter = pending_[3];
    if (letter >= 'A' && letter <= 'E') {
      emit(namedKeyString(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + letter - 'A'),
                          Modifier::None));
    }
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
  const char final_byte = pending_[end];
  std::string_view body = std::string_view(pending_).substr(2, end - 2);
  KeyString key;
  if (!body.empty() && body[0] == '?') {
    if (final_byte == 'u') kitty_reported_ = true;  // answer to the kitty protocol query
    if (final_byte == 'c') {                        // answer to DA1, asked last: the fence
      replies_until_.reset();
      cursor_report_expected_ = false;
    }
  } else if (body.empty() || (body[0] >= '0' && body[0] <= '9')) {
    const std::vector<int> values = parameters(body);
    const Modifier modifier = modifierOf(values.size() > 1 ? values[1] : 1);
    if (final_byte == 'R' && cursor_report_expected_ && values.size() == 2) {
      cursor_column_ = values[1];  // the report, not F3
      cursor_report_expected_ = false;
    } else if (final_byte == '~') {
      key = tildeKey(values[0], modifier, family_);
    } else if (final_byte == 'u') {
      key = kittyKey(values[0], modifier);
    } else if (final_byte == 'Z') {
      key = namedKeyString(NamedKey::Tab, Modifier::Shift);
    } else if (const auto named = letterKey(final_byte)) {
      key = namedKeyString(*named, modifier);
    }
  }
  emit(key);
  consume(end + 1);
  return Progress::Done;
}

KeyDecoder::Progress KeyDecoder::decodeSs3() {
  std::size_t end = 2;
  while (end < pending_.size() && pending_[end] >= '0' && pending_[end] <= '9') ++end;
  if (end >= kLongestSequence) return dropOverlong(end);
  if (end == pending_.size()) return Progress::NeedMore;
  const int modifier_parameter = end > 2 ? pending_[end - 1] - '0' : 1;
  const char final_byte = pending_[end];
  if (final_byte == 'M') {
    emit(namedKeyString(NamedKey::Enter, Modifier::None));  // keypad Enter
  } else if (const auto named = letterKey(final_byte)) {
    emit(namedKeyString(*named, modifierOf(modifier_parameter)));
  }
  consume(end + 1);
  return Progress::Done;
}

// ESC P body ESC \ : a DECRQSS answer, "1$r" and the setting, or "0$r" for none.
KeyDecoder::Progress KeyDecoder::decodeStatusString() {
  for (std::size_t at = 2; at < pending_.size(); ++at) {
    if (static_cast<std::uint8_t>(pending_[at]) != kEsc) continue;
    if (at + 1 == pending_.size()) return Progress::NeedMore;
    if (pending_[at + 1] == '\\') {
      status_string_ = pending_.substr(2, at - 2);
      consume(at + 2);
    } else {
      consume(at);  // broken off by another sequence, which starts anew
    }
    return Progress::Done;
  }
  if (pending_.size() >= kLongestSequence) {
    consume(pending_.size());
    discarding_ = Discarding::String;
    return Progress::Done;
  }
  return Progress::NeedMore;
}

KeyDecoder::Progress KeyDecoder::decodeUtf8() {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pending_.data());
  const Utf8Result decoded = chroma80::decodeUtf8({bytes, pending_.size()});
  if (decoded.status == Utf8Result::Status::NeedsMore) return Progress::NeedMore;
  // A broken sequence is dropped; the byte that broke it starts anew.
  if (decoded.status == Utf8Result::Status::CodePoint) {
    if (const KeyString key = typedCharacterKeyString(decoded.code_point); !key.empty()) emit(key);
  }
  consume(decoded.length);
  return Progress::Done;
}

}  // namespace chroma80
