// The loop with a fake platform: the signals' tone series, the order of the steps, the random
// fill on a hand-driven clock.
#include "menu/screen_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/errors.h"
#include "fake_platform.h"
#include "golden_screens.h"
#include "patterns/patterns.h"

namespace chroma80 {
namespace {

struct RecordingObserver : LoopObserver {
  void screenEntered(ScreenId s) override {
    steps.push_back("enter " + std::string(screenName(s)));
  }
  void signalPlayed(ToneSignal s) override {
    steps.push_back("signal " + std::string(signalName(s)));
  }
  void keptWaiting() override { steps.push_back("stay"); }
  void programEnding() override { steps.push_back("exit"); }
  std::vector<std::string> steps;
};

std::vector<std::pair<float, float>> asPairs(const std::vector<Tone>& tones) {
  std::vector<std::pair<float, float>> pairs;
  for (const Tone& t : tones) pairs.emplace_back(t.frequency_hz, t.duration_ticks);
  return pairs;
}

class LoopTest : public ::testing::Test {
 protected:
  int run() {
    try {
      runProgram(console, testing::kTestCredits, observer);
    } catch (const ProgramEnd& end) {
      return end.exit_status;
    }
  }
  testing::FakePlatform fake;
  Console console{fake.platform()};
  RecordingObserver observer;
};

TEST(ToneSignals, SeriesOfEachSignal) {
  using P = std::vector<std::pair<float, float>>;
  struct Case {
    ToneSignal signal;
    P tones;
  };
  const Case cases[] = {
      {ToneSignal::StartupJingle,
       {{1500, 0.5f}, {1500, 0.5f}, {1500, 0.5f}, {2300, 0.5f}, {2300, 0.5f}, {2300, 0.5f}}},
      {ToneSignal::AcknowledgeChirp, {{2200, 0.5f}, {2200, 0.5f}, {2200, 0.5f}}},
      {ToneSignal::ErrorBuzz, {{80, 3}, {80, 3}, {80, 3}}},
      {ToneSignal::ReturnTone, {{1500, 1}, {1500, 1}, {1500, 1}}},
  };
  for (const auto& c : cases) {
    testing::FakePlatform fake;
    Console console{fake.platform()};
    playSignal(console, c.signal);
    EXPECT_EQ(asPairs(fake.tones), c.tones) << signalName(c.signal);
  }
}

TEST_F(LoopTest, EscOnTheMenuPlaysTheReturnToneClearsAndEndsAfterTheTones) {
  fake.keys = {KeyString::ascii('c'), KeyString::ascii(27), KeyString::ascii(27)};
  EXPECT_EQ(run(), 0);
  const std::vector<std::string> expected{
      "signal StartupJingle", "enter MainMenu", "signal AcknowledgeChirp", "enter ColourBars",
      "signal ReturnTone",    "enter MainMenu", "signal ReturnTone",       "exit"};
  EXPECT_EQ(observer.steps, expected);
  EXPECT_EQ(fake.finishes, 1);
  EXPECT_EQ(fake.tones.size(), 6u + 3 + 3 + 3);
  EXPECT_TRUE(
      testing::sameScreen(testing::expectedScreen(ScreenId::RandomFill, {}), fake.last_shown))
      << "a cleared light grey screen is left behind";
}

TEST_F(LoopTest, ARefusedKeyOnTheMenuBuzzesAndStaysWithoutARedraw) {
  fake.keys = {KeyString::ascii('5'), KeyString::ascii(27)};
  EXPECT_EQ(run(), 0);
  const std::vector<std::string> expected{"signal StartupJingle", "enter MainMenu",
                                          "signal ErrorBuzz",     "stay",
                                          "signal ReturnTone",    "exit"};
  EXPECT_EQ(observer.steps, expected);
}

TEST_F(LoopTest, KeysTypedAheadAreTakenInOrder) {
  fake.keys = {KeyString::ascii('x'), KeyString::ascii('5'), KeyString::extended(80),
               KeyString::ascii(27), KeyString::ascii(27)};
  EXPECT_EQ(run(), 0);
  const std::vector<std::string> expected{
      "signal StartupJingle", "enter MainMenu",   "signal AcknowledgeChirp", "enter Crosshatch",
      "signal ErrorBuzz",     "enter Crosshatch", "signal AcknowledgeChirp", "enter Dots",
      "signal ReturnTone",    "enter MainMenu",   "signal ReturnTone",       "exit"};
  EXPECT_EQ(observer.steps, expected);
}

class RandomFillTest : public ::testing::Test {
 protected:
  testing::FakePlatform fake;
  Console console{fake.platform()};
  ScreenBuffer cleared = testing::expectedScreen(ScreenId::RandomFill, {});
};

TEST_F(RandomFillTest, AtMidnightStoresZeroAtOffset125ThenOneTickLater112At914) {
  drawRandomFill(console);
  fake.advance_clock_per_empty_poll = true;
  fake.keys = {KeyString{}, KeyString::ascii('q')};
  EXPECT_EQ(fillUntilKey(console), KeyString::ascii('q'));
  ScreenBuffer expected = cleared;
  expected[125] = 0;
  expected[914] = 112;
  EXPECT_TRUE(testing::sameScreen(expected, console.screen().buffer()));
  EXPECT_EQ(fake.polls, 2) << "one poll after every store";
}

TEST_F(RandomFillTest, AStandingClockChangesAtMostOneByte) {
  fake.ticks = 123456;
  drawRandomFill(console);
  fake.addEmptyPolls(5000);
  fake.keys.push_back(KeyString::ascii('q'));
  fillUntilKey(console);
  int changed = 0;
  for (int i = 0; i < kScreenBytes; ++i) changed += console.screen().buffer()[i] != cleared[i];
  EXPECT_LE(changed, 1);
  EXPECT_EQ(fake.polls, 5001);
}

TEST_F(RandomFillTest, ARunningClockKeepsEveryStoreInsideTheBuffer) {
  drawRandomFill(console);
  fake.addEmptyPolls(200000);
  fake.advance_clock_per_empty_poll = true;
  fake.keys.push_back(KeyString::ascii('q'));
  EXPECT_NO_THROW(fillUntilKey(console));
}

TEST_F(LoopTest, ARefusedKeyRestartsTheFillOnAClearedScreen) {
  fake.advance_clock_per_empty_poll = true;
  fake.keys = {KeyString::ascii('z'), KeyString{}, KeyString::ascii('5')};
  EXPECT_EQ(run(), testing::FakePlatform::kKeysRanOut);
  // The first fill stored at ticks 0 and 1; after the refused key the screen was cleared and
  // only the store of tick 1 is on it.
  ScreenBuffer expected = testing::expectedScreen(ScreenId::RandomFill, {});
  expected[914] = 112;
  EXPECT_TRUE(testing::sameScreen(expected, fake.last_shown));
  const std::vector<std::string> tail(observer.steps.end() - 2, observer.steps.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"signal ErrorBuzz", "enter RandomFill"}));
}

}  // namespace
}  // namespace chroma80
