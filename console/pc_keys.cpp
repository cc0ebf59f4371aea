/*
 * Turns key presses and typed text into key strings, with constant tables and no state kept
 * between calls. A named key is looked up by key and modifier in kNamedKeys, and fromCode unpacks
 * the code found there. A character key goes through separate rules for Ctrl, Alt and Shift. Typed
 * text is decoded from UTF-8 one character at a time, and each character passes through
 * typedCharacterKeyString.
 */
#include "console/pc_keys.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "console/cp437.h"
#include "console/enum_table.h"
#include "console/utf8.h"

namespace chroma80 {
namespace {

// A code in the table: an ASCII code, or kExtended plus a scan code, or kNone.
constexpr std::uint16_t kExtended = 0x100;
constexpr std::uint16_t kNone = 0xFFFF;
// Packs a scan code above the byte range so that one number holds both kinds of key: ext(72) is
// 328, which fromCode turns back into 0 followed by 72.
constexpr std::uint16_t ext(int scan) {
  return static_cast<std::uint16_t>(kExtended + scan);
}

// One key's codes under each modifier. The value of Modifier is the index into codes, so the
// columns must keep that order.
struct NamedKeyRow {
  NamedKey key;
  std::string_view name;
  std::array<std::uint16_t, 4> codes;  // alone, Shift, Ctrl, Alt
};

// IBM PC/AT enhanced keyboard, BIOS INT 16h function 10h codes.
constexpr std::array<NamedKeyRow, 27> kNamedKeys{{
    {NamedKey::Esc, "Esc", {27, 27, 27, ext(1)}},
    {NamedKey::Enter, "Enter", {13, 13, 10, ext(166)}},
    {NamedKey::Space, "Space", {32, 32, 32, 32}},
    {NamedKey::Tab, "Tab", {9, ext(15), ext(148), ext(165)}},
    {NamedKey::Backspace, "Backspace", {8, 8, 127, ext(14)}},
    {NamedKey::Up, "Up", {ext(72), ext(72), ext(141), ext(152)}},
    {NamedKey::Down, "Down", {ext(80), ext(80), ext(145), ext(160)}},
    {NamedKey::Left, "Left", {ext(75), ext(75), ext(115), ext(155)}},
    {NamedKey::Right, "Right", {ext(77), ext(77), ext(116), ext(157)}},
    {NamedKey::Home, "Home", {ext(71), ext(71), ext(119), ext(151)}},
    {NamedKey::End, "End", {ext(79), ext(79), ext(117), ext(159)}},
    {NamedKey::PgUp, "PgUp", {ext(73), ext(73), ext(132), ext(153)}},
    {NamedKey::PgDn, "PgDn", {ext(81), ext(81), ext(118), ext(161)}},
    {NamedKey::Ins, "Ins", {ext(82), ext(82), ext(146), ext(162)}},
    {NamedKey::Del, "Del", {ext(83), ext(83), ext(147), ext(163)}},
    {NamedKey::F1, "F1", {ext(59), ext(84), ext(94), ext(104)}},
    {NamedKey::F2, "F2", {ext(60), ext(85), ext(95), ext(105)}},
    {NamedKey::F3, "F3", {ext(61), ext(86), ext(96), ext(106)}},
    {NamedKey::F4, "F4", {ext(62), ext(87), ext(97), ext(107)}},
    {NamedKey::F5, "F5", {ext(63), ext(88), ext(98), ext(108)}},
    {NamedKey::F6, "F6", {ext(64), ext(89), ext(99), ext(109)}},
    {NamedKey::F7, "F7", {ext(65), ext(90), ext(100), ext(110)}},
    {NamedKey::F8, "F8", {ext(66), ext(91), ext(101), ext(111)}},
    {NamedKey::F9, "F9", {ext(67), ext(92), ext(102), ext(112)}},
    {NamedKey::F10, "F10", {ext(68), ext(93), ext(103), ext(113)}},
    {NamedKey::F11, "F11", {ext(133), ext(135), ext(137), ext(139)}},
    {NamedKey::F12, "F12", {ext(134), ext(136), ext(138), ext(140)}},
}};
static_assert(rowsInEnumOrder(kNamedKeys, &NamedKeyRow::key), "row i of kNamedKeys is key i");
// The order check alone would accept a table that stops short, and rowOf would then read past its
// end. A key added after F12 must be named here instead.
static_assert(kNamedKeys.size() == static_cast<std::size_t>(NamedKey::F12) + 1);
// The codes' columns, by Modifier.
static_assert(static_cast<int>(Modifier::None) == 0 && static_cast<int>(Modifier::Shift) == 1 &&
              static_cast<int>(Modifier::Ctrl) == 2 && static_cast<int>(Modifier::Alt) == 3);

// Scan codes of the keys that Alt turns into extended keys, by the character the key gives alone.
struct AltRow {
  // Letters are stored in lower case because altCharacter lowers its argument before searching.
  // Signs are stored unshifted, so '/' has a row and '?' has none.
  char character;
  std::uint8_t scan_code;
};
constexpr std::array<AltRow, 47> kAltScanCodes{{
    {'q', 16},  {'w', 17},  {'e', 18},  {'r', 19},  {'t', 20},  {'y', 21},  {'u', 22},  {'i', 23},
    {'o', 24},  {'p', 25},  {'a', 30},  {'s', 31},  {'d', 32},  {'f', 33},  {'g', 34},  {'h', 35},
    {'j', 36},  {'k', 37},  {'l', 38},  {'z', 44},  {'x', 45},  {'c', 46},  {'v', 47},  {'b', 48},
    {'n', 49},  {'m', 50},  {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123}, {'5', 124}, {'6', 125},
    {'7', 126}, {'8', 127}, {'9', 128}, {'0', 129}, {'-', 130}, {'=', 131}, {'[', 26},  {']', 27},
    {';', 39},  {'\'', 40}, {'`', 41},  {'\\', 43}, {',', 51},  {'.', 52},  {'/', 53},
}};

KeyString fromCode(std::uint16_t code) {
  // kNone is also above kExtended, so it must be tested first or it would come out as an extended
  // key.
  if (code == kNone) return {};
  if (code >= kExtended) return KeyString::extended(static_cast<std::uint8_t>(code - kExtended));
  return KeyString::ascii(static_cast<std::uint8_t>(code));
}

// Indexes directly, without a search or a bounds check, so the key must be one of the enumerators.
const NamedKeyRow& rowOf(NamedKey key) {
  return kNamedKeys[static_cast<std::size_t>(key)];
}

KeyString ctrlCharacter(std::uint8_t character) {
  // Either case gives the same control code: 'c' and 'C' are both 67 - 64 = 3.
  if (std::isalpha(character)) return KeyString::ascii(std::toupper(character) - '@');
  switch (character) {
    case '[':
      return KeyString::ascii(27);
    case '\\':
      return KeyString::ascii(28);
    case ']':
      return KeyString::ascii(29);
    // The digit and the sign are both listed, so the answer is the same whether or not Shift
    // changed the character.
    case '6':
    case '^':
      return KeyString::ascii(30);
    case '-':
    case '_':
      return KeyString::ascii(31);
    case '2':
    case '@':
      // This one is an extended key, 0 followed by 3, so its size is 2 and last() gives 3.
      return KeyString::extended(3);
    case ' ':
      return KeyString::ascii(32);
    default:
      return {};
  }
}

KeyString altCharacter(std::uint8_t character) {
  const auto lower = static_cast<char>(std::tolower(character));
  const auto* row = std::find_if(kAltScanCodes.begin(), kAltScanCodes.end(),
                                 [lower](const AltRow& r) { return r.character == lower; });
  // Space has no row but still types itself under Alt; other characters without a row give the
  // empty string.
  if (row == kAltScanCodes.end()) return character == ' ' ? KeyString::ascii(32) : KeyString{};
  return KeyString::extended(row->scan_code);
}

}  // namespace

KeyString namedKeyString(NamedKey key, Modifier modifier) {
  // Ctrl with Up reads column 2, ext(141), and so gives 0 followed by 141.
  return fromCode(rowOf(key).codes[static_cast<std::size_t>(modifier)]);
}

KeyString characterKeyString(std::uint8_t character, Modifier modifier) {
  switch (modifier) {
    case Modifier::Ctrl:
      return ctrlCharacter(character);
    case Modifier::Alt:
      return altCharacter(character);
    case Modifier::Shift:
      // Only letters change: 'a' becomes 'A', but '1' stays '1', because the character is expected
      // as already typed.
      return KeyString::ascii(std::isalpha(character) ? std::toupper(character) : character);
    case Modifier::None:
      break;
  }
  return KeyString::ascii(character);
}

KeyString typedCharacterKeyString(char32_t code_point) {
  // Control codes and 127 are left out here, so typed text cannot produce Enter, Esc or Backspace.
  if (code_point >= 32 && code_point < 127)
    return KeyString::ascii(static_cast<std::uint8_t>(code_point));
  // Codes below 128 are refused because they would be taken for other keys, as 13 is Enter. An é
  // passes as 130.
  if (const auto code = cp437FromUnicode(code_point); code && *code >= 128) {
    return KeyString::ascii(*code);
  }
  return {};
}

TypedKeys typedKeysOf(std::span<const std::uint8_t> bytes) {
  TypedKeys typed;
  while (typed.length < bytes.size()) {
    const Utf8Result decoded = decodeUtf8(bytes.subspan(typed.length));
    // A cut-off character ends the loop without being counted, so the caller can keep the bytes
    // from length on and add more. For 'a' followed by the first byte of é, keys holds 'a' and
    // length is 1.
    if (decoded.status == Utf8Result::Status::NeedsMore) {
      typed.all_typed = false;
      break;
    }
    const KeyString key = decoded.status == Utf8Result::Status::CodePoint
                              ? typedCharacterKeyString(decoded.code_point)
                              : KeyString{};
    // Broken bytes and characters the PC cannot type are passed over alike: all_typed is cleared
    // and reading goes on after them.
    if (key.empty()) {
      typed.all_typed = false;
    } else {
      typed.keys.push_back(key);
    }
    // The loop moves on only by this length, so decodeUtf8 must report at least one byte for
    // everything but NeedsMore.
    typed.length += decoded.length;
  }
  return typed;
}

TypedKeys typedKeysOf(std::string_view text) {
  // Views the same bytes as unsigned, without a copy, so that those from 128 up do not turn
  // negative.
  return typedKeysOf({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The match is exact, including case: "PgUp" is found and "pgup" is not.
std::optional<NamedKey> namedKeyFromName(std::string_view name) {
  for (const auto& row : kNamedKeys) {
    if (row.name == name) return row.key;
  }
  return std::nullopt;
}

// The view is of a string literal in the table, so it stays valid for the whole run.
std::string_view nameOf(NamedKey key) {
  return rowOf(key).name;
}

}  // namespace chroma80
