/*
 * Checks the script reader in memory, from single key names up to whole scripts and the text of
 * their errors. Most parser cases go through parse, which feeds bytes to a fresh ScriptParser,
 * calls finish and returns the commands gathered on the way. errorOf wraps parse and turns a
 * ScriptError into its message, so good and bad scripts can be compared as plain strings. The
 * huge-line test drives the parser itself, because it needs many feeds into one unfinished line.
 * The last test covers the quoting that keeps script text in messages short and printable.
 */
#include "platform/script/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files/message_text.h"

namespace chroma80 {
namespace {

// A key is either one character byte or an extended code, which is a zero byte followed by a
// second one: "0x00,0x48" gives extended(72) because 0x48 is 72. F1 to F10 run from 59 to 68,
// while F11 and F12 sit apart at 133 and 134. Ctrl with a letter gives its place in the alphabet
// (c is 3, Z is 26), and Alt ignores the letter's case. Characters beyond ASCII become their code
// page 437 byte, so é is 130.
TEST(ScriptKeyNames, BecomeThePcKeyStrings) {
  struct Case {
    const char* name;
    KeyString key;
  };
  const Case cases[] = {
      {"c", KeyString::ascii('c')},
      {"X", KeyString::ascii('X')},
      {"5", KeyString::ascii('5')},
      {"p", KeyString::ascii('p')},
      {"Esc", KeyString::ascii(27)},
      {"Enter", KeyString::ascii(13)},
      {"Space", KeyString::ascii(32)},
      {"Tab", KeyString::ascii(9)},
      {"Backspace", KeyString::ascii(8)},
      {"Up", KeyString::extended(72)},
      {"Down", KeyString::extended(80)},
      {"Left", KeyString::extended(75)},
      {"Right", KeyString::extended(77)},
      {"Home", KeyString::extended(71)},
      {"End", KeyString::extended(79)},
      {"PgUp", KeyString::extended(73)},
      {"PgDn", KeyString::extended(81)},
      {"Ins", KeyString::extended(82)},
      {"Del", KeyString::extended(83)},
      {"F1", KeyString::extended(59)},
      {"F8", KeyString::extended(66)},
      {"F10", KeyString::extended(68)},
      {"F11", KeyString::extended(133)},
      {"F12", KeyString::extended(134)},
      {"Shift+F1", KeyString::extended(84)},
      {"Ctrl+F1", KeyString::extended(94)},
      {"Alt+F1", KeyString::extended(104)},
      {"Alt+F12", KeyString::extended(140)},
      {"Ctrl+Right", KeyString::extended(116)},
      {"Ctrl+Up", KeyString::extended(141)},
      {"Alt+Down", KeyString::extended(160)},
      {"Shift+Tab", KeyString::extended(15)},
      {"Ctrl+Enter", KeyString::ascii(10)},
      {"Ctrl+Backspace", KeyString::ascii(127)},
      {"Alt+Esc", KeyString::extended(1)},
      {"Alt+x", KeyString::extended(45)},
      {"Alt+X", KeyString::extended(45)},
      {"Alt+1", KeyString::extended(120)},
      {"Ctrl+c", KeyString::ascii(3)},
      {"Ctrl+Z", KeyString::ascii(26)},
      {"Ctrl+[", KeyString::ascii(27)},
      {"Ctrl+2", KeyString::extended(3)},
      {"Shift+a", KeyString::ascii('A')},
      {"0x00,0x48", KeyString::extended(72)},
      {"0x63", KeyString::ascii('c')},
      {"0x1b", KeyString::ascii(27)},
      {"é", KeyString::ascii(130)},
      {"░", KeyString::ascii(176)},
  };
  for (const auto& c : cases) EXPECT_EQ(parseKeyName(c.name), c.key) << c.name;
}

TEST(ScriptKeyNames, UnknownOnesAreEmpty) {
  // parseKeyName refuses by returning an empty key, not by throwing; the parser turns that into
  // its "unknown key" error. The hexadecimal forms mark the limits: a value must have digits and
  // fit a byte, a pair must start with zero, and a zero alone is only half of an extended key. The
  // euro sign has no place in code page 437.
  for (const char* name : {"Escape", "F13", "Hyper+x", "Ctrl+=", "0x", "0x100", "0x01,0x48", "0x00",
                           "ab", "Alt+", "Ctrl+é", "€"}) {
    EXPECT_TRUE(parseKeyName(name).empty()) << name;
  }
}

// The parser fed the whole text at once, or in pieces of the given size.
std::vector<ScriptCommand> parse(std::string_view text, std::size_t piece = 0) {
  ScriptParser parser;
  std::vector<ScriptCommand> commands;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // Zero stands for the whole text. As a step it would never move the loop on, so it becomes one
  // more than the length, which gives a single feed for any text that isn't empty.
  if (piece == 0) piece = text.size() + 1;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    // The last piece may be shorter: ten bytes in pieces of four arrive as 4, 4 and 2.
    parser.feed({bytes + at, std::min(piece, text.size() - at)}, commands);
  }
  // Only finish tells the parser that no more bytes follow, so a last line without a line end,
  // such as "dump b", can't be taken as complete before it.
  parser.finish(commands);
  return commands;
}

// The message of the ScriptError the text raises, or "accepted".
std::string errorOf(std::string_view text, std::size_t piece = 0) {
  // Only ScriptError is caught, so any other exception still fails the test that called.
  try {
    parse(text, piece);
  } catch (const ScriptError& error) {
    return error.what();
  }
  return "accepted";
}

TEST(ScriptParser, ReadsEveryCommandSkippingBlanksAndComments) {
  const auto script = parse("# a session\n\nkey c\n  ticks 5\nclock 1573039\ndump bars.bin\r\n");
  // An ASSERT, since the lines below index the vector. Each std::get also checks the command's
  // type, as it throws on a different one.
  ASSERT_EQ(script.size(), 4u);
  EXPECT_EQ(std::get<PressKey>(script[0]).key, KeyString::ascii('c'));
  EXPECT_EQ(std::get<AdvanceTicks>(script[1]).ticks, 5u);
  // 1573039 is the highest clock value taken; 1573040 is refused in the bad-line cases below.
  EXPECT_EQ(std::get<SetClock>(script[2]).ticks_since_midnight, 1573039u);
  EXPECT_EQ(std::get<DumpScreen>(script[3]).path, "bars.bin");
}

TEST(ScriptParser, LineEndsByteOrderMarkTabsAndALastLineWithoutItsEnd) {
  struct Case {
    const char* script;
    std::vector<std::string> dumps;
  };
  // A carriage return as the very last byte counts as a line end, even with no newline after it.
  // Blanks around the argument are dropped but those inside stay, so a path may hold spaces. The
  // byte-order mark is a literal of its own before "dump" because the d would otherwise be read as
  // a further digit of the \xBF escape.
  const Case cases[] = {
      {"dump a\r\ndump b\r\n", {"a", "b"}},
      {"dump a\r\ndump b\r", {"a", "b"}},
      {"dump a\ndump b", {"a", "b"}},
      {"\xEF\xBB\xBF"
       "dump a\n",
       {"a"}},
      {"\xEF\xBB\xBF# only a comment\r\ndump a\r\n", {"a"}},
      {"\tdump\t a b \t\n", {"a b"}},
      {"dump ░é.bin\n", {"░é.bin"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> dumps;
    for (const auto& command : parse(c.script)) dumps.push_back(std::get<DumpScreen>(command).path);
    EXPECT_EQ(dumps, c.dumps) << c.script;
  }
}

TEST(ScriptParser, ABadLineIsReportedWithItsNumber) {
  struct Case {
    std::string script;
    std::string message;
  };
  const Case cases[] = {
      {"key c\nfrobnicate 3\n", "script line 2: unknown command 'frobnicate'"},
      {"\n\nkey Hyper\n", "script line 3: unknown key 'Hyper'"},
      {"ticks -1\n", "script line 1: bad tick count '-1'"},
      {"ticks 2x\n", "script line 1: bad tick count '2x'"},
      {"clock 1573040\n", "script line 1: bad tick count '1573040'"},
      {"ticks 1573041\n",
       "script line 1: bad tick count '1573041': more than a day (1573040 ticks)"},
      {"ticks 4294967295\n",
       "script line 1: bad tick count '4294967295': more than a day (1573040 ticks)"},
      {"key\n", "script line 1: 'key' needs an argument"},
      {"dump   \n", "script line 1: 'dump' needs an argument"},
      // Control characters, the NUL first: it would cut the path short where the file is made.
      {std::string("key c\ndump fake.png\0.bin\n", 25),
       "script line 2: control character 0x00 in the line"},
      {"key \x01\n", "script line 1: control character 0x01 in the line"},
      {"# a comment with an escape \x1B[2J\n", "script line 1: control character 0x1B in the line"},
      {"key c\x7F\n", "script line 1: control character 0x7F in the line"},
      {"key\fc\n", "script line 1: control character 0x0C in the line"},
      {"dump a\rb\n", "script line 1: a carriage return inside the line"},
      {"dump a\r\r\n", "script line 1: a carriage return inside the line"},
      // A byte-order mark is dropped only where it belongs, at the start.
      {"key c\n\xEF\xBB\xBFkey c\n", "script line 2: unknown command '\\xEF\\xBB\\xBFkey'"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.script), c.message) << c.script;
}

// Every script, good or bad, reads the same however its bytes are split.
TEST(ScriptParser, SplitAnywhereReadsTheSame) {
  // Small pieces cut through the byte-order mark, the two bytes of é and the pair of carriage
  // return and newline, so the parser has to carry each of these over from one feed to the next.
  const std::string scripts[] = {
      "\xEF\xBB\xBF"
      "key c\r\nticks 5\r\n# note\r\ndump a b.png\r\nkey Alt+F1\r\nkey é\r",
      "key c\nkey \xE2\x96\x91\n\nclock 7\ndump x",
      "key c\ndump a\rb\n",
      std::string("dump fake.png\0.bin\n", 19),
  };
  for (const std::string& script : scripts) {
    const std::string whole = errorOf(script);
    // A refused script is not parsed again here, since parse would throw out of the test.
    const auto commands = whole == "accepted" ? parse(script) : std::vector<ScriptCommand>{};
    for (std::size_t piece = 1; piece < script.size(); ++piece) {
      EXPECT_EQ(errorOf(script, piece), whole) << script << " in pieces of " << piece;
      if (whole == "accepted") {
        EXPECT_EQ(parse(script, piece), commands) << piece;
      }
    }
  }
}

// A hundred megabytes on one line, fed as a reader feeds it: the message stays one short line and
// the parser holds no more than its longest line; a comment may be as long as it likes.
TEST(ScriptParser, AHugeLineIsRefusedWithAShortMessageUnlessItIsAComment) {
  const std::string megabyte(1 << 20, 'a');
  for (const std::string start : {"key ", "# "}) {
    ScriptParser parser;
    std::vector<ScriptCommand> commands;
    // The text is often a temporary that is gone after the call, so the parser has to keep its own
    // copy of an unfinished line.
    const auto feed = [&](std::string_view text) {
      parser.feed({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, commands);
    };
    try {
      feed("key c\n" + start);
      for (int i = 0; i < 100; ++i) feed(megabyte);
      feed("\nkey d\n");
      parser.finish(commands);
      // Reached only if nothing was thrown, which is right for the comment alone. Its two commands
      // are the keys before and after it, so the parser found the end of the long line and went
      // on. The check in the catch block is the counterpart for "key ".
      EXPECT_EQ(start, "# ");
      EXPECT_EQ(commands.size(), 2u);
    } catch (const ScriptError& error) {
      EXPECT_EQ(start, "key ");
      EXPECT_EQ(std::string(error.what()),
                "script line 2: the line is longer than 8192 bytes: "
                "'key aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'...");
    }
  }
}

TEST(ScriptMessages, QuoteAShortPrefixWithAnythingUnprintableEscaped) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  // The limit is 40: forty x's are quoted whole, while forty-one lose the last and gain dots after
  // the closing quote. Valid printable characters stay as they are; otherwise each byte is written
  // as its own \x escape, so U+2028 turns into three. The second literal starting at b keeps that
  // letter out of the \xA8 escape.
  const Case cases[] = {
      {"Hyper", "'Hyper'"},
      {"é░€", "'é░€'"},
      {"\x1B[31mred", "'\\x1B[31mred'"},
      {"\xC3", "'\\xC3'"},                   // broken UTF-8
      {"\xC2\x85next", "'\\xC2\\x85next'"},  // C1 NEL, a line break to some
      {"a\xE2\x80\xA8"
       "b",
       "'a\\xE2\\x80\\xA8b'"},                              // U+2028 LINE SEPARATOR
      {"\xE2\x80\xAEtxt.exe", "'\\xE2\\x80\\xAEtxt.exe'"},  // right-to-left override
      {std::string(41, 'x'), "'" + std::string(40, 'x') + "'..."},
      {std::string(40, 'x'), "'" + std::string(40, 'x') + "'"},
  };
  for (const auto& c : cases) EXPECT_EQ(quotedForMessage(c.text), c.quoted) << c.text;
  // File names are shown whole, escaped alike.
  EXPECT_EQ(escapedForMessage("dumps/\x1B]0;title\x07" + std::string(50, 'y') + "é.bin"),
            "dumps/\\x1B]0;title\\x07" + std::string(50, 'y') + "é.bin");
}

}  // namespace
}  // namespace chroma80
