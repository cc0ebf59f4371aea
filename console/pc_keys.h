// The one table of PC keyboard codes: what the BIOS gives for each key alone and with Shift, Ctrl
// or Alt. The scripted run's key names, the terminal's decoder and the window's key events all
// turn their keys into key strings through it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "console/key_string.h"

namespace chroma80 {

enum class NamedKey : std::uint8_t {
  Esc,
  Enter,
  Space,
  Tab,
  Backspace,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

// When several are held, the BIOS lets Alt win over Ctrl and Ctrl over Shift.
enum class Modifier : std::uint8_t { None, Shift, Ctrl, Alt };

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  Modifier strongest() const {
    return alt ? Modifier::Alt : ctrl ? Modifier::Ctrl : shift ? Modifier::Shift : Modifier::None;
  }
};

// The key string of a named key; empty where the PC gives nothing (Ctrl with some keys).
KeyString namedKeyString(NamedKey key, Modifier modifier);

// The key string of a character key (a printable ASCII character as typed, so 'A' is Shift+a)
// with a modifier; empty where the PC gives nothing.
KeyString characterKeyString(std::uint8_t character, Modifier modifier);

// The one rule for a typed character, whatever it was typed on: printable ASCII as it is, any
// other character by its code page 437 code (128-255), as a PC keyboard with that code page
// gives it; empty for a character the PC cannot type.
KeyString typedCharacterKeyString(char32_t code_point);

// The keys a run of UTF-8 text types, one for each character by the rule above: what a terminal,
// a window's text event, a script and a browser's key event all turn their text into.
struct TypedKeys {
  std::vector<KeyString> keys;
  // Bytes read: all of them but a character cut off at the end, which more bytes may complete.
  std::size_t length = 0;
  // Nothing was passed over: no broken bytes, no character the PC cannot type, none cut off.
  bool all_typed = true;

  // The key of text that is one character the PC can type and nothing else; empty otherwise.
  KeyString single() const { return all_typed && keys.size() == 1 ? keys[0] : KeyString{}; }
};
TypedKeys typedKeysOf(std::span<const std::uint8_t> bytes);
TypedKeys typedKeysOf(std::string_view text);

std::optional<NamedKey> namedKeyFromName(std::string_view name);
std::string_view nameOf(NamedKey key);

}  // namespace chroma80
