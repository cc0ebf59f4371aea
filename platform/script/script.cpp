/*
 * Parses a script, fed as bytes in pieces of any size, into commands for its runner. Bytes gather
 * into a line; each line end trims it, drops it if blank or a comment, and otherwise appends one
 * command. The caller ends with finish(), which handles a last line without a newline. The first
 * error throws with its line number, and commands of earlier lines stay in the caller's vector.
 */
#include "platform/script/script.h"

#include <charconv>
#include <optional>

#include "platform/files/message_text.h"
#include "platform/keys/key_names.h"

namespace chroma80 {
namespace {

std::optional<std::uint32_t> parseCount(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "12x" stops early and is refused, as is a number beyond 32
  // bits.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Tab and space; a line's CR before its LF never reaches a line.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// One digit per half byte: 0x1B gives 1 and 11, so "0x1B".
std::string hexByte(std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {'0', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
}

// Expects a trimmed line that is not empty, so the verb starts at its first character.
ScriptCommand parseLine(std::uint64_t line_number, std::string_view line) {
  const auto space = line.find_first_of(" \t");
  const std::string_view verb = line.substr(0, space);
  const std::string_view argument =
      space == std::string_view::npos ? std::string_view{} : trim(line.substr(space));
  // Checked before the verb is known, so an unknown word alone on its line is also told that it
  // needs an argument.
  if (argument.empty()) {
    throw ScriptError(line_number, quotedForMessage(verb) + " needs an argument");
  }
  if (verb == "key") {
    const KeyString key = parseKeyName(argument);
    if (key.empty()) throw ScriptError(line_number, "unknown key " + quotedForMessage(argument));
    return PressKey{key};
  }
  if (verb == "ticks" || verb == "clock") {
    const auto count = parseCount(argument);
    // A clock time runs from 0 to one below kTicksPerDay, while a tick count may equal it.
    if (!count || (verb == "clock" && *count >= kTicksPerDay)) {
      throw ScriptError(line_number, "bad tick count " + quotedForMessage(argument));
    }
    if (verb == "clock") return SetClock{*count};
    // Every tick is a poll of the program; more than a day of them is no test but a hang.
    if (*count > kTicksPerDay) {
      throw ScriptError(line_number, "bad tick count " + quotedForMessage(argument) +
                                         ": more than a day (" + std::to_string(kTicksPerDay) +
                                         " ticks)");
    }
    return AdvanceTicks{*count};
  }
  // The rest of the line is the argument, inner spaces included: "dump a b.txt" gives "a b.txt".
  if (verb == "dump") return DumpScreen{std::string(argument)};
  throw ScriptError(line_number, "unknown command " + quotedForMessage(verb));
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

void ScriptParser::feed(std::span<const std::uint8_t> bytes, std::vector<ScriptCommand>& commands) {
  for (const std::uint8_t byte : bytes) {
    // The flag outlives the call, so a CR that ends one piece still pairs with the LF that opens
    // the next.
    if (carriage_return_) {
      carriage_return_ = false;
      if (byte != '\n') throw ScriptError(line_number_, "a carriage return inside the line");
    }
    if (byte == '\n') {
      endLine(commands);
    } else if (byte == '\r') {
      carriage_return_ = true;
    } else if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
      throw ScriptError(line_number_, "control character " + hexByte(byte) + " in the line");
    } else {
      // Bytes past the limit are counted but not kept: memory stays bounded, and endLine() still
      // learns that the line was too long.
      if (line_.size() < kLongestScriptLine) line_ += static_cast<char>(byte);
      ++line_length_;
    }
  }
}

void ScriptParser::finish(std::vector<ScriptCommand>& commands) {
  if (line_length_ > 0) endLine(commands);
}

void ScriptParser::endLine(std::vector<ScriptCommand>& commands) {
  std::string_view text = line_;
  // Only the first line can carry the mark, and it goes before trimming, so a comment or verb
  // right after it is recognised.
  if (line_number_ == 1 && text.starts_with(kByteOrderMark))
    text.remove_prefix(kByteOrderMark.size());
  const std::string_view content = trim(text);
  const bool comment = content.starts_with('#');
  // A comment may be of any length, since its text is never used.
  if (line_length_ > kLongestScriptLine && !comment) {
    throw ScriptError(line_number_, "the line is longer than " +
                                        std::to_string(kLongestScriptLine) +
                                        " bytes: " + quotedForMessage(content));
  }
  if (!content.empty() && !comment) commands.push_back(parseLine(line_number_, content));
  // Reset only after the line parsed: a throw above leaves the line and its number in place.
  line_.clear();
  line_length_ = 0;
  ++line_number_;
}

}  // namespace chroma80
