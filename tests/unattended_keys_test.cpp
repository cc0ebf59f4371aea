// Keys nobody types: --keys typed ahead and the --cycle's Down, on a keyboard and clock of the
// test's own, and through the real binary's scripted run.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "console/pc_keys.h"
#include "platform/keys/unattended_keyboard.h"
#include "run_binary.h"

namespace chroma80 {
namespace {

// Built from the named keys, so that the comparisons below match a Down or Esc from the key table
// in every byte.
const KeyString kDown = namedKeyString(NamedKey::Down, Modifier::None);
const KeyString kEsc = namedKeyString(NamedKey::Esc, Modifier::None);

// A clock that moves one tick each time the keyboard is polled and finds nothing, as the scripted
// run's does; the keyboard notes whether the clock was read before each poll (the front-ends wake
// at the next tick only then).
class TickingKeyboard final : public Keyboard, public Clock {
 public:
  // The starting tick lets a test begin anywhere in the day, such as just before midnight.
  explicit TickingKeyboard(std::uint32_t ticks = 0) : ticks_(ticks) {}
  // A real key, given at the poll that finds the clock at ticks.
  void typeAt(std::uint32_t ticks, KeyString key) { typed_.push_back({ticks, key}); }

  KeyString pollKey() override {
    ++polls;
    // A poll counts against the caller unless the clock was read after the previous poll; the very
    // first poll needs a reading too.
    if (!read_since_poll_) ++polls_without_clock;
    read_since_poll_ = false;
    // Keys come out in the order they were added, so they must be added by rising tick: an early
    // key behind a later one waits for it.
    if (!typed_.empty() && typed_.front().ticks <= ticks_) {
      const KeyString key = typed_.front().key;
      typed_.pop_front();
      // Returning a key leaves the clock where it is, so a key typed for tick 13 is also stamped
      // 13 by keysOver.
      return key;
    }
    // Wraps at midnight as a count of ticks since midnight must, which is what the midnight test
    // relies on.
    ticks_ = (ticks_ + 1) % kTicksPerDay;
    return {};
  }
  std::uint32_t ticksSinceMidnight() override {
    read_since_poll_ = true;
    return ticks_;
  }

  int polls = 0;
  int polls_without_clock = 0;

 private:
  struct Typed {
    std::uint32_t ticks;
    KeyString key;
  };
  std::uint32_t ticks_;
  std::deque<Typed> typed_;
  bool read_since_poll_ = false;
};

// The clock's reading at each key the keyboard gives over so many polls.
struct GivenKey {
  std::uint32_t ticks;
  KeyString key;
  bool operator==(const GivenKey&) const = default;
};
// Counts polls, not ticks. The clock advances by at most one per poll, so the number of polls
// bounds how far a test can get.
std::vector<GivenKey> keysOver(int polls, UnattendedKeyboard& keyboard, TickingKeyboard& real) {
  std::vector<GivenKey> given;
  for (int i = 0; i < polls; ++i) {
    const KeyString key = keyboard.pollKey();
    if (!key.empty()) given.push_back({real.ticksSinceMidnight(), key});
  }
  return given;
}

TEST(UnattendedKeyboard, KeysTypedAheadComeFirstThenTheRealOnes) {
  TickingKeyboard real;
  real.typeAt(0, KeyString::ascii('x'));
  // The same object serves as keyboard and clock, so polling the one drives the other.
  UnattendedKeyboard keyboard(real, real, {.typed_ahead = {KeyString::ascii('c'), kDown}});
  EXPECT_EQ(keyboard.pollKey(), KeyString::ascii('c'));
  EXPECT_EQ(keyboard.pollKey(), kDown);
  EXPECT_EQ(real.polls, 0) << "the keys typed ahead wait in front of the keyboard";
  // The real key was due from tick 0 but is handed over only now, after both keys typed ahead.
  EXPECT_EQ(keyboard.pollKey(), KeyString::ascii('x'));
  EXPECT_TRUE(keyboard.pollKey().empty());
}

TEST(UnattendedKeyboard, WithoutACycleEveryPollIsTheKeyboardsOwn) {
  TickingKeyboard real;
  real.typeAt(3, kEsc);
  UnattendedKeyboard keyboard(real, real, {});
  EXPECT_EQ(keysOver(100, keyboard, real), (std::vector<GivenKey>{{3, kEsc}}));
  // One poll of the real keyboard for each of the 100 made: with no options set nothing is added,
  // swallowed or answered in its place.
  EXPECT_EQ(real.polls, 100);
}

TEST(UnattendedKeyboard, ACycleGivesDownEachPeriodAndReadsTheClockBeforeEachWait) {
  TickingKeyboard real(100);
  UnattendedKeyboard keyboard(real, real, {.typed_ahead = {}, .cycle_ticks = 10});
  // The period runs from the clock's first reading, 100. Thirty-five polls can bring the clock no
  // further than 135, so a fourth Down at 140 stays out of reach.
  EXPECT_EQ(keysOver(35, keyboard, real),
            (std::vector<GivenKey>{{110, kDown}, {120, kDown}, {130, kDown}}));
  EXPECT_EQ(real.polls_without_clock, 0);
}

TEST(UnattendedKeyboard, TheCycleStartsWhenTheKeysTypedAheadRunOut) {
  TickingKeyboard real;
  UnattendedKeyboard keyboard(real, real,
                              {.typed_ahead = {KeyString::ascii('z')}, .cycle_ticks = 5});
  // Giving the typed-ahead key does not move the clock, so the cycle starts at tick 0 and its
  // Downs fall at 5 and 10.
  EXPECT_EQ(keyboard.pollKey(), KeyString::ascii('z'));
  EXPECT_EQ(keysOver(11, keyboard, real), (std::vector<GivenKey>{{5, kDown}, {10, kDown}}));
}

TEST(UnattendedKeyboard, ARealKeyEndsTheCycleForGoodAndActsAsAlways) {
  TickingKeyboard real;
  real.typeAt(13, KeyString::ascii('w'));
  UnattendedKeyboard keyboard(real, real, {.typed_ahead = {}, .cycle_ticks = 5});
  // After w at 13 the Down due at 15 does not come, nor any other in the polls that remain.
  EXPECT_EQ(keysOver(200, keyboard, real),
            (std::vector<GivenKey>{{5, kDown}, {10, kDown}, {13, KeyString::ascii('w')}}));
}

TEST(UnattendedKeyboard, TheCycleGoesOnOverMidnight) {
  TickingKeyboard real(kTicksPerDay - 3);
  UnattendedKeyboard keyboard(real, real, {.typed_ahead = {}, .cycle_ticks = 5});
  // Three ticks before midnight plus five is tick 2 of the next day. A plain comparison of
  // readings would miss it, since 2 is less than the starting reading.
  EXPECT_EQ(keysOver(6, keyboard, real), (std::vector<GivenKey>{{2, kDown}}));
}

// A full day after 100 the clock reads 100 again, which cannot be told from no time passed. The
// longest wait that readings can show is a day less one tick, so the Down comes at 99.
TEST(UnattendedKeyboard, TheLongestCycleComesToo) {
  TickingKeyboard real(100);
  UnattendedKeyboard keyboard(
      real, real, {.typed_ahead = {}, .cycle_ticks = ticksInMilliseconds(86400 * 1000)});
  EXPECT_EQ(keysOver(static_cast<int>(kTicksPerDay) + 1, keyboard, real),
            (std::vector<GivenKey>{{99, kDown}}));
}

// A tick lasts about 54.9 ms. 2500 ms is 45.5 ticks and gives 46, while 1000 ms is 18.2 and gives
// 18. Zero and 27 ms, both under half a tick, give 1 rather than 0.
TEST(UnattendedKeyboard, MillisecondsBecomeTheNearestWholeTick) {
  const struct {
    std::uint64_t milliseconds;
    std::uint32_t ticks;
  } cases[] = {
      {0, 1},        {27, 1},          {28, 1},
      {100, 2},      {1000, 18},       {2500, 46},
      {60000, 1092}, {3600000, 65543}, {86400000, kTicksPerDay},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ticksInMilliseconds(c.milliseconds), c.ticks) << c.milliseconds;
}

// --cycle's and #cycle's one reading of seconds, the bounds exact and nothing read as a number
// that is not written as one.
TEST(CycleSeconds, DigitsWithAPointAtMostFromATenthToADay) {
  constexpr std::optional<std::uint64_t> kRefused;
  const struct {
    const char* text;
    std::optional<std::uint64_t> milliseconds;
  } cases[] = {
      {"0.1", 100},
      {"86400", 86400000},
      {"86400.000", 86400000},
      {"1.5", 1500},
      {"60", 60000},
      {".5", 500},
      {"5.", 5000},
      {"007", 7000},
      {"0000000000000000000000000000000001", 1000},
      {"2.0005", 2001},
      {"2.00049999", 2000},
      {"0.1000000000000000000000000000001", 100},
      {"", kRefused},
      {".", kRefused},
      {"0", kRefused},
      {"0.09", kRefused},
      {"0.0999999999999999999999", kRefused},
      {"86400.0000000000000000001", kRefused},
      {"86401", kRefused},
      {"100000", kRefused},
      {"18446744073709551617", kRefused},
      {"99999999999999999999999999999999999999999.5", kRefused},
      {"1e3", kRefused},
      {"-1", kRefused},
      {"+5", kRefused},
      {" 5", kRefused},
      {"5 ", kRefused},
      {"5s", kRefused},
      {"1.5s", kRefused},  // a letter among the fraction's digits is no digit either
      {"2.5e", kRefused},
      {"1..2", kRefused},
      {"1.2.3", kRefused},
      {"nan", kRefused},
      {"inf", kRefused},
      {"0x10", kRefused},
      {"\xd9\xa5", kRefused},  // an Arabic-Indic five
  };
  for (const auto& c : cases) EXPECT_EQ(cycleMilliseconds(c.text), c.milliseconds) << c.text;
}

// The command line's side: key names as a script's, seconds as ticks, and the refusals.
TEST(UnattendedOptions, KeysAndCycleFromTheCommandLine) {
  // The two --keys options add up in the order given, and each accepts its value as the next
  // argument or after an equals sign. Spaces and tabs both separate names; Alt+F1 becomes scan
  // code 104, and 0x48 is 72.
  const Options options =
      parseOptions({"--window", "--keys", "c Down", "--keys=\tAlt+F1 0x00,0x48 ", "--cycle=2.5"});
  EXPECT_EQ(options.unattended.typed_ahead,
            (std::vector<KeyString>{KeyString::ascii('c'), kDown, KeyString::extended(104),
                                    KeyString::extended(72)}));
  // 2.5 seconds is 2500 ms, which rounds to 46 ticks.
  EXPECT_EQ(options.unattended.cycle_ticks, 46U);
  // The shortened --cyc is taken for --cycle, and the smallest period allowed, 100 ms, gives 2
  // ticks.
  EXPECT_EQ(parseOptions({"--script=-", "--cyc", "0.1"}).unattended.cycle_ticks, 2U);
  EXPECT_EQ(parseOptions({"--keys=z"}).unattended.typed_ahead,
            std::vector<KeyString>{KeyString::ascii('z')});
}

TEST(UnattendedOptions, BadKeysAndCyclesAreRefusedWithTheirReason) {
  // The two --keys options with eight keys each show that the limit of 15 holds for the sum, since
  // neither exceeds it alone. The two --export cases put the options in opposite orders, so the
  // refusal must not depend on which comes first.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--keys=c Escape"},
       "--keys: unknown key 'Escape' (key names as in a script's key lines: c, Down, Esc, "
       "Alt+F1, 0x00,0x48)"},
      {{"--keys= \t"}, "--keys needs key names, such as 'c Down'"},
      {{"--keys=c c c c c c c c", "--keys=d d d d d d d d"},
       "--keys takes at most 15 keys, as many as the keyboard buffer holds"},
      {{"--cycle=0"}, "--cycle wants seconds from 0.1 to 86400 (a day), not '0'"},
      {{"--cycle=0.05"}, "--cycle wants seconds from 0.1 to 86400 (a day), not '0.05'"},
      {{"--cycle=86401"}, "--cycle wants seconds from 0.1 to 86400 (a day), not '86401'"},
      {{"--cycle=1e3"}, "--cycle wants seconds from 0.1 to 86400 (a day), not '1e3'"},
      {{"--cycle=-5"}, "--cycle wants seconds from 0.1 to 86400 (a day), not '-5'"},
      {{"--cycle=nan"}, "--cycle wants seconds from 0.1 to 86400 (a day), not 'nan'"},
      {{"--cycle="}, "--cycle wants seconds from 0.1 to 86400 (a day), not ''"},
      {{"--export=d", "--keys=z"},
       "--keys applies to the terminal mode, --window, --fullscreen, --console and --script only, "
       "not to --export"},
      {{"--cycle=9", "--export=d"},
       "--cycle applies to the terminal mode, --window, --fullscreen, --console and --script only, "
       "not to --export"},
  };
  for (const auto& bad : cases) {
    try {
      parseOptions(bad.args);
      // Reached only when parsing succeeds. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << bad.args[0] << " accepted";
    } catch (const UsageError& error) {
      // The whole text is compared, so a change of wording in the program has to be made here too.
      EXPECT_EQ(std::string(error.what()), bad.message) << bad.args[0];
    }
  }
}

// The real binary: the keys typed ahead and the cycle's Downs in the trace of a scripted run.
std::vector<std::string> enteredScreens(const std::string& trace) {
  std::vector<std::string> screens;
  for (std::size_t at = trace.find("enter "); at != std::string::npos;
       at = trace.find("enter ", at + 1)) {
    // Takes what lies between "enter " and the end of its line. For "enter Dots\n" at position 0
    // the newline is at 10, and 10 - 0 - 6 leaves the four letters of the name.
    screens.push_back(trace.substr(at + 6, trace.find('\n', at) - at - 6));
  }
  return screens;
}

TEST(UnattendedScriptedRun, KeysTypedAheadComeBeforeTheScriptsKeys) {
  const auto run = testing::runChroma80("--script - --keys 'c Down'", "key Esc\nkey Esc\n");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // The first MainMenu is the start of the program. c and Down give the next two, the first Esc
  // goes back to the menu, and the second exits without entering a screen.
  EXPECT_EQ(enteredScreens(run.out),
            (std::vector<std::string>{"MainMenu", "ColourBars", "Crosshatch", "MainMenu"}));
}

TEST(UnattendedScriptedRun, TheCycleStepsRoundTheRingUntilAKeyIsPressed) {
  // 18 ticks a second: a Down at 18, 36 and 54 ticks after the random fill starts; then z goes
  // back to the fill and the next 60 ticks bring no Down.
  const auto run = testing::runChroma80("--script - --keys z --cycle 1",
                                        "ticks 60\nkey z\nticks 60\nkey Esc\nkey Esc\n");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // The three Downs lead from the fill to the menu, the colour bars and the crosshatch; a fourth
  // would be due at tick 72, after the 60 are over. The second RandomFill is the typed z, and the
  // last MainMenu the first Esc.
  EXPECT_EQ(enteredScreens(run.out),
            (std::vector<std::string>{"MainMenu", "RandomFill", "MainMenu", "ColourBars",
                                      "Crosshatch", "RandomFill", "MainMenu"}));
}

}  // namespace
}  // namespace chroma80
