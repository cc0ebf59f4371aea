// The loop with a fake platform: the signals' tone series, what is seen and heard at each key,
// the random fill on a hand-driven clock.
#include "menu/screen_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_measure.h"
#include "console/errors.h"
#include "fake_platform.h"
#include "golden_screens.h"
#include "menu/tone_signals.h"
#include "patterns/patterns.h"
#include "platform/audio/square_wave.h"

namespace chroma80 {
namespace {

// A cell that no screen leaves as '*'.
constexpr int kMark = 2 * (12 * 80 + 70);

// A tone as the speaker is given it: its pitch and its length.
using Sounded = std::pair<std::uint32_t, std::uint32_t>;

std::vector<Sounded> soundedOf(const std::vector<Tone>& tones) {
  std::vector<Sounded> sounded;
  for (const Tone& tone : tones) sounded.emplace_back(tone.divisor, tone.thirty_seconds);
  return sounded;
}

// The tones of these signals one after another, as the speaker is given them.
std::vector<Sounded> tonesOf(std::initializer_list<ToneSignal> signals) {
  std::vector<Sounded> sounded;
  for (const ToneSignal signal : signals) {
    testing::FakePlatform fake;
    Console console{fake.platform()};
    playSignal(console, signal);
    const std::vector<Sounded> more = soundedOf(fake.tones);
    sounded.insert(sounded.end(), more.begin(), more.end());
  }
  return sounded;
}

// What the user saw when the program took a key, and what had been heard by then.
struct SeenAndHeard {
  ScreenId screen;
  std::initializer_list<ToneSignal> heard;
};

class LoopTest : public ::testing::Test {
 protected:
  int run() {
    try {
      runProgram(console, testing::kTestCredits, quiet);
    } catch (const ProgramEnd& end) {
      return end.exit_status;
    }
  }

  // At each key taken, the screen shown and the tones queued before it.
  void expectAtEachKey(const std::vector<SeenAndHeard>& expected) {
    ASSERT_EQ(fake.keys_read.size(), expected.size());
    const std::vector<Sounded> all = soundedOf(fake.tones);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE("key " + std::to_string(i));
      EXPECT_TRUE(
          testing::sameScreen(testing::expectedScreen(expected[i].screen, testing::kTestCredits),
                              fake.keys_read[i].screen));
      const std::vector<Sounded> heard = tonesOf(expected[i].heard);
      ASSERT_EQ(fake.keys_read[i].tones_before, heard.size());
      EXPECT_EQ(std::vector<Sounded>(all.begin(), all.begin() + heard.size()), heard);
    }
  }

  testing::FakePlatform fake;
  Console console{fake.platform()};
  LoopObserver quiet;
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
  using enum ToneSignal;
  expectAtEachKey({{ScreenId::MainMenu, {StartupJingle}},
                   {ScreenId::ColourBars, {StartupJingle, AcknowledgeChirp}},
                   {ScreenId::MainMenu, {StartupJingle, AcknowledgeChirp, ReturnTone}}});
  EXPECT_EQ(soundedOf(fake.tones),
            tonesOf({StartupJingle, AcknowledgeChirp, ReturnTone, ReturnTone}));
  EXPECT_EQ(fake.finishes, 1) << "the last tones are heard out before the end";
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
  using enum ToneSignal;
  expectAtEachKey({
      {ScreenId::MainMenu, {StartupJingle}},
      {ScreenId::Crosshatch, {StartupJingle, AcknowledgeChirp}},
      {ScreenId::Crosshatch, {StartupJingle, AcknowledgeChirp, ErrorBuzz}},
      {ScreenId::Dots, {StartupJingle, AcknowledgeChirp, ErrorBuzz, AcknowledgeChirp}},
      {ScreenId::MainMenu,
       {StartupJingle, AcknowledgeChirp, ErrorBuzz, AcknowledgeChirp, ReturnTone}},
  });
  EXPECT_EQ(soundedOf(fake.tones), tonesOf({StartupJingle, AcknowledgeChirp, ErrorBuzz,
                                            AcknowledgeChirp, ReturnTone, ReturnTone}));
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
  const std::vector<Sounded> buzz = tonesOf({ToneSignal::ErrorBuzz});
  const std::vector<Sounded> sounded = soundedOf(fake.tones);
  ASSERT_GE(sounded.size(), buzz.size());
  EXPECT_EQ(
      std::vector<Sounded>(sounded.end() - static_cast<std::ptrdiff_t>(buzz.size()), sounded.end()),
      buzz)
      << "the refused key buzzed last";
}

}  // namespace
}  // namespace chroma80
