/*
 * Turns key names into key strings. parseKeyNames cuts its text at blanks and hands each piece to
 * parseKeyName, which tries hex bytes, then a single character, then a modifier prefix, then a
 * bare name. An empty KeyString stands for "no such key" at each level, and the first one ends the
 * list.
 */
#include "platform/keys/key_names.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "console/pc_keys.h"

namespace chroma80 {
namespace {

std::optional<std::uint8_t> parseHexByte(std::string_view text) {
  // One or two digits may follow the 0x, so the value is at most 255 and the cast below loses
  // nothing.
  if (text.size() < 3 || text.size() > 4 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
  // from_chars stops without an error at the first character that is no hex digit, so "0x1G" is
  // caught only by comparing the end.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// "0x1B" or "0x00,0x48": a one-byte key string other than 0, or 0 and a scan code.
KeyString parseHexKey(std::string_view text) {
  const auto comma = text.find(',');
  // Without a comma, find gives npos and substr takes the whole text.
  const auto first = parseHexByte(text.substr(0, comma));
  if (!first) return {};
  if (comma == std::string_view::npos) return *first == 0 ? KeyString{} : KeyString::ascii(*first);
  const auto second = parseHexByte(text.substr(comma + 1));
  if (!second || *first != 0) return {};
  return KeyString::extended(*second);
}

// One character, ASCII or any UTF-8 character that code page 437 has.
std::optional<std::uint8_t> singleCharacter(std::string_view text) {
  if (text.size() == 1) {
    const auto c = static_cast<std::uint8_t>(text[0]);
    if (c > 32 && c < 127) return c;
    return std::nullopt;
  }
  const KeyString key = typedKeysOf(text).single();
  if (key.empty()) return std::nullopt;
  return key[0];
}

KeyString parseModified(std::string_view text, Modifier modifier) {
  if (const auto named = namedKeyFromName(text)) return namedKeyString(*named, modifier);
  if (text.size() == 1 && text[0] > 32 && text[0] < 127) {
    return characterKeyString(static_cast<std::uint8_t>(text[0]), modifier);
  }
  return {};
}

}  // namespace

KeyString parseKeyName(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) return parseHexKey(text);
  if (const auto character = singleCharacter(text)) return KeyString::ascii(*character);
  constexpr std::pair<std::string_view, Modifier> kPrefixes[] = {
      {"Shift+", Modifier::Shift}, {"Ctrl+", Modifier::Ctrl}, {"Alt+", Modifier::Alt}};
  for (const auto& [prefix, modifier] : kPrefixes) {
    // A prefix with nothing after it is not cut off: "Ctrl+" alone is looked up as a bare name.
    if (text.starts_with(prefix) && text.size() > prefix.size()) {
      return parseModified(text.substr(prefix.size()), modifier);
    }
  }
  return parseModified(text, Modifier::None);
}

KeyNames parseKeyNames(std::string_view text) {
  KeyNames names;
  for (std::size_t end = 0;;) {
    const std::size_t start = text.find_first_not_of(" \t", end);
    if (start == std::string_view::npos) break;
    // min turns the npos of a last name with no blank after it into the text's end, where the next
    // search finds nothing and ends the loop.
    end = std::min(text.find_first_of(" \t", start), text.size());
    const std::string_view name = text.substr(start, end - start);
    const KeyString key = parseKeyName(name);
    if (key.empty()) {
      names.unknown = name;
      break;
    }
    names.keys.push_back(key);
  }
  return names;
}

}  // namespace chroma80
