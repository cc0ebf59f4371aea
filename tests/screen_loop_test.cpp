// The loop with a fake platform: the signals' tone series, the order of the steps, the random
// fill on a hand-driven clock.
#include "menu/screen_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_measure.h"
#include "console/errors.h"
#include "fake_platform.h"
#include "golden_screens.h"
#include "patterns/patterns.h"
#include "platform/audio/square_wave.h"

namespace chroma80 {
namespace {

// A cell that no screen leaves as '*'.
constexpr int kMark = 2 * (12 * 80 + 70);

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

// Each signal as it is heard: its pieces of one pitch each, as the signal table states them (three
// equal tones are heard as one three times as long), measured from the samples the speaker's wave
// makes of what the signal queues.
TEST(ToneSignals, EachSoundsAsItsTableSays) {
  struct Heard {
    double hz, ticks;
  };
  const struct {
    ToneSignal signal;
    std::vector<Heard> heard;
  } cases[] = {
      {ToneSignal::StartupJingle, {{1500, 1.5}, {2300, 1.5}}},
      {ToneSignal::AcknowledgeChirp, {{2200, 1.5}}},
      {ToneSignal::ErrorBuzz, {{80, 9}}},
      {ToneSignal::ReturnTone, {{1500, 3}}},
  };
  constexpr double kTickSeconds = 65536 / 1193182.0;
  for (const auto& c : cases) {
    testing::FakePlatform fake;
    Console console{fake.platform()};
    playSignal(console, c.signal);
    SquareWave wave(testing::kSampleRateHz, kSpeakerLevel);
    std::vector<float> samples(static_cast<std::size_t>(testing::kSampleRateHz));
    std::size_t next = 0;
    wave.fill(samples, [&]() -> std::optional<PreparedTone> {
      if (next == fake.tones.size()) return std::nullopt;
      return wave.prepare(fake.tones[next++]);
    });
    // The pieces: where the pitch changes, found from the zero crossings' spacing.
    const std::vector<testing::Stretch> sound = testing::soundingStretches(samples, 0);
    ASSERT_EQ(sound.size(), 1u) << signalName(c.signal) << ": heard without a gap";
    double start = static_cast<double>(sound[0].first);
    for (std::size_t i = 0; i < c.heard.size(); ++i) {
      const Heard& piece = c.heard[i];
      const double length = piece.ticks * kTickSeconds * testing::kSampleRateHz;
      const auto first = static_cast<std::size_t>(start),
                 end = static_cast<std::size_t>(start + length);
      EXPECT_NEAR(testing::frequencyOf(samples, first + 50, end - 50), piece.hz, piece.hz * 0.005)
          << signalName(c.signal) << " piece " << i;
      start += length;
    }
    EXPECT_NEAR(static_cast<double>(sound[0].end) - start, 0, 0.002 * testing::kSampleRateHz)
        << signalName(c.signal) << ": its whole length";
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

// What stands on the screen when a refused key buzzes: a mark put there while the buzz sounds is
// still there when the program next looks for a key, unless the screen was drawn again. The menu
// waits on unchanged; a pattern screen is drawn again.
TEST(RefusedKey, OnTheMenuTheScreenStaysAsItIsOnAPatternItIsDrawnAgain) {
  // Marks the screen as the buzz's first tone is queued, after the key was refused.
  struct MarkingPlatform : testing::FakePlatform {
    void play(const Tone& tone) override {
      FakePlatform::play(tone);
      if (tone.frequency_hz == 80 && console && !marked) {
        console->storeScreenByte(kMark, 0x2A);
        marked = true;
      }
    }
    Console* console = nullptr;
    bool marked = false;
  };
  struct Case {
    const char* name;
    std::vector<KeyString> keys;  // ending with the refused key
    bool mark_kept;
  };
  const Case cases[] = {
      {"on the menu", {KeyString::ascii('5')}, true},
      {"on the colour bars", {KeyString::ascii('c'), KeyString::ascii('5')}, false},
  };
  for (const auto& c : cases) {
    MarkingPlatform platform;
    Console console(platform.platform());
    platform.console = &console;
    platform.keys.assign(c.keys.begin(), c.keys.end());
    platform.addEmptyPolls(1);  // the poll that shows the screen after the buzz
    LoopObserver quiet;
    try {
      runProgram(console, testing::kTestCredits, quiet);
    } catch (const ProgramEnd&) {
    }
    ASSERT_TRUE(platform.marked) << c.name << ": the key was not refused";
    EXPECT_EQ(platform.last_shown[kMark] == 0x2A, c.mark_kept) << c.name;
  }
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
