#include "platform/vt/scan_codes.h"

#include <array>
#include <cctype>

namespace chroma80 {

enum class ScanKind : std::uint8_t {
  None,       // no key of its own (a fake shift, PrintScreen, SysRq, a Windows key)
  Character,  // a key that types a character, with its shifted one
  Named,      // Esc, Enter, Tab, Backspace, Space, the function and the grey keys
  Shift,
  Ctrl,
  Alt,
  CapsLock,
  NumLock,
  ScrollLock,
  PadDigit,     // the keypad's digits and point, which are cursor keys without NumLock
  PadOperator,  // keypad * - + / and Enter
};

struct PadCodes {
  KeyString alone, ctrl, alt;
};

struct ScanRow {
  ScanKind kind = ScanKind::None;
  char character = 0;  // Character: unshifted; PadDigit: the digit or point
  char shifted = 0;
  NamedKey named = NamedKey::Esc;  // Named, and PadDigit's cursor key
  bool pad_has_named = true;       // keypad 5 has no cursor key of its own
  PadCodes pad{};
};

namespace {

constexpr ScanRow character(char unshifted, char shifted) {
  return {ScanKind::Character, unshifted, shifted};
}
constexpr ScanRow named(NamedKey key) {
  ScanRow row{ScanKind::Named};
  row.named = key;
  return row;
}
constexpr ScanRow kind(ScanKind k) {
  return {k};
}
constexpr ScanRow padDigit(char digit, NamedKey cursor) {
  ScanRow row{ScanKind::PadDigit, digit};
  row.named = cursor;
  return row;
}
constexpr ScanRow padFive() {
  ScanRow row{ScanKind::PadDigit, '5'};
  row.pad_has_named = false;
  return row;
}
constexpr ScanRow padOperator(KeyString alone, KeyString ctrl, KeyString alt) {
  ScanRow row{ScanKind::PadOperator};
  row.pad = {alone, ctrl, alt};
  return row;
}
constexpr KeyString ascii(int code) {
  return KeyString::ascii(static_cast<std::uint8_t>(code));
}
constexpr KeyString ext(int scan) {
  return KeyString::extended(static_cast<std::uint8_t>(scan));
}

// Keypad 5 without NumLock, and with Ctrl: the enhanced keyboard's BIOS codes (INT 16h, 10h).
constexpr KeyString kPadFiveAlone = ext(0x4C);
constexpr KeyString kPadFiveCtrl = ext(0x8F);

using N = NamedKey;

// The one table of make codes, set 1, without prefix (IBM's enhanced keyboard, US layout). What a
// key gives with Shift, Ctrl and Alt comes from the PC key table (console/pc_keys); the keypad's
// operator keys, which that table does not hold, carry their BIOS codes here (INT 16h, 10h).
constexpr std::array<ScanRow, 0x59> kPlainKeys{{
    kind(ScanKind::None),  // 00
    named(N::Esc),         // 01
    character('1', '!'),
    character('2', '@'),
    character('3', '#'),
    character('4', '$'),
    character('5', '%'),
    character('6', '^'),
    character('7', '&'),
    character('8', '*'),
    character('9', '('),
    character('0', ')'),  // 0B
    character('-', '_'),
    character('=', '+'),
    named(N::Backspace),  // 0E
    named(N::Tab),        // 0F
    character('q', 'Q'),
    character('w', 'W'),
    character('e', 'E'),
    character('r', 'R'),
    character('t', 'T'),
    character('y', 'Y'),
    character('u', 'U'),
    character('i', 'I'),
    character('o', 'O'),
    character('p', 'P'),  // 19
    character('[', '{'),
    character(']', '}'),
    named(N::Enter),       // 1C
    kind(ScanKind::Ctrl),  // 1D left Ctrl
    character('a', 'A'),   // 1E
    character('s', 'S'),
    character('d', 'D'),
    character('f', 'F'),
    character('g', 'G'),
    character('h', 'H'),
    character('j', 'J'),
    character('k', 'K'),
    character('l', 'L'),  // 26
    character(';', ':'),
    character('\'', '"'),
    character('`', '~'),    // 29
    kind(ScanKind::Shift),  // 2A left Shift
    character('\\', '|'),   // 2B
    character('z', 'Z'),
    character('x', 'X'),
    character('c', 'C'),
    character('v', 'V'),
    character('b', 'B'),
    character('n', 'N'),
    character('m', 'M'),  // 32
    character(',', '<'),
    character('.', '>'),
    character('/', '?'),                            // 35
    kind(ScanKind::Shift),                          // 36 right Shift
    padOperator(ascii('*'), ext(0x96), ext(0x37)),  // 37 keypad *
    kind(ScanKind::Alt),                            // 38 left Alt
    named(N::Space),                                // 39
    kind(ScanKind::CapsLock),                       // 3A
    named(N::F1),
    named(N::F2),
    named(N::F3),
    named(N::F4),
    named(N::F5),
    named(N::F6),
    named(N::F7),
    named(N::F8),
    named(N::F9),
    named(N::F10),                                  // 44
    kind(ScanKind::NumLock),                        // 45
    kind(ScanKind::ScrollLock),                     // 46
    padDigit('7', N::Home),                         // 47
    padDigit('8', N::Up),                           // 48
    padDigit('9', N::PgUp),                         // 49
    padOperator(ascii('-'), ext(0x8E), ext(0x4A)),  // 4A keypad -
    padDigit('4', N::Left),                         // 4B
    padFive(),                                      // 4C
    padDigit('6', N::Right),                        // 4D
    padOperator(ascii('+'), ext(0x90), ext(0x4E)),  // 4E keypad +
    padDigit('1', N::End),                          // 4F
    padDigit('2', N::Down),                         // 50
    padDigit('3', N::PgDn),                         // 51
    padDigit('0', N::Ins),                          // 52
    padDigit('.', N::Del),                          // 53
    kind(ScanKind::None),                           // 54 SysRq (Alt+PrintScreen)
    kind(ScanKind::None),                           // 55
    character('\\', '|'),                           // 56 the 102nd key, \ | on a US layout
    named(N::F11),                                  // 57
    named(N::F12),                                  // 58
}};

// After E0: the grey keys, the right-hand Ctrl and Alt, and the keypad's / and Enter. E0 2A and
// E0 36 are the fake shifts the keyboard sends around a grey key; they and the rest give nothing.
constexpr ScanRow extendedRow(std::uint8_t code) {
  switch (code) {
    case 0x1C:
      return padOperator(ascii(13), ascii(10), ext(0xA6));
    case 0x1D:
      return kind(ScanKind::Ctrl);
    case 0x35:
      return padOperator(ascii('/'), ext(0x95), ext(0xA4));
    case 0x38:
      return kind(ScanKind::Alt);
    case 0x47:
      return named(N::Home);
    case 0x48:
      return named(N::Up);
    case 0x49:
      return named(N::PgUp);
    case 0x4B:
      return named(N::Left);
    case 0x4D:
      return named(N::Right);
    case 0x4F:
      return named(N::End);
    case 0x50:
      return named(N::Down);
    case 0x51:
      return named(N::PgDn);
    case 0x52:
      return named(N::Ins);
    case 0x53:
      return named(N::Del);
    default:
      return kind(ScanKind::None);
  }
}

constexpr std::array<ScanRow, 0x80> kExtendedKeys = [] {
  std::array<ScanRow, 0x80> rows{};
  for (std::size_t code = 0; code < rows.size(); ++code) {
    rows[code] = extendedRow(static_cast<std::uint8_t>(code));
  }
  return rows;
}();

const ScanRow& rowOf(std::uint8_t code, bool extended) {
  static constexpr ScanRow kNoKey{};
  if (extended) return kExtendedKeys[code];
  return code < kPlainKeys.size() ? kPlainKeys[code] : kNoKey;
}

constexpr std::uint8_t kPrefixE0 = 0xE0;
constexpr std::uint8_t kPrefixE1 = 0xE1;  // Pause: E1 1D 45 E1 9D C5
constexpr std::uint8_t kBreakBit = 0x80;

std::optional<KeyString> given(const KeyString& key) {
  if (key.empty()) return std::nullopt;
  return key;
}

}  // namespace

Modifiers ScanCodeDecoder::held() const {
  return {left_shift_ || right_shift_, left_ctrl_ || right_ctrl_, left_alt_ || right_alt_};
}

bool ScanCodeDecoder::numeric() const {
  return locks_.num != held().shift;
}

std::optional<KeyString> ScanCodeDecoder::feed(std::uint8_t byte) {
  if (pause_bytes_left_ > 0) {
    --pause_bytes_left_;
    return std::nullopt;
  }
  if (byte == kPrefixE0) {
    prefix_e0_ = true;
    return std::nullopt;
  }
  if (byte == kPrefixE1) {
    pause_bytes_left_ = 2;
    return std::nullopt;
  }
  const bool extended = prefix_e0_;
  prefix_e0_ = false;
  const auto code = static_cast<std::uint8_t>(byte & ~kBreakBit);
  if (byte & kBreakBit) return release(code, extended);
  return press(code, extended);
}

std::optional<KeyString> ScanCodeDecoder::press(std::uint8_t code, bool extended) {
  const ScanRow& row = rowOf(code, extended);
  const Modifier modifier = held().strongest();
  switch (row.kind) {
    case ScanKind::None:
      return std::nullopt;
    case ScanKind::Character: {
      if (modifier == Modifier::Ctrl || modifier == Modifier::Alt) {
        return given(characterKeyString(static_cast<std::uint8_t>(row.character), modifier));
      }
      const bool letter = std::isalpha(static_cast<unsigned char>(row.character)) != 0;
      const bool shifted = held().shift != (letter && locks_.caps);
      return given(characterKeyString(
          static_cast<std::uint8_t>(shifted ? row.shifted : row.character), Modifier::None));
    }
    case ScanKind::Named:
      return given(namedKeyString(row.named, modifier));
    case ScanKind::Shift:
      (code == 0x2A ? left_shift_ : right_shift_) = true;
      return std::nullopt;
    case ScanKind::Ctrl:
      (extended ? right_ctrl_ : left_ctrl_) = true;
      return std::nullopt;
    case ScanKind::Alt:
      if (!held().alt) alt_code_.reset();
      (extended ? right_alt_ : left_alt_) = true;
      return std::nullopt;
    case ScanKind::CapsLock:
      if (!caps_down_) locks_.caps = !locks_.caps;
      caps_down_ = true;
      return std::nullopt;
    case ScanKind::NumLock:
      // Ctrl+NumLock is Pause on the old keyboards; the enhanced one sends E1 for it.
      if (!num_down_) locks_.num = !locks_.num;
      num_down_ = true;
      return std::nullopt;
    case ScanKind::ScrollLock:
      if (!scroll_down_) locks_.scroll = !locks_.scroll;
      scroll_down_ = true;
      return std::nullopt;
    case ScanKind::PadDigit:
      return keypadKey(row);
    case ScanKind::PadOperator:
      return given(modifier == Modifier::Alt    ? row.pad.alt
                   : modifier == Modifier::Ctrl ? row.pad.ctrl
                                                : row.pad.alone);
  }
  return std::nullopt;
}

std::optional<KeyString> ScanCodeDecoder::keypadKey(const ScanRow& row) {
  const Modifier modifier = held().strongest();
  if (modifier == Modifier::Alt) {
    // Alt and keypad digits type a character by its decimal code, given when Alt goes up.
    if (row.character != '.')
      alt_code_ = (alt_code_.value_or(0) * 10 + (row.character - '0')) % 256;
    return std::nullopt;
  }
  if (modifier == Modifier::Ctrl) {
    return row.pad_has_named ? given(namedKeyString(row.named, Modifier::Ctrl)) : kPadFiveCtrl;
  }
  if (numeric()) return KeyString::ascii(static_cast<std::uint8_t>(row.character));
  return row.pad_has_named ? given(namedKeyString(row.named, Modifier::None)) : kPadFiveAlone;
}

std::optional<KeyString> ScanCodeDecoder::release(std::uint8_t code, bool extended) {
  const ScanRow& row = rowOf(code, extended);
  switch (row.kind) {
    case ScanKind::Shift:
      (code == 0x2A ? left_shift_ : right_shift_) = false;
      break;
    case ScanKind::Ctrl:
      (extended ? right_ctrl_ : left_ctrl_) = false;
      break;
    case ScanKind::Alt: {
      (extended ? right_alt_ : left_alt_) = false;
      if (held().alt || !alt_code_) break;
      const int typed = *alt_code_;
      alt_code_.reset();
      if (typed != 0) return KeyString::ascii(static_cast<std::uint8_t>(typed));
      break;
    }
    case ScanKind::CapsLock:
      caps_down_ = false;
      break;
    case ScanKind::NumLock:
      num_down_ = false;
      break;
    case ScanKind::ScrollLock:
      scroll_down_ = false;
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace chroma80
