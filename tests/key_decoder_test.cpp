#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chroma80 {
namespace {

using K = KeyString;

std::vector<KeyString> decode(std::string_view bytes,
                              TerminalFamily family = TerminalFamily::Xterm) {
  KeyDecoder decoder(family, 50);
  decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
  decoder.expire(1000);
  std::vector<KeyString> keys;
  while (const auto key = decoder.nextKey()) keys.push_back(*key);
  return keys;
}

struct Case {
  const char* terminal;
  std::string bytes;
  std::vector<KeyString> keys;
  TerminalFamily family = TerminalFamily::Xterm;
};

const Case kCases[] = {
    {"plain", "c", {K::ascii('c')}},
    {"plain", "Z", {K::ascii('Z')}},
    {"plain", "\r", {K::ascii(13)}},
    {"plain", "\t", {K::ascii(9)}},
    {"DEL is Backspace", "\x7f", {K::ascii(8)}},
    {"BS is Backspace", "\x08", {K::ascii(8)}},
    {"Ctrl+C is a key", "\x03", {K::ascii(3)}},
    {"Ctrl+Space", std::string(1, '\0'), {K::extended(3)}},
    {"UTF-8 in code page 437", "\xc3\xa9", {K::ascii(130)}},
    {"UTF-8 box drawing", "\xe2\x94\xbc", {K::ascii(197)}},
    {"UTF-8 without a PC glyph",
     "\xe2\x82\xac"
     "c",
     {K::ascii('c')}},
    {"xterm", "\x1b[A", {K::extended(72)}},
    {"xterm", "\x1b[B", {K::extended(80)}},
    {"xterm cursor-key mode", "\x1bOA", {K::extended(72)}},
    {"xterm", "\x1b[H", {K::extended(71)}},
    {"xterm", "\x1b[F", {K::extended(79)}},
    {"xterm", "\x1bOH", {K::extended(71)}},
    {"xterm", "\x1b[1;5C", {K::extended(116)}},
    {"xterm", "\x1b[1;5D", {K::extended(115)}},
    {"xterm", "\x1b[1;3B", {K::extended(160)}},
    {"xterm", "\x1b[1;5A", {K::extended(141)}},
    {"xterm", "\x1b[1;2A", {K::extended(72)}},
    {"xterm", "\x1b[2~", {K::extended(82)}},
    {"xterm", "\x1b[3~", {K::extended(83)}},
    {"xterm", "\x1b[5~", {K::extended(73)}},
    {"xterm", "\x1b[6;5~", {K::extended(118)}},
    {"xterm", "\x1bOP", {K::extended(59)}},
    {"xterm", "\x1bOS", {K::extended(62)}},
    {"xterm", "\x1b[1;2P", {K::extended(84)}},
    {"xterm", "\x1b[1;3P", {K::extended(104)}},
    {"xterm", "\x1b[15~", {K::extended(63)}},
    {"xterm", "\x1b[19~", {K::extended(66)}},
    {"xterm", "\x1b[20;3~", {K::extended(112)}},
    {"xterm", "\x1b[21;5~", {K::extended(103)}},
    {"xterm", "\x1b[23~", {K::extended(133)}},
    {"xterm", "\x1b[24;2~", {K::extended(136)}},
    {"xterm", "\x1b[Z", {K::extended(15)}},
    {"xterm Alt+letter", "\x1bx", {K::extended(45)}},
    {"xterm Alt+digit",
     "\x1b"
     "1",
     {K::extended(120)}},
    {"xterm Alt+Backspace", "\x1b\x7f", {K::extended(14)}},
    {"xterm Alt+Enter", "\x1b\r", {K::extended(166)}},
    {"xterm Alt+Tab", "\x1b\t", {K::extended(165)}},
    {"tmux Home", "\x1b[1~", {K::extended(71)}},
    {"tmux End", "\x1b[4~", {K::extended(79)}},
    {"rxvt Home", "\x1b[7~", {K::extended(71)}},
    {"old xterm F1", "\x1b[11~", {K::extended(59)}},
    {"kitty Esc", "\x1b[27u", {K::ascii(27)}},
    {"kitty Ctrl+c", "\x1b[99;5u", {K::ascii(3)}},
    {"kitty Alt+x", "\x1b[120;3u", {K::extended(45)}},
    {"kitty Shift+a", "\x1b[97;2u", {K::ascii('A')}},
    {"kitty Enter", "\x1b[13u", {K::ascii(13)}},
    {"Linux console F1", "\x1b[[A", {K::extended(59)}, TerminalFamily::Linux},
    {"Linux console F5", "\x1b[[E", {K::extended(63)}, TerminalFamily::Linux},
    {"Linux console Shift+F1", "\x1b[23~", {K::extended(84)}, TerminalFamily::Linux},
    {"Linux console Shift+F10", "\x1b[34~", {K::extended(93)}, TerminalFamily::Linux},
    {"Linux console Shift+Tab", "\x1b\t", {K::extended(15)}, TerminalFamily::Linux},
    {"lone Esc", "\x1b", {K::ascii(27)}},
    {"Esc Esc", "\x1b\x1b", {K::ascii(27), K::ascii(27)}},
    {"Esc before a sequence", "\x1b\x1b[A", {K::ascii(27), K::extended(72)}},
    {"keys in a row",
     "c\x1b[Bx\x1b[19~",
     {K::ascii('c'), K::extended(80), K::ascii('x'), K::extended(66)}},
    {"unknown CSI dropped whole", "\x1b[99;9;9Xc", {K::ascii('c')}},
    {"unknown tilde dropped", "\x1b[99~d", {K::ascii('d')}},
    {"private replies dropped", "\x1b[?62;22c\x1b[?0ud", {K::ascii('d')}},
    {"broken CSI cut by a control", "\x1b[12\x03", {K::ascii(3)}},
    {"endless CSI dropped", "\x1b[" + std::string(100, '1') + "~c", {K::ascii('c')}},
    {"bracketed paste marks", "\x1b[200~x\x1b[201~", {K::ascii('x')}},
    {"broken UTF-8", "\xc3(", {K::ascii('(')}},
    {"stray continuation", "\x80g", {K::ascii('g')}},
    {"Esc [ alone is Alt+[", "\x1b[", {K::extended(26)}},
};

TEST(KeyDecoder, SequencesOfEachTerminalFamily) {
  for (const auto& c : kCases) {
    EXPECT_EQ(decode(c.bytes, c.family), c.keys)
        << c.terminal << ": " << ::testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, SplitAcrossReadsIsJoined) {
  for (const auto& c : kCases) {
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      KeyDecoder decoder(c.family, 50);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
      decoder.feed(std::span(bytes, split), 0);
      decoder.feed(std::span(bytes + split, c.bytes.size() - split), 10);
      decoder.expire(1000);
      std::vector<KeyString> keys;
      while (const auto key = decoder.nextKey()) keys.push_back(*key);
      EXPECT_EQ(keys, c.keys) << c.terminal << " split at " << split;
    }
  }
}

TEST(KeyDecoder, ALoneEscWaitsForTheDelayOnly) {
  KeyDecoder decoder(TerminalFamily::Xterm, 50);
  const std::uint8_t esc = 0x1B;
  decoder.feed(std::span(&esc, 1), 100);
  EXPECT_EQ(decoder.deadline(), 150);
  decoder.expire(149);
  EXPECT_FALSE(decoder.nextKey());
  decoder.expire(150);
  EXPECT_EQ(decoder.nextKey(), K::ascii(27));
  EXPECT_FALSE(decoder.deadline());
}

TEST(KeyDecoder, APartialSequenceDoesNotBecomeKeysBeforeItsDelay) {
  KeyDecoder decoder(TerminalFamily::Xterm, 50);
  const std::string part = "\x1b[1;5";
  decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()), 0);
  decoder.expire(20);
  EXPECT_FALSE(decoder.nextKey());
  const std::uint8_t rest = 'C';
  decoder.feed(std::span(&rest, 1), 30);
  EXPECT_EQ(decoder.nextKey(), K::extended(116));
}

TEST(KeyDecoder, NoticesTheKittyProtocolReply) {
  KeyDecoder decoder(TerminalFamily::Xterm, 50);
  const std::string reply = "\x1b[?0u";
  decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()), 0);
  EXPECT_TRUE(decoder.kittyProtocolReported());
  EXPECT_FALSE(decoder.nextKey());
}

TEST(TerminalFamilies, FromTerm) {
  EXPECT_EQ(familyOfTerm("linux"), TerminalFamily::Linux);
  EXPECT_EQ(familyOfTerm("xterm-256color"), TerminalFamily::Xterm);
  EXPECT_EQ(familyOfTerm("tmux-256color"), TerminalFamily::Xterm);
  EXPECT_EQ(familyOfTerm(""), TerminalFamily::Xterm);
}

}  // namespace
}  // namespace chroma80
