#include "platform/script/script.h"

#include <gtest/gtest.h>

#include <sstream>

namespace chroma80 {
namespace {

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
  for (const char* name : {"Escape", "F13", "Hyper+x", "Ctrl+=", "0x", "0x100", "0x01,0x48", "0x00",
                           "ab", "Alt+", "Ctrl+é", "€"}) {
    EXPECT_TRUE(parseKeyName(name).empty()) << name;
  }
}

TEST(ScriptParser, ReadsEveryCommandSkippingBlanksAndComments) {
  std::istringstream in("# a session\n\nkey c\n  ticks 5\nclock 1573039\ndump bars.bin\r\n");
  const auto script = parseScript(in);
  ASSERT_EQ(script.size(), 4u);
  EXPECT_EQ(std::get<PressKey>(script[0]).key, KeyString::ascii('c'));
  EXPECT_EQ(std::get<AdvanceTicks>(script[1]).ticks, 5u);
  EXPECT_EQ(std::get<SetClock>(script[2]).ticks_since_midnight, 1573039u);
  EXPECT_EQ(std::get<DumpScreen>(script[3]).path, "bars.bin");
}

TEST(ScriptParser, ABadLineIsReportedWithItsNumber) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"key c\nfrobnicate 3\n", "script line 2: unknown command 'frobnicate'"},
      {"\n\nkey Hyper\n", "script line 3: unknown key 'Hyper'"},
      {"ticks -1\n", "script line 1: bad tick count '-1'"},
      {"ticks 2x\n", "script line 1: bad tick count '2x'"},
      {"clock 1573040\n", "script line 1: bad tick count '1573040'"},
      {"key\n", "script line 1: 'key' needs an argument"},
      {"dump   \n", "script line 1: 'dump' needs an argument"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.script);
    try {
      parseScript(in);
      ADD_FAILURE() << c.script << " was accepted";
    } catch (const ScriptError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace chroma80
