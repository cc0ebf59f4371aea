// The small shared units every front-end leans on: UTF-8, the typed-character rule, the frame and
// blink schedule, the BIOS clock from the time of day, the keyboard buffer.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/pc_keys.h"
#include "console/utf8.h"
#include "platform/keys/key_buffer.h"
#include "platform/time/frame_schedule.h"
#include "platform/time/local_clock.h"

namespace chroma80 {
namespace {

using Status = Utf8Result::Status;

// The iterator range converts each char to an unsigned byte, so "\xC3" becomes 0xC3 whether or not
// char is signed.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

struct Utf8Case {
  const char* what;
  std::string bytes;
  Status status;
  char32_t code_point;
  // Bytes taken from the front: 0 while more input is needed, so a cut sequence stays whole, and
  // at least 1 in the broken rows, so a loop over bad input moves on.
  std::size_t length;
};

// After a lead byte, a broken row's length stops before the first byte that cannot continue the
// sequence. E0 cannot be followed by 80, so E0 80 AF takes 1, while E2 94 is a good start that x
// interrupts, so it takes 2.
const Utf8Case kUtf8Cases[] = {
    {"ASCII", "A", Status::CodePoint, U'A', 1},
    {"two bytes", "\xC3\xA9", Status::CodePoint, U'é', 2},
    {"three bytes", "\xE2\x94\xBC", Status::CodePoint, U'┼', 3},
    {"four bytes", "\xF0\x9F\x98\x80", Status::CodePoint, 0x1F600, 4},
    {"only the first code point", "\xC3\xA9x", Status::CodePoint, U'é', 2},
    {"nothing yet", "", Status::NeedsMore, 0, 0},
    {"lead byte alone", "\xE2", Status::NeedsMore, 0, 0},
    {"cut after two of three", "\xE2\x94", Status::NeedsMore, 0, 0},
    {"stray continuation", "\x80", Status::Broken, 0, 1},
    {"C0 overlong lead", "\xC0\xAF", Status::Broken, 0, 1},
    {"overlong three-byte slash", "\xE0\x80\xAF", Status::Broken, 0, 1},
    {"surrogate", "\xED\xA0\x80", Status::Broken, 0, 1},
    {"past U+10FFFF", "\xF4\x90\x80\x80", Status::Broken, 0, 1},
    {"F5 lead", "\xF5\x80\x80\x80", Status::Broken, 0, 1},
    {"interrupted: the bad byte is not taken", "\xE2\x94x", Status::Broken, 0, 2},
    {"highest code point", "\xF4\x8F\xBF\xBF", Status::CodePoint, 0x10FFFF, 4},
};

TEST(Utf8, DecodesTheFrontOrSaysWhy) {
  for (const Utf8Case& c : kUtf8Cases) {
    const auto bytes = bytesOf(c.bytes);
    const Utf8Result result = decodeUtf8(bytes);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.length, c.length) << c.what;
    if (c.status == Status::CodePoint) {
      EXPECT_EQ(result.code_point, c.code_point) << c.what;
    }
  }
}

TEST(Utf8, EncodesWhatItDecodes) {
  for (const char32_t code_point :
       {U'A', U'é', U'┼', U'⌂', char32_t{0x1F600}, char32_t{0x10FFFF}}) {
    // Must start empty on each pass: appendUtf8 adds to the end, and the length check below sets
    // one code point against the whole string.
    std::string text;
    appendUtf8(text, code_point);
    const auto bytes = bytesOf(text);
    const Utf8Result result = decodeUtf8(bytes);
    EXPECT_EQ(result.status, Status::CodePoint);
    EXPECT_EQ(result.code_point, code_point);
    EXPECT_EQ(result.length, text.size());
  }
}

TEST(TypedCharacter, AsciiAsItIsOthersThroughCodePage437) {
  EXPECT_EQ(typedCharacterKeyString(U'c'), KeyString::ascii('c'));
  EXPECT_EQ(typedCharacterKeyString(U' '), KeyString::ascii(' '));
  EXPECT_EQ(typedCharacterKeyString(U'é'), KeyString::ascii(0x82));
  EXPECT_EQ(typedCharacterKeyString(U'£'), KeyString::ascii(0x9C));
  EXPECT_EQ(typedCharacterKeyString(U'\u00A0'), KeyString::ascii(0xFF));
  // Code page 437's pictures for 1-31 and 127 are not typed characters on a PC.
  EXPECT_TRUE(typedCharacterKeyString(U'☺').empty());
  EXPECT_TRUE(typedCharacterKeyString(U'⌂').empty());
  EXPECT_TRUE(typedCharacterKeyString(U'€').empty());
  // Being ASCII is not enough: tab and 0x7F give the empty key string, the same answer as a
  // character that code page 437 lacks.
  EXPECT_TRUE(typedCharacterKeyString(U'\t').empty());
  EXPECT_TRUE(typedCharacterKeyString(0x7F).empty());
}

TEST(TypedCharacter, TextTypesOneKeyForEachCharacterThePcHas) {
  using K = KeyString;
  const struct {
    std::string text;
    std::vector<KeyString> keys;
    // Bytes used up, not characters: "aé┼" takes 1 + 2 + 3 = 6. Passed-over and broken bytes count
    // too, so "a€b" takes 1 + 3 + 1 = 5; a cut-off tail does not.
    std::size_t length;
    bool all_typed;
  } cases[] = {
      {"", {}, 0, true},
      {"x", {K::ascii('x')}, 1, true},
      {"aé┼", {K::ascii('a'), K::ascii(0x82), K::ascii(0xC5)}, 6, true},
      {"a€b", {K::ascii('a'), K::ascii('b')}, 5, false},  // no PC glyph: passed over
      {"a\xc3(b", {K::ascii('a'), K::ascii('('), K::ascii('b')}, 4, false},  // broken
      {"ab\xe2\x94", {K::ascii('a'), K::ascii('b')}, 2, false},  // cut off: left for more
      {"\t", {}, 1, false},
  };
  for (const auto& c : cases) {
    const TypedKeys typed = typedKeysOf(c.text);
    EXPECT_EQ(typed.keys, c.keys) << ::testing::PrintToString(c.text);
    EXPECT_EQ(typed.length, c.length) << ::testing::PrintToString(c.text);
    EXPECT_EQ(typed.all_typed, c.all_typed) << ::testing::PrintToString(c.text);
  }
  // One character and nothing else, as a script's key and a browser's key event name it.
  EXPECT_EQ(typedKeysOf("é").single(), K::ascii(0x82));
  // In order: no key, two keys, no PC character, a cut-off byte, one key with a cut-off byte after
  // it, and five letters. The fifth shows that counting keys alone would not do.
  for (const char* not_one : {"", "ab", "€", "\xc3", "é\xc3", "Enter"}) {
    EXPECT_TRUE(typedKeysOf(not_one).single().empty()) << ::testing::PrintToString(not_one);
  }
}

// The phase is 16000 / 70 = 228.571 ms: phase n starts at ceil(n * 228.571) ms.
struct BlinkCase {
  Millis now;
  bool visible;
  Millis next_change;
};
// Phase 7 starts at 7 * 1600 / 7 = 1600 exactly, where rounding up must add nothing. Phase 8
// starts at 1828.57, so 1828 still belongs to phase 7 and 1829 does not. Even phases are visible.
const BlinkCase kBlinkCases[] = {
    {0, true, 229},      {228, true, 229},    {229, false, 458},  {457, false, 458},
    {458, true, 686},    {685, true, 686},    {686, false, 915},  {1599, true, 1600},
    {1600, false, 1829}, {1828, false, 1829}, {1829, true, 2058}, {16000, true, 16229},
};

TEST(FrameSchedule, BlinkPhasesFollowSeventyHertzBySixteenFrames) {
  for (const BlinkCase& c : kBlinkCases) {
    EXPECT_EQ(blinkVisibleAt(c.now), c.visible) << "at " << c.now << " ms";
    EXPECT_EQ(nextBlinkChange(c.now), c.next_change) << "at " << c.now << " ms";
    // Ties the two functions together: next_change must be the first millisecond of the other
    // phase, with the old phase still showing one earlier. An answer too early would wake a
    // sleeper with nothing to draw.
    EXPECT_NE(blinkVisibleAt(c.next_change), c.visible) << "at " << c.now << " ms";
    EXPECT_EQ(blinkVisibleAt(c.next_change - 1), c.visible) << "at " << c.now << " ms";
  }
}

// The BIOS clock at a time of day: its ticks (18.2065 a second, a day of 0x1800B0 of them, so
// that the last 2.7 ticks of a day are 0 to 2 again) and the wait until just past the next one.
struct TickCase {
  double seconds_since_midnight;
  std::uint32_t ticks;
  int ms_to_next_tick;
};
const TickCase kTickCases[] = {
    {0.0, 0, 55},
    {0.0549255, 1, 55},     // just after the first tick
    {43200.0, 786521, 37},  // noon, as a scripted run's clock line sets it
    {86399.999, 2, 19},
};

TEST(LocalClock, TicksAndTheNextTickFromTheTimeOfDay) {
  for (const TickCase& c : kTickCases) {
    EXPECT_EQ(ticksAtSecondsSinceMidnight(c.seconds_since_midnight), c.ticks)
        << c.seconds_since_midnight;
    EXPECT_EQ(millisecondsToNextTickAt(c.seconds_since_midnight), c.ms_to_next_tick)
        << c.seconds_since_midnight;
  }
}

TEST(KeyBuffer, KeepsFifteenKeysInOrderAndDropsTheRest) {
  KeyBuffer buffer;
  for (int i = 0; i < 20; ++i) {
    // Refused keys must leave the stored ones alone: pushes 15 to 19 return false, and the pops
    // below still run from 'a' to 'o'.
    EXPECT_EQ(buffer.push(KeyString::ascii(static_cast<std::uint8_t>('a' + i))), i < 15) << i;
  }
  EXPECT_TRUE(buffer.full());
  for (int i = 0; i < 15; ++i) EXPECT_EQ(buffer.pop(), KeyString::ascii('a' + i)) << i;
  EXPECT_TRUE(buffer.empty());
  EXPECT_TRUE(buffer.pop().empty());
}

// Every three rounds offer three keys and read two, so the count grows by one each time until
// round 42 makes it 15; round 43 is the first refused. In all 81 keys are stored, so places freed
// by reading are filled several times over.
TEST(KeyBuffer, RoomMadeByReadingIsUsedAgainAroundTheRing) {
  KeyBuffer buffer;
  std::deque<KeyString> kept;  // what a buffer of 15 must hold, in order
  for (int round = 0; round < 100; ++round) {
    const KeyString key = KeyString::extended(static_cast<std::uint8_t>(round));
    const bool room = kept.size() < kKeyBufferCapacity;
    EXPECT_EQ(buffer.push(key), room) << round;
    if (room) kept.push_back(key);
    if (round % 3 != 0) {  // read two keys in three: the buffer fills, then stays near full
      EXPECT_EQ(buffer.pop(), kept.front()) << round;
      kept.pop_front();
    }
  }
  EXPECT_EQ(buffer.size(), kept.size());
  EXPECT_FALSE(buffer.push({})) << "an empty key string is no key";
}

}  // namespace
}  // namespace chroma80
