/*
 * Checks the console's screen, keyboard, clock, random numbers and tones without real hardware.
 * Each fixture test gets a new Console over a fake platform, sets keys or ticks in the fake where
 * it needs them, and reads the result from the console or from what the fake recorded. Refused
 * arguments and the end of the program both arrive as exceptions. The tone arithmetic is tested
 * apart, without a console.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <cmath>

#include "console/errors.h"
#include "fake_platform.h"

namespace chroma80 {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  // Must stay declared before console, whose initializer calls fake.platform(): members are built
  // in the order of declaration.
  testing::FakePlatform fake;
  Console console{fake.platform()};
};

TEST_F(ConsoleTest, StartsLightGreyOnBlack) {
  EXPECT_EQ(console.screen().attribute(), 7);
}

struct ColourCase {
  int foreground, background, attribute;
};

// The byte is the foreground's low four bits, plus the background's low three bits times 16, plus
// 128 when the foreground is 16 or more: 9 on 2 gives 9 + 32 = 41, and 31 on 15 gives 15 + 112 +
// 128 = 255.
TEST_F(ConsoleTest, SetColoursPacksForegroundBlinkAndBackground) {
  const ColourCase cases[] = {
      {16, 9, 144},  // blink bit from foreground 16, background 9 keeps only its low three bits
      {7, 0, 7},    {0, 4, 64}, {15, 7, 127}, {31, 15, 255}, {9, 2, 41}, {0, 8, 0},
  };
  for (const auto& c : cases) {
    console.setColours(c.foreground, c.background);
    EXPECT_EQ(console.screen().attribute(), c.attribute)
        << "setColours " << c.foreground << ", " << c.background;
  }
}

// Offset and value are both rounded, ties to even: 0.5 goes to byte 0 and 254.5 is stored as 254,
// where rounding halves up would give 1 and 255.
TEST_F(ConsoleTest, StoreScreenByteRoundsHalvesToEven) {
  struct Case {
    float offset, value;
    int stored_at, stored;
  };
  const Case cases[] = {
      {125.49f, 0.4f, 125, 0},      {0.5f, 2.5f, 0, 2},          {1.5f, 3.5f, 2, 4},
      {3998.6f, 254.5f, 3999, 254}, {913.5f, 111.57f, 914, 112},
  };
  for (const auto& c : cases) {
    console.clearScreen();
    console.storeScreenByte(c.offset, c.value);
    EXPECT_EQ(console.screen().buffer()[c.stored_at], c.stored) << "offset " << c.offset;
  }
}

struct FaultCase {
  const char* name;
  void (*call)(Console&);
  int error_number;
  const char* message_part;
};

// Offsets and bytes are judged after rounding: 3999.5 is a tie that goes to 4000, -0.6 goes to -1
// and 255.6 to 256, each just outside its range.
const FaultCase kFaults[] = {
    {"row 0", [](Console& c) { c.moveCursor(0, 1); }, kBadArgument, "moveCursor: row 0"},
    {"column 81", [](Console& c) { c.moveCursor(1, 81); }, kBadArgument, "moveCursor: column 81"},
    {"foreground 32", [](Console& c) { c.setColours(32, 0); }, kBadArgument, "foreground 32"},
    {"background -1", [](Console& c) { c.setColours(7, -1); }, kBadArgument, "background -1"},
    {"text of 81", [](Console& c) { c.writeText(std::string(81, 'x')); }, kBadArgument,
     "writeText: length 81"},
    {"offset 4000", [](Console& c) { c.storeScreenByte(3999.5f, 1); }, kDoesNotFit,
     "storeScreenByte: offset 4000"},
    {"offset -1", [](Console& c) { c.storeScreenByte(-0.6f, 1); }, kDoesNotFit, "offset -1"},
    {"byte 256", [](Console& c) { c.storeScreenByte(0, 255.6f); }, kDoesNotFit, "byte 256"},
    {"offset NaN", [](Console& c) { c.storeScreenByte(std::nanf(""), 1); }, kDoesNotFit, "offset"},
    {"frequency 36", [](Console& c) { c.playTone(36, 1); }, kBadArgument, "frequency 36"},
    {"frequency 32768", [](Console& c) { c.playTone(32768, 1); }, kBadArgument, "frequency 32768"},
    {"duration 0", [](Console& c) { c.playTone(440, 0); }, kBadArgument, "duration 0"},
    {"duration too long", [](Console& c) { c.playTone(440, 67108880); }, kBadArgument,
     "duration 67108880"},
};

TEST_F(ConsoleTest, ArgumentsOutsideTheirRangesStopWithTheirErrorNumber) {
  for (const auto& fault : kFaults) {
    try {
      fault.call(console);
      ADD_FAILURE() << fault.name << " was accepted";
    } catch (const ConsoleFault& error) {
      EXPECT_EQ(error.errorNumber(), fault.error_number) << fault.name;
      EXPECT_NE(std::string(error.what()).find(fault.message_part), std::string::npos)
          << fault.name << ": " << error.what();
    }
  }
  // The refused playTone calls must fail before a tone reaches the platform.
  EXPECT_TRUE(fake.tones.empty());
}

TEST_F(ConsoleTest, RangeEndsAreAccepted) {
  console.moveCursor(25, 80);
  console.setColours(31, 15);
  console.storeScreenByte(3999, 255);
  console.storeScreenByte(0, 0);
  console.playTone(37, 67108864);
  // 0.001 * 32 = 0.032 rounds to 0 and is then raised to 1.
  console.playTone(32767, 0.001f);
  ASSERT_EQ(fake.tones.size(), 2u);
  EXPECT_EQ(fake.tones[1].thirty_seconds, 1u) << "a tone lasts at least one thirty-second";
}

// A step is state * 134775813 + 1 mod 2^32, and the number returned is state >> 1 over 2^31. From
// 0 the state becomes 1, which shifts to 0, then 134775814, which shifts to 67387907.
TEST_F(ConsoleTest, GeneratorAfterSeedZeroGivesZeroThenTheSecondStep) {
  console.seedRandom(0);
  EXPECT_EQ(console.nextRandom(), 0.0f);
  EXPECT_EQ(console.nextRandom(), static_cast<float>(67387907.0 / 2147483648.0));
}

TEST_F(ConsoleTest, SeedTakesTheSinglePrecisionBitPattern) {
  console.seedRandom(0.05492549321979919f);
  // Pattern 3D60F98Eh, stepped once by hand: 0x3D60F98E * 134775813 + 1 mod 2^32.
  const std::uint32_t state = 0x3D60F98Eu * 134775813u + 1u;
  EXPECT_EQ(console.nextRandom(), static_cast<float>(state >> 1) / 2147483648.0f);
}

// The constant is a double, so the expected product is formed in double and narrowed once;
// multiplying in single precision would round twice and could miss the last bit.
TEST_F(ConsoleTest, ReadClockIsTicksTimesTheTickRoundedOnceToSingle) {
  const std::uint32_t ticks[] = {0, 1, 18, 65536, 1573039};
  for (std::uint32_t t : ticks) {
    fake.ticks = t;
    EXPECT_EQ(console.readClock(), static_cast<float>(t * 0.05492549321979919)) << t;
  }
  fake.ticks = 1;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(console.readClock()), 0x3D60F98Eu);
}

TEST_F(ConsoleTest, PollKeyShowsTheScreenFirst) {
  console.writeText("hi");
  fake.keys.push_back(KeyString::ascii('x'));
  EXPECT_EQ(console.pollKey(), KeyString::ascii('x'));
  EXPECT_EQ(fake.last_shown[0], 'h');
}

TEST_F(ConsoleTest, EndProgramLetsTheTonesFinishAndLeavesTheScreen) {
  console.writeText("bye");
  try {
    console.endProgram();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_status, 0);
  }
  EXPECT_EQ(fake.finishes, 1);
  EXPECT_EQ(fake.last_shown[0], 'b');
}

// The divisor is the PC timer's input clock, about 1193182 Hz, over the frequency with the
// fraction dropped: 1193182 / 80 = 14914.8 gives 14914.
TEST(ToneArithmetic, DivisorsAndLengthsAsThePcTimerMakesThem) {
  struct Case {
    float frequency, duration;
    std::uint32_t divisor, thirty_seconds;
  };
  const Case cases[] = {
      {80, 3, 14914, 96},        {1500, 0.5f, 795, 16}, {2200, 0.5f, 542, 16},
      {2300, 0.5f, 518, 16},     {1500, 1, 795, 32},    {37, 1, 32248, 32},
      {440, 0.015625f, 2711, 1},  // 0.5 thirty-seconds: a tie, to even (0), then at least 1
      {440, 0.046875f, 2711, 2},  // 1.5 to 2
      {440, 0.078125f, 2711, 2},  // 2.5 to 2
  };
  for (const auto& c : cases) {
    const Tone tone = makeTone(c.frequency, c.duration);
    EXPECT_EQ(tone.divisor, c.divisor) << c.frequency;
    EXPECT_EQ(tone.thirty_seconds, c.thirty_seconds) << c.duration;
  }
  EXPECT_NEAR(makeTone(80, 3).soundedHz(), 80.0046, 1e-3);
  // A duration counts clock ticks, not seconds: 0.5 is 16 thirty-seconds of a tick of about
  // 0.054925 s, or 0.02746 s, and three of them last 0.08239 s.
  EXPECT_NEAR(makeTone(2200, 0.5f).seconds() * 3, 0.08239, 1e-4);
}

}  // namespace
}  // namespace chroma80
