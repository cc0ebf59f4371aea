#include "platform/web/browser_keys.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <span>

#include "console/pc_keys.h"
#include "console/utf8.h"

namespace chroma80 {
namespace {

struct NamedBrowserKey {
  std::string_view key;
  NamedKey named;
};

// KeyboardEvent.key names (the UI Events key values), with the older short names some browsers
// still send, and the Back key of TV remotes and phones.
constexpr NamedBrowserKey kNamedKeys[] = {
    {"Escape", NamedKey::Esc},
    {"Esc", NamedKey::Esc},
    {"GoBack", NamedKey::Esc},
    {"BrowserBack", NamedKey::Esc},
    {"Back", NamedKey::Esc},
    {"Enter", NamedKey::Enter},
    {"Tab", NamedKey::Tab},
    {"Backspace", NamedKey::Backspace},
    {"ArrowUp", NamedKey::Up},
    {"Up", NamedKey::Up},
    {"ArrowDown", NamedKey::Down},
    {"Down", NamedKey::Down},
    {"ArrowLeft", NamedKey::Left},
    {"Left", NamedKey::Left},
    {"ArrowRight", NamedKey::Right},
    {"Right", NamedKey::Right},
    {"Home", NamedKey::Home},
    {"End", NamedKey::End},
    {"PageUp", NamedKey::PgUp},
    {"PageDown", NamedKey::PgDn},
    {"Insert", NamedKey::Ins},
    {"Delete", NamedKey::Del},
    {"Del", NamedKey::Del},
    {"F1", NamedKey::F1},
    {"F2", NamedKey::F2},
    {"F3", NamedKey::F3},
    {"F4", NamedKey::F4},
    {"F5", NamedKey::F5},
    {"F6", NamedKey::F6},
    {"F7", NamedKey::F7},
    {"F8", NamedKey::F8},
    {"F9", NamedKey::F9},
    {"F10", NamedKey::F10},
    {"F11", NamedKey::F11},
    {"F12", NamedKey::F12},
};

struct CodeCharacter {
  std::string_view code;
  char character;
};

// What each key gives alone on a US keyboard, by KeyboardEvent.code, for the keys whose
// KeyboardEvent.key says nothing useful with Ctrl or Alt held (Shift applied, or a macOS Option
// character). Letters and digits are worked out from their codes.
constexpr CodeCharacter kCodeCharacters[] = {
    {"Minus", '-'},      {"Equal", '='},     {"BracketLeft", '['}, {"BracketRight", ']'},
    {"Backslash", '\\'}, {"Semicolon", ';'}, {"Quote", '\''},      {"Backquote", '`'},
    {"Comma", ','},      {"Period", '.'},    {"Slash", '/'},       {"Space", ' '},
};

std::optional<char32_t> singleCodePoint(std::string_view text) {
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (bytes.empty()) return std::nullopt;
  const Utf8Result decoded = decodeUtf8(bytes);
  if (decoded.status != Utf8Result::Status::CodePoint || decoded.length != bytes.size()) {
    return std::nullopt;
  }
  return decoded.code_point;
}

std::optional<char> usCharacterOfCode(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return static_cast<char>(std::tolower(code[3]));
  }
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    return code[5];
  }
  for (const auto& row : kCodeCharacters) {
    if (row.code == code) return row.character;
  }
  return std::nullopt;
}

// The character a key gives alone, which decides what it gives with Ctrl or Alt, as the window
// takes it from the key's unshifted symbol: the layout's letter where the key shows one, the
// layout's character where Shift has not changed it, otherwise the key's US character.
std::optional<char> unshiftedCharacter(const BrowserKeyEvent& event) {
  if (const auto typed = singleCodePoint(event.key); typed && *typed < 127 && *typed >= 32) {
    const auto character = static_cast<char>(*typed);
    if (std::isalpha(static_cast<unsigned char>(character))) {
      return static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    if (!event.shift) return character;
  }
  return usCharacterOfCode(event.code);
}

}  // namespace

KeyString keyStringOfBrowserKey(const BrowserKeyEvent& event) {
  if (event.meta) return {};
  const bool ctrl = event.ctrl && !event.alt_graph;
  const bool alt = event.alt && !event.alt_graph;
  const Modifier modifier = Modifiers{event.shift, ctrl, alt}.strongest();
  for (const auto& named : kNamedKeys) {
    if (named.key == event.key) return namedKeyString(named.named, modifier);
  }
  if (ctrl || alt) {
    const std::optional<char> character = unshiftedCharacter(event);
    if (!character) return {};
    return characterKeyString(static_cast<std::uint8_t>(*character), modifier);
  }
  return typedKeysOf(event.key).single();
}

}  // namespace chroma80
