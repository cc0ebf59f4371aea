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

// The PC's codes as the keyboard reference gives them, written out here, not taken from the code:
// the scan code of each key alone, with Shift, with Ctrl and with Alt (key string 0, scan).
struct PcCodes {
  int alone, shift, ctrl, alt;
};

// How an xterm-family terminal sends a key, from the terminal reference: a CSI letter (modified:
// CSI 1 ; m letter), a tilde code (CSI n ~, modified CSI n ; m ~), or SS3 letter unmodified.
struct TerminalKey {
  const char* name;
  std::string plain;     // the unmodified sequence
  std::string modified;  // with %d for the modifier number
  PcCodes codes;
};

const TerminalKey kTerminalKeys[] = {
    {"Up", "\x1b[A", "\x1b[1;%dA", {72, 72, 141, 152}},
    {"Down", "\x1b[B", "\x1b[1;%dB", {80, 80, 145, 160}},
    {"Right", "\x1b[C", "\x1b[1;%dC", {77, 77, 116, 157}},
    {"Left", "\x1b[D", "\x1b[1;%dD", {75, 75, 115, 155}},
    {"Up in cursor-key mode", "\x1bOA", "\x1b[1;%dA", {72, 72, 141, 152}},
    {"Down in cursor-key mode", "\x1bOB", "\x1b[1;%dB", {80, 80, 145, 160}},
    {"Right in cursor-key mode", "\x1bOC", "\x1b[1;%dC", {77, 77, 116, 157}},
    {"Left in cursor-key mode", "\x1bOD", "\x1b[1;%dD", {75, 75, 115, 155}},
    {"Home", "\x1b[H", "\x1b[1;%dH", {71, 71, 119, 151}},
    {"End", "\x1b[F", "\x1b[1;%dF", {79, 79, 117, 159}},
    {"Home in cursor-key mode", "\x1bOH", "\x1b[1;%dH", {71, 71, 119, 151}},
    {"End in cursor-key mode", "\x1bOF", "\x1b[1;%dF", {79, 79, 117, 159}},
    {"tmux Home", "\x1b[1~", "\x1b[1;%d~", {71, 71, 119, 151}},
    {"tmux End", "\x1b[4~", "\x1b[4;%d~", {79, 79, 117, 159}},
    {"Ins", "\x1b[2~", "\x1b[2;%d~", {82, 82, 146, 162}},
    {"Del", "\x1b[3~", "\x1b[3;%d~", {83, 83, 147, 163}},
    {"PgUp", "\x1b[5~", "\x1b[5;%d~", {73, 73, 132, 153}},
    {"PgDn", "\x1b[6~", "\x1b[6;%d~", {81, 81, 118, 161}},
    {"F1", "\x1bOP", "\x1b[1;%dP", {59, 84, 94, 104}},
    {"F2", "\x1bOQ", "\x1b[1;%dQ", {60, 85, 95, 105}},
    {"F3", "\x1bOR", "\x1b[1;%dR", {61, 86, 96, 106}},
    {"F4", "\x1bOS", "\x1b[1;%dS", {62, 87, 97, 107}},
    {"old F1", "\x1b[11~", "\x1b[11;%d~", {59, 84, 94, 104}},
    {"old F2", "\x1b[12~", "\x1b[12;%d~", {60, 85, 95, 105}},
    {"old F3", "\x1b[13~", "\x1b[13;%d~", {61, 86, 96, 106}},
    {"old F4", "\x1b[14~", "\x1b[14;%d~", {62, 87, 97, 107}},
    {"F5", "\x1b[15~", "\x1b[15;%d~", {63, 88, 98, 108}},
    {"F6", "\x1b[17~", "\x1b[17;%d~", {64, 89, 99, 109}},
    {"F7", "\x1b[18~", "\x1b[18;%d~", {65, 90, 100, 110}},
    {"F8", "\x1b[19~", "\x1b[19;%d~", {66, 91, 101, 111}},
    {"F9", "\x1b[20~", "\x1b[20;%d~", {67, 92, 102, 112}},
    {"F10", "\x1b[21~", "\x1b[21;%d~", {68, 93, 103, 113}},
    {"F11", "\x1b[23~", "\x1b[23;%d~", {133, 135, 137, 139}},
    {"F12", "\x1b[24~", "\x1b[24;%d~", {134, 136, 138, 140}},
};

std::string withModifier(const std::string& pattern, int modifier) {
  const std::size_t at = pattern.find("%d");
  return pattern.substr(0, at) + std::to_string(modifier) + pattern.substr(at + 2);
}

TEST(KeyDecoder, EveryKeyOfTheTerminalTablesWithEachModifierGivesThePcCode) {
  for (const TerminalKey& key : kTerminalKeys) {
    EXPECT_EQ(decode(key.plain), std::vector{K::extended(key.codes.alone)}) << key.name;
    // Modifier numbers: 1 + Shift 1, Alt 2, Ctrl 4.
    const struct {
      const char* name;
      int number, code;
    } modifiers[] = {{"none", 1, key.codes.alone},
                     {"Shift", 2, key.codes.shift},
                     {"Alt", 3, key.codes.alt},
                     {"Ctrl", 5, key.codes.ctrl}};
    for (const auto& modifier : modifiers) {
      const std::string bytes = withModifier(key.modified, modifier.number);
      EXPECT_EQ(decode(bytes), std::vector{K::extended(static_cast<std::uint8_t>(modifier.code))})
          << modifier.name << "+" << key.name << ": " << ::testing::PrintToString(bytes);
    }
  }
}

TEST(KeyDecoder, LinuxConsoleKeysGiveThePcCodes) {
  const struct {
    const char* name;
    std::string bytes;
    int code;
  } keys[] = {
      {"F1", "\x1b[[A", 59},        {"F2", "\x1b[[B", 60},         {"F3", "\x1b[[C", 61},
      {"F4", "\x1b[[D", 62},        {"F5", "\x1b[[E", 63},         {"F6", "\x1b[17~", 64},
      {"F10", "\x1b[21~", 68},      {"Shift+F1", "\x1b[23~", 84},  {"Shift+F2", "\x1b[24~", 85},
      {"Shift+F3", "\x1b[25~", 86}, {"Shift+F4", "\x1b[26~", 87},  {"Shift+F5", "\x1b[28~", 88},
      {"Shift+F6", "\x1b[29~", 89}, {"Shift+F7", "\x1b[31~", 90},  {"Shift+F8", "\x1b[32~", 91},
      {"Shift+F9", "\x1b[33~", 92}, {"Shift+F10", "\x1b[34~", 93}, {"Home", "\x1b[1~", 71},
      {"End", "\x1b[4~", 79},       {"Up", "\x1b[A", 72},          {"Shift+Tab", "\x1b\t", 15},
  };
  for (const auto& key : keys) {
    EXPECT_EQ(decode(key.bytes, TerminalFamily::Linux),
              std::vector{K::extended(static_cast<std::uint8_t>(key.code))})
        << key.name;
  }
  // The console's F11 and F12 send what its Shift+F1 and Shift+F2 send; they are taken as those.
  // Elsewhere the same bytes are F11 and F12.
  EXPECT_EQ(decode("\x1b[23~"), std::vector{K::extended(133)});
  EXPECT_EQ(decode("\x1b[24~"), std::vector{K::extended(134)});
}

TEST(KeyDecoder, AltWithEveryLetterDigitAndPunctuationKeyGivesItsScanCode) {
  // The keyboard reference's positions: Q-P 16-25, A-L 30-38, Z-M 44-50, 1-0 120-129.
  const struct {
    const char* keys;
    int first_scan;
  } rows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"1234567890", 120}};
  for (const auto& row : rows) {
    for (int i = 0; row.keys[i] != '\0'; ++i) {
      const std::string bytes = std::string("\x1b") + row.keys[i];
      EXPECT_EQ(decode(bytes),
                std::vector{K::extended(static_cast<std::uint8_t>(row.first_scan + i))})
          << "Alt+" << row.keys[i];
    }
  }
  const struct {
    char key;
    int scan;
  } others[] = {{'-', 130}, {'=', 131}, {'[', 26}, {']', 27},
                {';', 39},  {'\'', 40}, {'`', 41}, {'\\', 43}};
  for (const auto& other : others) {
    // Esc [ alone is Alt+[ only once nothing follows: here a sequence could still come.
    EXPECT_EQ(decode(std::string("\x1b") + other.key),
              std::vector{K::extended(static_cast<std::uint8_t>(other.scan))})
        << "Alt+" << other.key;
  }
}

// A lone Esc is told from the start of a sequence by the delay alone.
TEST(KeyDecoder, ALoneEscIsAKeyExactlyWhenTheDelayHasPassed) {
  for (KeyDecoder::Millis delay : {0, 1, 25, 50, 300, 1000}) {
    KeyDecoder decoder(TerminalFamily::Xterm, delay);
    const std::uint8_t esc = 0x1B;
    decoder.feed(std::span(&esc, 1), 1000);
    EXPECT_EQ(decoder.deadline(), 1000 + delay) << delay;
    if (delay > 0) {
      decoder.expire(1000 + delay - 1);
      EXPECT_FALSE(decoder.nextKey()) << "a key before the delay " << delay << " passed";
    }
    decoder.expire(1000 + delay);
    EXPECT_EQ(decoder.nextKey(), K::ascii(27)) << delay;
    EXPECT_FALSE(decoder.deadline()) << delay;
  }
}

TEST(KeyDecoder, ASequenceArrivingInPiecesWithinTheDelayStaysOneKey) {
  const std::string ctrl_right = "\x1b[1;5C";
  for (KeyDecoder::Millis delay : {1, 25, 50, 300}) {
    KeyDecoder decoder(TerminalFamily::Xterm, delay);
    for (std::size_t i = 0; i < ctrl_right.size(); ++i) {
      // The last piece comes just before the delay ends; the loop settles at every piece.
      const KeyDecoder::Millis at =
          1000 + static_cast<KeyDecoder::Millis>(i) * (delay - 1) /
                     static_cast<KeyDecoder::Millis>(ctrl_right.size() - 1);
      decoder.expire(at);
      decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(&ctrl_right[i]), 1), at);
    }
    decoder.expire(1000 + 10 * delay);
    EXPECT_EQ(decoder.nextKey(), K::extended(116)) << delay;
    EXPECT_FALSE(decoder.nextKey()) << delay;
  }
}

TEST(KeyDecoder, KeepsAtMostOneSequencePendingHoweverLongItRuns) {
  const struct {
    const char* name;
    std::string start;
    char filler;
    std::string end;
  } endless[] = {{"SS3 digits", "\x1bO", '5', "A"},
                 {"CSI parameters", "\x1b[", '1', "~"},
                 {"CSI intermediates", "\x1b[1", ' ', "q"}};
  for (const auto& sequence : endless) {
    KeyDecoder decoder(TerminalFamily::Xterm, 50);
    const auto feed = [&decoder](const std::string& bytes) {
      decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    };
    feed(sequence.start);
    std::size_t most = 0;
    for (int i = 0; i < 100000; ++i) {
      feed(std::string(1, sequence.filler));
      most = std::max(most, decoder.pendingBytes());
    }
    EXPECT_LE(most, KeyDecoder::kLongestSequence) << sequence.name;
    feed(sequence.end + "c");
    decoder.expire(1000);
    EXPECT_EQ(decoder.nextKey(), K::ascii('c')) << sequence.name << ": dropped whole";
    EXPECT_FALSE(decoder.nextKey()) << sequence.name;
  }
}

class Replies : public ::testing::Test {
 protected:
  void feed(std::string_view bytes, KeyDecoder::Millis now = 0) {
    decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), now);
  }
  std::vector<KeyString> keys() {
    decoder.expire(now_settled);
    std::vector<KeyString> taken;
    while (const auto key = decoder.nextKey()) taken.push_back(*key);
    return taken;
  }
  KeyDecoder decoder{TerminalFamily::Xterm, 50};
  KeyDecoder::Millis now_settled = 100;
};

TEST_F(Replies, OneCursorReportIsTakenAsTheAnswerAndTheNextAsShiftF3) {
  decoder.expectReplies(1000);
  feed("\x1b[1;9R");
  EXPECT_EQ(decoder.takeCursorColumn(), 9);
  EXPECT_FALSE(decoder.takeCursorColumn()) << "taken once";
  feed("\x1b[1;2R");
  EXPECT_EQ(keys(), std::vector{K::extended(86)}) << "Shift+F3 once the report is in";
}

TEST_F(Replies, TheStatusStringIsTakenWholeAndKeysBetweenTheAnswersStayKeys) {
  decoder.expectReplies(1000);
  const std::string answers = "\x1b[1;17Rx\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?0u\x1b[?62;22c";
  for (std::size_t split = 0; split <= answers.size(); ++split) {
    KeyDecoder fresh(TerminalFamily::Xterm, 50);
    fresh.expectReplies(1000);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(answers.data());
    fresh.feed(std::span(bytes, split), 0);
    fresh.feed(std::span(bytes + split, answers.size() - split), 10);
    EXPECT_EQ(fresh.takeCursorColumn(), 17) << "split at " << split;
    EXPECT_EQ(fresh.takeStatusString(), "1$r0;48:2::1:2:3m") << "split at " << split;
    EXPECT_TRUE(fresh.kittyProtocolReported()) << "split at " << split;
    EXPECT_FALSE(fresh.expectingReplies()) << "the DA1 answer is the fence";
    EXPECT_EQ(fresh.nextKey(), K::ascii('x')) << "split at " << split;
    EXPECT_FALSE(fresh.nextKey()) << "split at " << split;
  }
}

TEST_F(Replies, AfterTheFenceOrTheDeadlineTheSameBytesAreKeys) {
  feed("\x1b[1;2R");
  EXPECT_EQ(keys(), std::vector{K::extended(86)}) << "nothing asked: Shift+F3";
  EXPECT_FALSE(decoder.takeCursorColumn());

  decoder.expectReplies(500);
  EXPECT_EQ(decoder.deadline(), 500);
  decoder.expire(499);
  EXPECT_TRUE(decoder.expectingReplies());
  decoder.expire(500);
  EXPECT_FALSE(decoder.expectingReplies()) << "no answer in time";
  EXPECT_FALSE(decoder.deadline());
  feed("\x1b[1;5R\x1bPq", 600);
  now_settled = 700;
  EXPECT_EQ(keys(), (std::vector{K::extended(96), K::extended(25), K::ascii('q')}))
      << "Ctrl+F3, then Alt+P and q";
  EXPECT_FALSE(decoder.takeStatusString());
}

TEST_F(Replies, AnOverlongStatusStringIsDroppedUpToItsEnd) {
  decoder.expectReplies(1000);
  feed("\x1bP1$r" + std::string(500, '9') + "m\x1b\\c");
  EXPECT_FALSE(decoder.takeStatusString());
  EXPECT_LE(decoder.pendingBytes(), KeyDecoder::kLongestSequence);
  EXPECT_EQ(keys(), std::vector{K::ascii('c')});
}

TEST(TerminalFamilies, FromTerm) {
  EXPECT_EQ(familyOfTerm("linux"), TerminalFamily::Linux);
  EXPECT_EQ(familyOfTerm("xterm-256color"), TerminalFamily::Xterm);
  EXPECT_EQ(familyOfTerm("tmux-256color"), TerminalFamily::Xterm);
  EXPECT_EQ(familyOfTerm(""), TerminalFamily::Xterm);
}

}  // namespace
}  // namespace chroma80
