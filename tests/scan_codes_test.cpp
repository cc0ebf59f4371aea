// The keyboard's scan codes against the PC's key reference: the codes below are transcribed from
// that reference (its set-1 make codes and its tables of key codes), not from the decoder's table.
#include "platform/vt/scan_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chroma80 {
namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Held { None, Shift, Ctrl, Alt };

// Each modifier by both of its keys: left Shift 2A, right Shift 36, left Ctrl 1D, right Ctrl
// E0 1D, left Alt 38, right Alt E0 38.
std::vector<Bytes> makesOf(Held held) {
  switch (held) {
    case Held::Shift:
      return {{0x2A}, {0x36}};
    case Held::Ctrl:
      return {{0x1D}, {0xE0, 0x1D}};
    case Held::Alt:
      return {{0x38}, {0xE0, 0x38}};
    case Held::None:
      break;
  }
  return {{}};
}

Bytes breakOf(Bytes make) {
  if (!make.empty()) make.back() |= 0x80;
  return make;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<KeyString> decode(const Bytes& bytes, LockState locks = {}) {
  ScanCodeDecoder decoder(locks);
  std::vector<KeyString> keys;
  for (std::uint8_t byte : bytes) {
    if (const auto key = decoder.feed(byte)) keys.push_back(*key);
  }
  return keys;
}

std::string shown(const std::vector<KeyString>& keys) {
  std::string text;
  for (const KeyString& key : keys) {
    text += key.size() == 1 ? std::to_string(key[0]) : "0," + std::to_string(key[1]);
    text += ' ';
  }
  return text.empty() ? "nothing" : text;
}

// The key pressed and released with the modifier held: exactly this one key string, with
// either key of the modifier.
void expectKey(const std::string& name, const Bytes& make, Held held, KeyString expected,
               LockState locks = {}) {
  for (const Bytes& modifier : makesOf(held)) {
    const auto keys = decode(joined({modifier, make, breakOf(make), breakOf(modifier)}), locks);
    EXPECT_EQ(shown(keys), shown({expected})) << name << " with "
                                              << (held == Held::None    ? "nothing"
                                                  : held == Held::Shift ? "Shift"
                                                  : held == Held::Ctrl  ? "Ctrl"
                                                                        : "Alt")
                                              << " held (modifier bytes " << modifier.size() << ")";
  }
}

KeyString ascii(int code) {
  return KeyString::ascii(static_cast<std::uint8_t>(code));
}
KeyString ext(int scan) {
  return KeyString::extended(static_cast<std::uint8_t>(scan));
}

struct NoAsciiRow {
  const char* name;
  Bytes make;
  int alone, shift, ctrl, alt;  // scan codes: 0, scan
};

// "Keys without an ASCII code" of the reference, with the make codes of its set-1 table.
const NoAsciiRow kNoAscii[] = {
    {"F1", {0x3B}, 59, 84, 94, 104},          {"F2", {0x3C}, 60, 85, 95, 105},
    {"F3", {0x3D}, 61, 86, 96, 106},          {"F4", {0x3E}, 62, 87, 97, 107},
    {"F5", {0x3F}, 63, 88, 98, 108},          {"F6", {0x40}, 64, 89, 99, 109},
    {"F7", {0x41}, 65, 90, 100, 110},         {"F8", {0x42}, 66, 91, 101, 111},
    {"F9", {0x43}, 67, 92, 102, 112},         {"F10", {0x44}, 68, 93, 103, 113},
    {"F11", {0x57}, 133, 135, 137, 139},      {"F12", {0x58}, 134, 136, 138, 140},
    {"Up", {0xE0, 0x48}, 72, 72, 141, 152},   {"Down", {0xE0, 0x50}, 80, 80, 145, 160},
    {"Left", {0xE0, 0x4B}, 75, 75, 115, 155}, {"Right", {0xE0, 0x4D}, 77, 77, 116, 157},
    {"Home", {0xE0, 0x47}, 71, 71, 119, 151}, {"End", {0xE0, 0x4F}, 79, 79, 117, 159},
    {"PgUp", {0xE0, 0x49}, 73, 73, 132, 153}, {"PgDn", {0xE0, 0x51}, 81, 81, 118, 161},
    {"Ins", {0xE0, 0x52}, 82, 82, 146, 162},  {"Del", {0xE0, 0x53}, 83, 83, 147, 163},
};

TEST(ScanCodes, KeysWithoutAsciiCodeGiveTheirScanCodes) {
  for (const NoAsciiRow& row : kNoAscii) {
    expectKey(row.name, row.make, Held::None, ext(row.alone));
    expectKey(row.name, row.make, Held::Shift, ext(row.shift));
    expectKey(row.name, row.make, Held::Ctrl, ext(row.ctrl));
    expectKey(row.name, row.make, Held::Alt, ext(row.alt));
  }
}

struct MixedRow {
  const char* name;
  Bytes make;
  KeyString alone, shift, ctrl, alt;
};

TEST(ScanCodes, TabEscBackspaceEnterAndSpace) {
  const MixedRow rows[] = {
      {"Tab", {0x0F}, ascii(9), ext(15), ext(148), ext(165)},
      {"Esc", {0x01}, ascii(27), ascii(27), ascii(27), ext(1)},
      {"Backspace", {0x0E}, ascii(8), ascii(8), ascii(127), ext(14)},
      {"Enter", {0x1C}, ascii(13), ascii(13), ascii(10), ext(166)},
      {"Space", {0x39}, ascii(32), ascii(32), ascii(32), ascii(32)},
  };
  for (const MixedRow& row : rows) {
    expectKey(row.name, row.make, Held::None, row.alone);
    expectKey(row.name, row.make, Held::Shift, row.shift);
    expectKey(row.name, row.make, Held::Ctrl, row.ctrl);
    expectKey(row.name, row.make, Held::Alt, row.alt);
  }
}

// The letter keys by row: make codes 10-19, 1E-26, 2C-32 (the reference's set-1 table).
struct LetterRow {
  const char* letters;
  std::uint8_t first_make;
};
const LetterRow kLetterRows[] = {{"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};

TEST(ScanCodes, LettersWithShiftCtrlAltAndCapsLock) {
  for (const LetterRow& row : kLetterRows) {
    for (std::size_t i = 0; row.letters[i] != 0; ++i) {
      const char letter = row.letters[i];
      const auto make = static_cast<std::uint8_t>(row.first_make + i);
      const std::string name(1, letter);
      expectKey(name, {make}, Held::None, ascii(letter));
      expectKey(name, {make}, Held::Shift, ascii(letter - 'a' + 'A'));
      expectKey(name, {make}, Held::Ctrl, ascii(letter - 'a' + 1));
      // Alt gives the scan code of the key's position, which is its make code.
      expectKey(name, {make}, Held::Alt, ext(make));
      // CapsLock turns the letters round, Shift back.
      expectKey(name + " CapsLock", {make}, Held::None, ascii(letter - 'a' + 'A'), {false, true});
      expectKey(name + " CapsLock", {make}, Held::Shift, ascii(letter), {false, true});
    }
  }
}

struct CharacterRow {
  Bytes make;
  char alone, shifted;
  KeyString ctrl;  // empty: Ctrl gives nothing
  KeyString alt;
};

TEST(ScanCodes, DigitsAndPunctuation) {
  // Alt with 1 ... 0, - = gives 120 ... 131; with [ ] ; ' ` \ 26, 27, 39, 40, 41, 43; Ctrl with
  // [ ] \ - gives 27, 29, 28, 31, Ctrl+2 0 and 3, Ctrl+6 30.
  const CharacterRow rows[] = {
      {{0x02}, '1', '!', {}, ext(120)},        {{0x03}, '2', '@', ext(3), ext(121)},
      {{0x04}, '3', '#', {}, ext(122)},        {{0x05}, '4', '$', {}, ext(123)},
      {{0x06}, '5', '%', {}, ext(124)},        {{0x07}, '6', '^', ascii(30), ext(125)},
      {{0x08}, '7', '&', {}, ext(126)},        {{0x09}, '8', '*', {}, ext(127)},
      {{0x0A}, '9', '(', {}, ext(128)},        {{0x0B}, '0', ')', {}, ext(129)},
      {{0x0C}, '-', '_', ascii(31), ext(130)}, {{0x0D}, '=', '+', {}, ext(131)},
      {{0x1A}, '[', '{', ascii(27), ext(26)},  {{0x1B}, ']', '}', ascii(29), ext(27)},
      {{0x27}, ';', ':', {}, ext(39)},         {{0x28}, '\'', '"', {}, ext(40)},
      {{0x29}, '`', '~', {}, ext(41)},         {{0x2B}, '\\', '|', ascii(28), ext(43)},
      {{0x33}, ',', '<', {}, ext(51)},         {{0x34}, '.', '>', {}, ext(52)},
      {{0x35}, '/', '?', {}, ext(53)},
  };
  for (const CharacterRow& row : rows) {
    const std::string name(1, row.alone);
    expectKey(name, row.make, Held::None, ascii(row.alone));
    expectKey(name, row.make, Held::Shift, ascii(row.shifted));
    // CapsLock leaves everything but the letters alone.
    expectKey(name + " CapsLock", row.make, Held::None, ascii(row.alone), {false, true});
    expectKey(name, row.make, Held::Alt, row.alt);
    if (row.ctrl.empty()) {
      const auto keys = decode(joined({{0x1D}, row.make, breakOf(row.make), {0x9D}}));
      EXPECT_TRUE(keys.empty()) << "Ctrl+" << name << " gave " << shown(keys);
    } else {
      expectKey(name, row.make, Held::Ctrl, row.ctrl);
    }
  }
}

// The keypad's own keys: digits with NumLock on (or Shift with it off), the cursor codes
// otherwise; the grey keys give the cursor codes whatever NumLock says.
TEST(ScanCodes, KeypadFollowsNumLockAndShift) {
  struct PadRow {
    std::uint8_t make;
    char digit;
    int cursor;  // the scan code of the cursor key it is without NumLock
    int ctrl;
  };
  const PadRow rows[] = {{0x47, '7', 71, 119}, {0x48, '8', 72, 141}, {0x49, '9', 73, 132},
                         {0x4B, '4', 75, 115}, {0x4D, '6', 77, 116}, {0x4F, '1', 79, 117},
                         {0x50, '2', 80, 145}, {0x51, '3', 81, 118}, {0x52, '0', 82, 146},
                         {0x53, '.', 83, 147}};
  const LockState num_on{true, false, false};
  const LockState num_off{};
  for (const PadRow& row : rows) {
    const std::string name = std::string("keypad ") + row.digit;
    expectKey(name + " NumLock", {row.make}, Held::None, ascii(row.digit), num_on);
    expectKey(name + " NumLock", {row.make}, Held::Shift, ext(row.cursor), num_on);
    expectKey(name, {row.make}, Held::None, ext(row.cursor), num_off);
    expectKey(name, {row.make}, Held::Shift, ascii(row.digit), num_off);
    expectKey(name + " NumLock", {row.make}, Held::Ctrl, ext(row.ctrl), num_on);
  }
  for (const NoAsciiRow& row : kNoAscii) {
    if (row.make.size() == 2) expectKey(row.name, row.make, Held::None, ext(row.alone), num_on);
  }
  // Keypad Enter is Enter, keypad / * - + their characters.
  expectKey("keypad Enter", {0xE0, 0x1C}, Held::None, ascii(13));
  expectKey("keypad Enter", {0xE0, 0x1C}, Held::Ctrl, ascii(10));
  expectKey("keypad /", {0xE0, 0x35}, Held::None, ascii('/'));
  expectKey("keypad *", {0x37}, Held::None, ascii('*'));
  expectKey("keypad -", {0x4A}, Held::None, ascii('-'));
  expectKey("keypad +", {0x4E}, Held::Shift, ascii('+'));
}

TEST(ScanCodes, LockKeysToggleOnTheirPressOnly) {
  // A held lock key repeats its make code: only the first press toggles. Pause sends E1 1D 45
  // E1 9D C5, whose 45 and C5 are not NumLock.
  const struct {
    const char* what;
    Bytes bytes;
    LockState locks;
  } cases[] = {
      {"CapsLock pressed", {0x3A, 0xBA}, {false, true, false}},
      {"CapsLock held, one repeat", {0x3A, 0x3A, 0xBA}, {false, true, false}},
      {"CapsLock held, two repeats", {0x3A, 0x3A, 0x3A, 0xBA}, {false, true, false}},
      {"CapsLock twice", {0x3A, 0xBA, 0x3A, 0xBA}, {}},
      {"NumLock held, one repeat", {0x45, 0x45, 0xC5}, {true, false, false}},
      {"NumLock twice", {0x45, 0xC5, 0x45, 0xC5}, {}},
      {"ScrollLock held, one repeat", {0x46, 0x46, 0xC6}, {false, false, true}},
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
  };
  for (const auto& c : cases) {
    ScanCodeDecoder decoder;
    for (std::uint8_t byte : c.bytes) decoder.feed(byte);
    EXPECT_EQ(decoder.locks(), c.locks) << c.what;
  }
  // And the letters follow CapsLock as toggled.
  EXPECT_EQ(shown(decode({0x3A, 0x3A, 0xBA, 0x1E, 0x9E})), shown({ascii('A')}));
  EXPECT_EQ(shown(decode({0x3A, 0xBA, 0x3A, 0xBA, 0x1E, 0x9E})), shown({ascii('a')}));
}

TEST(ScanCodes, WhatGivesNoKey) {
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"releases alone", {0x9E, 0x81, 0xE0, 0xC8}},
      {"modifiers alone", {0x2A, 0xAA, 0x1D, 0x9D, 0x38, 0xB8, 0xE0, 0x38, 0xE0, 0xB8}},
      {"PrintScreen", {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}},
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
      {"Windows keys", {0xE0, 0x5B, 0xE0, 0xDB, 0xE0, 0x5D, 0xE0, 0xDD}},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(decode(c.bytes)), "nothing") << c.what;
}

TEST(ScanCodes, SequencesThatKeepTheirMeaning) {
  const struct {
    const char* what;
    Bytes bytes;
    std::vector<KeyString> keys;
  } cases[] = {
      // A keyboard sends fake shifts around a grey key while NumLock is on; they are not Shift.
      {"Up with fake shifts",
       {0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xAA, 0x1E},
       {ext(72), ascii('a')}},
      {"Pause between keys",
       {0x1E, 0x9E, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x30},
       {ascii('a'), ascii('b')}},
      // A held key repeats its make code: each one a key, as the PC types it again.
      {"a held", {0x1E, 0x1E, 0x1E, 0x9E}, {ascii('a'), ascii('a'), ascii('a')}},
      // Shift released before the key: the key's release changes nothing.
      {"Shift up first", {0x2A, 0x1E, 0xAA, 0x9E, 0x1E}, {ascii('A'), ascii('a')}},
      // Both Shifts held, one released: still shifted.
      {"two Shifts", {0x2A, 0x36, 0xAA, 0x1E}, {ascii('A')}},
      // Alt wins over Ctrl, Ctrl over Shift.
      {"Ctrl+Alt+F1", {0x1D, 0x38, 0x3B}, {ext(104)}},
      {"Ctrl+Shift+Right", {0x1D, 0x2A, 0xE0, 0x4D}, {ext(116)}},
      // Alt and keypad digits: the character of that decimal code when Alt goes up.
      {"Alt 6 5", {0x38, 0x4D, 0xCD, 0x4C, 0xCC, 0xB8}, {ascii(65)}},
      {"Alt 2 5 5 then a", {0x38, 0x50, 0x4C, 0x4C, 0xB8, 0x1E}, {ascii(255), ascii('a')}},
      // The code is given when the last Alt goes up: a key between the two releases is Alt's.
      {"both Alts, 6 5",
       {0x38, 0xE0, 0x38, 0x4D, 0xCD, 0x4C, 0xCC, 0xE0, 0xB8, 0x1E, 0x9E, 0xB8},
       {ext(30), ascii(65)}},
      // Code 0 (and 256, which is 0) types nothing, nor does the keypad's point.
      {"Alt 0", {0x38, 0x52, 0xD2, 0xB8, 0x1E}, {ascii('a')}},
      {"Alt 2 5 6", {0x38, 0x50, 0x4C, 0x4D, 0xB8, 0x1E}, {ascii('a')}},
      {"Alt keypad point", {0x38, 0x53, 0xD3, 0xB8, 0x1E}, {ascii('a')}},
      {"Alt 6 point 5", {0x38, 0x4D, 0x53, 0x4C, 0xB8}, {ascii(65)}},
      // Pause leaves NumLock as it was: the keypad's 8 is still Up.
      {"Pause then keypad 8", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x48}, {ext(72)}},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(decode(c.bytes)), shown(c.keys)) << c.what;
}

}  // namespace
}  // namespace chroma80
