/*
 * Feeds byte strings to a KeyDecoder at invented times and checks which PC keys and terminal
 * replies come out, so no result depends on the machine's clock. A Recorder owns one decoder and
 * collects what its two callbacks deliver; the tables pair bytes with the expected output. The
 * sequence tables go through decode, which feeds everything at once and then expires it, while the
 * timed cases go through arrive and wakeUntil, which act at each deadline as a terminal's loop
 * would. Unfinished bytes come out only when the decoder is told that enough time has passed, so a
 * test moves time on before it reads the keys. Reading the keys or replies also empties them.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace chroma80 {

// For the failure messages.
void PrintTo(const TerminalReply& reply, std::ostream* out) {
  // The last branch takes whatever the tests before it did not match, so a further kind of reply
  // would be printed as DeviceAttributes until it gets a branch of its own.
  if (const auto* report = std::get_if<CursorReport>(&reply)) {
    *out << "CursorReport{" << report->row << ", " << report->column << "}";
  } else if (const auto* status = std::get_if<StatusString>(&reply)) {
    *out << "StatusString{" << ::testing::PrintToString(status->text) << "}";
  } else if (std::holds_alternative<KeyboardProtocolFlags>(reply)) {
    *out << "KeyboardProtocolFlags";
  } else {
    *out << "DeviceAttributes";
  }
}

namespace {

using K = KeyString;
using Millis = KeyDecoder::Millis;

// A decoder with its two outputs written down.
class Recorder {
 public:
  // The default delay of 50 ms is the one behind the times in most tests: an Esc fed at 5 falls
  // due at 55.
  explicit Recorder(TerminalFamily family = TerminalFamily::Xterm, Millis escape_delay_ms = 50)
      : decoder(family, escape_delay_ms,
                {.key = [this](const KeyString& key) { keys_.push_back(key); },
                 .reply = [this](const TerminalReply& reply) { replies_.push_back(reply); }}) {
    // A cursor report in row 1 has the same form as a modified F3, and these columns tell them
    // apart. With 9 and 17 set, ESC [ 1 ; 9 R is a report, while ESC [ 1 ; 2 R is Shift+F3.
    decoder.setProbeColumns(9, 17);
  }
  // The callbacks hold this recorder's address, so those in a copy would go on writing to the
  // original's lists.
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Hands over the bytes without settling any deadline, even one that has passed; the caller
  // decides when expire runs.
  void feed(std::string_view bytes, Millis now) {
    decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), now);
  }
  // As the terminal's loop does: it wakes at every deadline until now, then takes what came.
  void arrive(std::string_view bytes, Millis now) {
    // Deadlines up to and including now are settled before the new bytes are seen, so a byte that
    // comes exactly at the deadline is late. With a delay of 50, an Esc at 0 and a [ at 50 are two
    // keys.
    wakeUntil(now);
    feed(bytes, now);
    decoder.expire(now);
  }
  void wakeUntil(Millis now) {
    // Settling one deadline may set another, so it is asked for again after each. Each expire gets
    // the deadline's own time, not now, as if the loop had woken on time.
    for (auto due = decoder.deadline(); due && *due <= now; due = decoder.deadline()) {
      decoder.expire(*due);
      // A deadline that expire leaves unchanged would keep this loop going for good.
      if (decoder.deadline() == due) break;
    }
    decoder.expire(now);
  }
  // Empties the list as it returns it, so a second call gives only the keys that came since the
  // first.
  std::vector<KeyString> keys() { return std::exchange(keys_, {}); }
  std::vector<TerminalReply> replies() { return std::exchange(replies_, {}); }

  KeyDecoder decoder;

 private:
  // Members are built in the order declared, so the decoder exists before these lists and outlives
  // them. Its callbacks must therefore not run from its constructor or destructor.
  std::vector<KeyString> keys_;
  std::vector<TerminalReply> replies_;
};

std::vector<KeyString> decode(std::string_view bytes,
                              TerminalFamily family = TerminalFamily::Xterm) {
  Recorder recorder(family);
  recorder.feed(bytes, 0);
  // Time 1000 is well past the default delay of 50, so whatever is still held, such as a lone Esc
  // or ESC [, comes out as keys before they are read.
  recorder.decoder.expire(1000);
  return recorder.keys();
}

struct Case {
  const char* terminal;
  std::string bytes;
  std::vector<KeyString> keys;
  TerminalFamily family = TerminalFamily::Xterm;
};

// A hex escape takes in every hex digit after it, so a literal is split where the next character
// is one, as with \xac and the letter c. Ctrl+Space is built by count because a zero byte would
// end a literal taken as a C string.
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
    // Parameters are unsigned decimal digits: anything else makes the sequence no key.
    {"a signed parameter", "\x1b[-1;5Cd", {K::ascii('d')}},
    {"a sign in the modifier", "\x1b[1;+5Cd", {K::ascii('d')}},
    {"a number past any key's", "\x1b[99999999999999999999~d", {K::ascii('d')}},
};

TEST(KeyDecoder, SequencesOfEachTerminalFamily) {
  for (const auto& c : kCases) {
    EXPECT_EQ(decode(c.bytes, c.family), c.keys)
        << c.terminal << ": " << ::testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, SplitAcrossReadsIsJoined) {
  for (const auto& c : kCases) {
    // Each place where the bytes can be cut in two is tried, inside UTF-8 characters too: C3 then
    // A9 must still give code 130. Both pieces hold at least one byte, so one-byte cases are
    // passed over.
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      Recorder recorder(c.family);
      recorder.feed(std::string_view(c.bytes).substr(0, split), 0);
      recorder.feed(std::string_view(c.bytes).substr(split), 10);
      recorder.decoder.expire(1000);
      EXPECT_EQ(recorder.keys(), c.keys) << c.terminal << " split at " << split;
    }
  }
}

TEST(KeyDecoder, APartialSequenceDoesNotBecomeKeysBeforeItsDelay) {
  Recorder recorder;
  recorder.feed("\x1b[1;5", 0);
  recorder.decoder.expire(20);
  EXPECT_TRUE(recorder.keys().empty());
  recorder.feed("C", 30);
  // No expire is needed before this read: the C completes the sequence, and the key is given at
  // once. At 20 the partial sequence was still inside its delay of 50.
  EXPECT_EQ(recorder.keys(), std::vector{K::extended(116)});
}

// The PC's codes as the keyboard reference gives them, written out here, not taken from the code:
// the scan code of each key alone, with Shift, with Ctrl and with Alt (key string 0, scan).
struct PcCodes {
  // The tables fill these by position, and Ctrl comes before Alt here although Alt has the lower
  // modifier number. F1 is 59, 84, 94, 104, so Alt+F1 is 104.
  int alone, shift, ctrl, alt;
};

// How an xterm-family terminal sends a key, from the terminal reference: a CSI letter (modified:
// CSI 1 ; m letter), a tilde code (CSI n ~, modified CSI n ; m ~), or SS3 letter unmodified.
struct TerminalKey {
  const char* name;
  std::string plain;     // the unmodified sequence
  // Filled in by withModifier, not by printf. It is kept apart from the plain form because the two
  // can differ in more than the number: F1 is ESC O P alone but ESC [ 1 ; 5 P with Ctrl.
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

// The pattern must contain %d. ESC [ 15 ; %d ~ with modifier 5 becomes ESC [ 15 ; 5 ~. Without the
// mark, find gives npos, at + 2 wraps round to 1, and most of the pattern would be added a second
// time.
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
      // Modifier 1 is sent outright as well, and must give the same key as the plain form. For F3
      // the result looks like a cursor report in row 1, column 1, 2, 3 or 5; none of these is a
      // probe column, so it stays a key.
      const std::string bytes = withModifier(key.modified, modifier.number);
      EXPECT_EQ(decode(bytes), std::vector{K::extended(static_cast<std::uint8_t>(modifier.code))})
          << modifier.name << "+" << key.name << ": " << ::testing::PrintToString(bytes);
    }
  }
}

TEST(KeyDecoder, LinuxConsoleKeysGiveThePcCodes) {
  // The Shift numbers cannot be had by counting on from 23, since 27 and 30 are left out: Shift+F5
  // is 28 and Shift+F7 is 31. Each key is therefore written out.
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

// The scan codes run on along each row of the keyboard, so a key's place in its string is added to
// the row's first code. Alt+E is third in its row, 16 + 2 = 18, and Alt+0 is last in the digits,
// 120 + 9 = 129.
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
  // These keys follow no single run of codes, so each has its own.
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
  // Delay 0 is the edge: the Esc is still held by feed, with a deadline of 1000, the very time it
  // came, and the expire at that time gives it.
  for (Millis delay : {0, 1, 25, 50, 300, 1000}) {
    Recorder recorder(TerminalFamily::Xterm, delay);
    recorder.feed("\x1b", 1000);
    EXPECT_EQ(recorder.decoder.deadline(), 1000 + delay) << delay;
    // With no delay there is no moment between the Esc and its deadline to look at.
    if (delay > 0) {
      recorder.decoder.expire(1000 + delay - 1);
      EXPECT_TRUE(recorder.keys().empty()) << "a key before the delay " << delay << " passed";
    }
    recorder.decoder.expire(1000 + delay);
    EXPECT_EQ(recorder.keys(), std::vector{K::ascii(27)}) << delay;
    // Once the key is out nothing is pending, so the loop has no time left to wake for.
    EXPECT_FALSE(recorder.decoder.deadline()) << delay;
  }
}

// The four shapes run past any real sequence. The decoder must stop storing their bytes yet still
// know where the sequence ends, or the rest of it would come out as typed keys.
TEST(KeyDecoder, KeepsAtMostOneSequencePendingHoweverLongItRuns) {
  const struct {
    const char* name;
    std::string start;
    char filler;
    std::string end;
  } endless[] = {{"SS3 digits", "\x1bO", '5', "A"},
                 {"CSI parameters", "\x1b[", '1', "~"},
                 {"CSI intermediates", "\x1b[1", ' ', "q"},
                 {"status string", "\x1bP1$r", '9', "m\x1b\\"}};
  for (const auto& sequence : endless) {
    Recorder recorder;
    // With replies awaited, ESC P can open a status string, so that shape is followed as a
    // sequence too.
    recorder.decoder.expectReplies(0);
    recorder.feed(sequence.start, 0);
    std::size_t most = 0;
    for (int i = 0; i < 100000; ++i) {
      // Every byte comes at time 0, so no deadline can pass and only the length can make the
      // decoder give the sequence up.
      recorder.feed(std::string(1, sequence.filler), 0);
      most = std::max(most, recorder.decoder.pendingBytes());
    }
    EXPECT_LE(most, KeyDecoder::kLongestSequence) << sequence.name;
    // The c straight after the end shows that dropping stops at the right byte: it must be the one
    // key that comes out.
    recorder.feed(sequence.end + "c", 0);
    recorder.decoder.expire(100000);
    EXPECT_EQ(recorder.keys(), std::vector{K::ascii('c')}) << sequence.name << ": dropped whole";
    EXPECT_TRUE(recorder.replies().empty()) << sequence.name;
  }
}

// What the terminal sends, byte by byte or in pieces, each at its own time.
struct Arrival {
  Millis at;
  std::string bytes;
};

// The first byte comes at first_at and each later one a gap after the last. The five bytes of F9,
// 15 ms apart from 3000, arrive at 3000, 3015, 3030, 3045 and 3060: longer in all than a delay of
// 50, though no single gap is.
std::vector<Arrival> byteEvery(Millis gap_ms, std::string_view bytes, Millis first_at = 0) {
  std::vector<Arrival> arrivals;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    arrivals.push_back({first_at + static_cast<Millis>(i) * gap_ms, std::string(1, bytes[i])});
  }
  return arrivals;
}

// The times are absolute and are joined as they stand, so the second list must not begin before
// the first ends.
std::vector<Arrival> operator+(std::vector<Arrival> first, const std::vector<Arrival>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

TEST(KeyDecoder, ASequenceWhoseEveryByteComesWithinTheDelayOfTheLastIsOneKey) {
  const std::string ctrl_right = "\x1b[1;5C";
  for (Millis delay : {1, 25, 50, 300}) {
    Recorder recorder(TerminalFamily::Xterm, delay);
    // One millisecond inside the delay. At 50 the six bytes come from 1000 to 1245, nearly five
    // delays in all, which shows that each byte starts the delay afresh. At delay 1 the gap is 0
    // and they all come together.
    for (const Arrival& arrival : byteEvery(delay - 1, ctrl_right, 1000)) {
      recorder.arrive(arrival.bytes, arrival.at);
    }
    recorder.wakeUntil(100000);
    EXPECT_EQ(recorder.keys(), std::vector{K::extended(116)}) << delay;

    Recorder late(TerminalFamily::Xterm, delay);
    // Here each gap is the whole delay. The Esc at 1000 falls due at 1050, and arrive settles that
    // before it feeds the [ of the same moment, so the Esc is a key by itself.
    for (const Arrival& arrival : byteEvery(delay, ctrl_right, 1000)) {
      late.arrive(arrival.bytes, arrival.at);
    }
    late.wakeUntil(100000);
    EXPECT_EQ(late.keys().front(), K::ascii(27)) << delay << ": a byte a whole delay late";
  }
}

// The answers of an xterm with 24-bit colour to the program's queries (a cursor report after the
// width probe, DECRQSS, DA1; xterm does not answer the kitty query), and what they mean.
const std::string kAnswers =
    "\x1b[1;9R\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
const std::vector<TerminalReply> kAnswered{CursorReport{1, 9}, StatusString{"1$r0;48:2::1:2:3m"},
                                           DeviceAttributes{}};

// Appends from the argument, not from the copy itself: inserting a vector's own range into it is
// undefined.
std::vector<TerminalReply> twice(const std::vector<TerminalReply>& replies) {
  std::vector<TerminalReply> both = replies;
  both.insert(both.end(), replies.begin(), replies.end());
  return both;
}

// Keys and replies are compared as two separate lists, so a case fixes the order within each but
// not whether a key came before a reply.
struct TimedCase {
  const char* name;
  std::vector<Arrival> arrivals;
  std::vector<KeyString> keys;
  std::vector<TerminalReply> replies;
  bool queries_sent = true;  // at 0, when the wait for their answers begins
};

// Each expected list follows from the default delay of 50 and from what can still be an answer.
// Alt+P is ESC P, which also opens a status string: a q after it cannot belong to one, so both
// keys come out, while a 1 could, and only the x after it settles that all three were typed.
const TimedCase kTimedCases[] = {
    // ESCDELAY runs between bytes, as in curses, not from a sequence's first byte.
    {"F9 a byte every 15 ms", byteEvery(15, "\x1b[20~", 3000), {K::extended(67)}, {}},
    {"Ctrl+Right a byte every 45 ms", byteEvery(45, "\x1b[1;5C", 3000), {K::extended(116)}, {}},
    {"a gap past the delay: Esc, then [ and A",
     {{3000, "\x1b"}, {3060, "[A"}},
     {K::ascii(27), K::ascii('['), K::ascii('A')},
     {}},
    // The answers, however they come.
    {"the answers at once", {{20, kAnswers}}, {}, kAnswered},
    // Once an answer has begun, its bytes and the next answer's wait however slowly they come.
    {"the answers a byte every 60 ms, longer than the escape delay, once begun",
     std::vector<Arrival>{{20, kAnswers.substr(0, 2)}} + byteEvery(60, kAnswers.substr(2), 80),
     {},
     kAnswered},
    {"the answers a byte every 7 ms", byteEvery(7, kAnswers, 20), {}, kAnswered},
    {"the answers after 3 s", {{3000, kAnswers}}, {}, kAnswered},
    {"the answers twice", {{20, kAnswers}, {40, kAnswers}}, {}, twice(kAnswered)},
    {"the answers twice, the second set late and slow",
     std::vector<Arrival>{{20, kAnswers}} + byteEvery(1, kAnswers, 5000),
     {},
     twice(kAnswered)},
    {"a kitty terminal's answers",
     {{20, "\x1b[1;9R\x1b[?1u\x1b[?62;22c"}},
     {},
     {CursorReport{1, 9}, KeyboardProtocolFlags{}, DeviceAttributes{}}},
    {"the probe drawn wide", {{20, "\x1b[1;17R"}}, {}, {CursorReport{1, 17}}},
    {"no 24-bit colour", {{20, "\x1bP0$r\x1b\\"}}, {}, {StatusString{"0$r"}}},
    {"a report outside row 1 is never a key", {{3000, "\x1b[24;80R"}}, {}, {CursorReport{24, 80}}},
    // Keys typed while the answers are on their way are keys.
    {"Shift+F3 before the answers",
     {{5, "\x1b[1;2R"}, {100, kAnswers}},
     {K::extended(86)},
     kAnswered},
    {"Shift+F3 after the answers",
     {{20, kAnswers}, {3000, "\x1b[1;2R"}},
     {K::extended(86)},
     kAnswered},
    {"Ctrl+F3 with nothing asked", {{0, "\x1b[1;5R"}}, {K::extended(96)}, {}, false},
    {"Alt+P, then q, while the answers are awaited",
     {{5, "\x1bP"}, {30, "q"}, {200, kAnswers}},
     {K::extended(25), K::ascii('q')},
     kAnswered},
    {"Alt+P, then 1 and x, while the answers are awaited",
     {{5, "\x1bP1"}, {40, "x"}},
     {K::extended(25), K::ascii('1'), K::ascii('x')},
     {}},
    {"Alt+P, then the answers", {{5, "\x1bP"}, {200, kAnswers}}, {K::extended(25)}, kAnswered},
    {"Alt+P alone, the answers never coming", {{5, "\x1bP"}}, {K::extended(25)}, {}},
    {"Esc, then the answers", {{5, "\x1b"}, {300, kAnswers}}, {K::ascii(27)}, kAnswered},
    {"Up, then Esc and x apart, while the answers are awaited",
     {{10, "\x1b[A"}, {100, "\x1b"}, {300, "x"}},
     {K::extended(72), K::ascii(27), K::ascii('x')},
     {}},
    {"Esc before a slow answer",
     std::vector<Arrival>{{5, "\x1b"}, {300, kAnswers.substr(0, 2)}} +
         byteEvery(60, kAnswers.substr(2), 360),
     {K::ascii(27)},
     kAnswered},
    {"a cursor report with a signed row is neither a key nor an answer",
     {{20, "\x1b[-1;1R"}},
     {},
     {}},
};

TEST(KeyDecoder, KeysAndAnswersComeOutAsSentWhateverTheirTiming) {
  for (const TimedCase& c : kTimedCases) {
    Recorder recorder;
    // Told before any byte arrives, as a program sends its queries before it can read an answer.
    // Time 0 is where the wait is counted from.
    if (c.queries_sent) recorder.decoder.expectReplies(0);
    for (const Arrival& arrival : c.arrivals) recorder.arrive(arrival.bytes, arrival.at);
    // Twenty seconds of silence after the last bytes lets every wait run out. Each case needs at
    // least one arrival for back() to be valid.
    recorder.wakeUntil(c.arrivals.back().at + 20000);
    EXPECT_EQ(recorder.keys(), c.keys) << c.name;
    EXPECT_EQ(recorder.replies(), c.replies) << c.name;
    // A deadline left over would mean bytes still held or a wait still open, even where the keys
    // and replies match.
    EXPECT_FALSE(recorder.decoder.deadline()) << c.name << ": all settled";
  }
}

// A terminal that answers nothing is no slower than one that answers: a lone Esc before any answer
// has begun is settled by the escape delay; once one has come, it may be the next answer's start.
TEST(KeyDecoder, ALoneEscWaitsForTheFenceOnlyOnceAnAnswerHasBegun) {
  Recorder silent;
  silent.decoder.expectReplies(0);
  silent.arrive("\x1b", 5);
  // The Esc came at 5, so 55 is the plain escape delay: awaiting answers has not made it longer.
  EXPECT_EQ(silent.decoder.deadline(), 55);
  silent.wakeUntil(55);
  EXPECT_EQ(silent.keys(), std::vector{K::ascii(27)}) << "nothing has answered";
  EXPECT_TRUE(silent.decoder.fenceOutstanding()) << "DA1 never answered";

  // A key's sequence before any answer waits at most the silence after the queries.
  Recorder keys_first;
  keys_first.decoder.expectReplies(0);
  keys_first.arrive("\x1b[", 10);
  // The silence is counted from the queries at 0, not from the sequence at 10, so the bytes are
  // held until exactly kRepliesSilenceMs and then come out as Alt+[.
  keys_first.wakeUntil(KeyDecoder::kRepliesSilenceMs - 1);
  EXPECT_TRUE(keys_first.keys().empty()) << "a sequence begun may be an answer";
  keys_first.wakeUntil(KeyDecoder::kRepliesSilenceMs);
  EXPECT_EQ(keys_first.keys(), std::vector{K::extended(26)});
  keys_first.arrive("\x1b[", 1500);
  // The wait is over by now, so the same bytes take only the escape delay, 1500 + 50.
  keys_first.wakeUntil(1550);
  EXPECT_EQ(keys_first.keys(), std::vector{K::extended(26)}) << "the questions went unanswered";

  // A key's sequence that has ended opened no wait: it was no answer.
  Recorder cursor_key_first;
  cursor_key_first.decoder.expectReplies(0);
  cursor_key_first.arrive("\x1b[A\x1b", 10);
  // The finished Up leaves only the Esc pending, due at 10 + 50. Had Up counted as the start of an
  // answer, this would be later.
  EXPECT_EQ(cursor_key_first.decoder.deadline(), 60);

  Recorder answering;
  answering.decoder.expectReplies(0);
  answering.arrive("\x1b[1;9R", 50);
  answering.arrive("\x1b", 100);
  // Once an answer has come, the silence is counted from the latest bytes. The Esc is still held
  // just before the report's own silence would end, and must be out once a full silence has
  // followed the Esc at 100.
  answering.wakeUntil(50 + KeyDecoder::kRepliesSilenceMs - 1);
  EXPECT_TRUE(answering.keys().empty()) << "the next answer may be arriving";
  answering.wakeUntil(100 + KeyDecoder::kRepliesSilenceMs);
  EXPECT_EQ(answering.keys(), std::vector{K::ascii(27)}) << "nothing more came";
  EXPECT_FALSE(answering.decoder.expectingReplies());
  // Two separate states: the silence ends the expecting, but only the DA1 reply clears the fence,
  // so a late one can still be told to be missing.
  EXPECT_TRUE(answering.decoder.fenceOutstanding()) << "DA1 never answered";

  // The fence ends the wait at once; from then on the escape delay alone counts.
  Recorder fenced;
  fenced.decoder.expectReplies(0);
  // The report and the DA1 reply come in one read. The second ends the wait without any time
  // passing, and the later Esc falls due at 100 + 50.
  fenced.arrive("\x1b[1;9R\x1b[?62c", 10);
  EXPECT_FALSE(fenced.decoder.fenceOutstanding());
  EXPECT_FALSE(fenced.decoder.deadline());
  fenced.arrive("\x1b", 100);
  EXPECT_EQ(fenced.decoder.deadline(), 150);
}

TEST(KeyDecoder, ATerminalThatNeverStopsSendingEndsTheAnswersWaitAtItsLongest) {
  Recorder recorder;
  recorder.decoder.expectReplies(0);
  recorder.arrive("\x1b[1;9R\x1b[", 0);
  // Bytes that keep coming put off the end of the silence, so only the longest wait, counted from
  // the queries at 0, can end it. The loop stops short of that time so that the check after it
  // still finds the wait open.
  for (Millis at = 500; at < KeyDecoder::kRepliesLongestMs; at += 500) {
    recorder.arrive("1", at);  // a sequence that never ends
  }
  EXPECT_EQ(recorder.decoder.deadline(), KeyDecoder::kRepliesLongestMs);
  recorder.wakeUntil(KeyDecoder::kRepliesLongestMs + 1000);
  EXPECT_FALSE(recorder.decoder.expectingReplies());
  EXPECT_FALSE(recorder.decoder.deadline()) << "settled";
}

// A name that is not known to be another family, the empty one included, is taken as Xterm.
TEST(TerminalFamilies, FromTerm) {
  EXPECT_EQ(familyOfTerm("linux"), TerminalFamily::Linux);
  EXPECT_EQ(familyOfTerm("xterm-256color"), TerminalFamily::Xterm);
  EXPECT_EQ(familyOfTerm("tmux-256color"), TerminalFamily::Xterm);
  EXPECT_EQ(familyOfTerm(""), TerminalFamily::Xterm);
}

}  // namespace
}  // namespace chroma80
