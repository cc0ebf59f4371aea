// The one loop every front-end runs, on a fake device and a fake clock: which frames the device is
// given, how long it is asked to wait, and what pollKey gives.
#include "platform/common/front_end.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "console/errors.h"

namespace chroma80 {
namespace {

// One putFrame call as the tests look at it afterwards. The first byte is copied out of the
// screen, and is 0 when the frame had none, so had_screen tells that case from a screen that
// starts with 0.
struct Put {
  bool had_screen;
  std::uint8_t first_byte;  // of the screen put, where there was one
  bool blink_visible;
  Millis at_ms;
};

// Records what the loop asks of it; a wait delivers the keys queued for it. The fake clock moves
// only where a test moves it.
class FakeDevice final : public DisplayDevice {
 public:
  bool blinkChangesLook(const ScreenBuffer& screen) const override {
    // Only the exact value 0x8F counts, so a screen made with the default attribute 0x07 never
    // blinks here.
    return blinks && screen[1] == 0x8F;  // a blinking attribute in the first cell
  }
  bool putFrame(const FrameToShow& frame) override {
    puts.push_back({frame.screen != nullptr, frame.screen ? (*frame.screen)[0] : std::uint8_t{0},
                    frame.blink_visible, frame.now_ms});
    // False tells the loop that nothing was sent, and then the frame interval does not delay the
    // next frame.
    return sends;
  }
  std::optional<Millis> deadline(Millis) override { return next_deadline; }
  void awaitInput(int timeout_ms) override {
    // Recorded as asked: -1 is a wait until input, 0 a look without waiting, and anything above is
    // milliseconds.
    waits.push_back(timeout_ms);
    // The keys go into the loop's own queue during the wait, so the pollKey that is waiting can
    // return them. Clearing the list delivers each key once.
    for (const KeyString& key : arriving) loop->keys().push(key);
    arriving.clear();
  }

  // Set by the fixture's constructor; awaitInput needs it as soon as keys are arriving.
  FrontEnd* loop = nullptr;
  Millis now_ms = 10'000;
  Millis to_tick_ms = 40;
  std::uint32_t ticks = 1234;
  bool blinks = true;
  bool sends = true;
  // A point in time on the now_ms clock, not a length; empty when the device has nothing to wait
  // for.
  std::optional<Millis> next_deadline;
  std::vector<KeyString> arriving;
  std::vector<Put> puts;
  std::vector<int> waits;
};

class FrontEndTest : public ::testing::Test {
 protected:
  // The lambdas read the device's fields at each call, so a test moves the clock just by assigning
  // to now_ms.
  FrontEndTest()
      : loop_(device_, {[this] { return device_.now_ms; }, [this] { return device_.ticks; },
                        [this] { return device_.to_tick_ms; }}) {
    device_.loop = &loop_;
  }

  static ScreenBuffer screenOf(std::uint8_t first_byte, std::uint8_t first_attribute = 0x07) {
    ScreenBuffer screen{};
    screen[0] = first_byte;
    screen[1] = first_attribute;
    return screen;
  }

  // Declared before loop_, because members are built in this order and the loop is given the
  // device.
  FakeDevice device_;
  FrontEnd loop_;
};

TEST_F(FrontEndTest, AKeyWaitingIsGivenWithoutAFrameOrAWait) {
  loop_.keys().push(KeyString::ascii('a'));
  loop_.show(screenOf('x'));
  EXPECT_EQ(loop_.pollKey(), KeyString::ascii('a'));
  EXPECT_TRUE(device_.puts.empty());
  EXPECT_TRUE(device_.waits.empty());
}

TEST_F(FrontEndTest, ANewScreenGoesOutOnceAndAStillOneSleepsUntilInput) {
  loop_.show(screenOf('x'));
  EXPECT_EQ(loop_.pollKey(), KeyString{});
  ASSERT_EQ(device_.puts.size(), 1u);
  EXPECT_TRUE(device_.puts[0].had_screen);
  EXPECT_EQ(device_.puts[0].first_byte, 'x');
  EXPECT_EQ(device_.waits, std::vector<int>{-1});

  device_.arriving = {KeyString::ascii('b')};
  // A new buffer with equal contents, so the loop has to compare the bytes and not the address.
  loop_.show(screenOf('x'));  // the same screen again
  EXPECT_EQ(loop_.pollKey(), KeyString::ascii('b'));
  EXPECT_EQ(device_.puts.size(), 1u) << "an unchanged screen is not put again";
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(device_.waits, (std::vector<int>{-1, -1}));
}

TEST_F(FrontEndTest, ASecondScreenWaitsForTheFrameIntervalAndTheWaitEndsThen) {
  loop_.show(screenOf('x'));
  loop_.pollKey();
  loop_.show(screenOf('y'));
  loop_.pollKey();
  EXPECT_EQ(device_.puts.size(), 1u) << "too soon after the last frame";
  // The clock has not moved since the first frame, so the whole interval is still to wait.
  EXPECT_EQ(device_.waits.back(), kFrameIntervalMs) << "the wait ends when the frame may go";
  device_.now_ms += kFrameIntervalMs;
  loop_.pollKey();
  ASSERT_EQ(device_.puts.size(), 2u);
  EXPECT_EQ(device_.puts[1].first_byte, 'y');
  EXPECT_EQ(device_.puts[1].at_ms, device_.puts[0].at_ms + kFrameIntervalMs);
}

TEST_F(FrontEndTest, AFrameThatSentNothingDoesNotHoldTheNextBack) {
  device_.sends = false;
  loop_.show(screenOf('x'));
  loop_.pollKey();
  device_.sends = true;
  loop_.show(screenOf('y'));
  loop_.pollKey();
  ASSERT_EQ(device_.puts.size(), 2u);
  // Both frames go out at 10000 ms, with no interval between them.
  EXPECT_EQ(device_.puts[1].at_ms, device_.puts[0].at_ms);
}

TEST_F(FrontEndTest, TheClockReadEndsTheNextWaitAtTheTickOnly) {
  loop_.show(screenOf('x'));
  // Reading the ticks is what makes the next wait end at the tick, 40 ms away; that wait uses the
  // reading up.
  EXPECT_EQ(loop_.ticksSinceMidnight(), 1234u);
  loop_.pollKey();
  EXPECT_EQ(device_.waits, std::vector<int>{40});
  loop_.pollKey();
  EXPECT_EQ(device_.waits, (std::vector<int>{40, -1})) << "the clock was not read again";
}

TEST_F(FrontEndTest, TheDevicesDeadlineEndsTheWait) {
  loop_.show(screenOf('x'));
  loop_.pollKey();
  // With the clock at 10000 the deadline is 10007, which gives a wait of 7. The poll before has
  // already put the frame, so no frame is due earlier.
  device_.next_deadline = device_.now_ms + 7;
  loop_.pollKey();
  EXPECT_EQ(device_.waits.back(), 7);
}

TEST_F(FrontEndTest, ABlinkingScreenWakesForItsPhasesWhileTheDeviceDrawsThem) {
  loop_.show(screenOf('x', 0x8F));
  loop_.pollKey();
  EXPECT_NE(device_.waits.back(), -1) << "the blink phase changes the look";
  for (int i = 0; i < 4; ++i) {
    // The clock moves by just the wait the loop asked for, so each poll comes at the moment it
    // wanted to wake.
    device_.now_ms += device_.waits.back();
    loop_.pollKey();
  }
  bool both_phases = false;
  for (const Put& put : device_.puts) both_phases = both_phases || !put.blink_visible;
  EXPECT_TRUE(both_phases);

  device_.blinks = false;  // the device blinks by itself from now on
  // The loop has to be told that the device's answer about blinking is now different.
  loop_.blinkRuleChanged();
  const std::size_t puts = device_.puts.size();
  loop_.pollKey();
  EXPECT_EQ(device_.waits.back(), -1);
  EXPECT_EQ(device_.puts.size(), puts);
}

TEST_F(FrontEndTest, ARedrawNeededPutsTheSameScreenAgain) {
  loop_.show(screenOf('x'));
  loop_.pollKey();
  loop_.redrawNeeded();
  // Past the frame interval, so that only the redraw decides whether the unchanged screen is put.
  device_.now_ms += kFrameIntervalMs;
  loop_.pollKey();
  ASSERT_EQ(device_.puts.size(), 2u);
  EXPECT_EQ(device_.puts[1].first_byte, 'x');
}

TEST_F(FrontEndTest, HeldFramesWaitUntilReleased) {
  loop_.show(screenOf('x'));
  loop_.pollKey();
  loop_.holdFramesUntil(device_.now_ms + 500);
  loop_.show(screenOf('y'));
  loop_.pollKey();
  EXPECT_EQ(device_.puts.size(), 1u);
  // The hold ends at 10500, later than the frame interval would, so the wait is the full 500.
  EXPECT_EQ(device_.waits.back(), 500);
  loop_.releaseFrames();
  device_.now_ms += kFrameIntervalMs;  // well before the hold would end
  loop_.pollKey();
  EXPECT_EQ(device_.puts.size(), 2u);
}

TEST_F(FrontEndTest, AFrameBeforeAnyScreenHasNone) {
  // Nothing was shown, yet the first poll still puts a frame, with a null screen.
  loop_.pollKey();
  ASSERT_EQ(device_.puts.size(), 1u);
  EXPECT_FALSE(device_.puts[0].had_screen);
}

TEST_F(FrontEndTest, AnEndAskedForEndsTheNextPollThoughKeysWait) {
  loop_.keys().push(KeyString::ascii('a'));
  loop_.endAtNextPoll(7);
  try {
    // The request to end comes before the queued key: pollKey throws instead of returning 'a', and
    // the status travels in the exception.
    loop_.pollKey();
    FAIL() << "no end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_status, 7);
  }
  EXPECT_TRUE(device_.waits.empty());
}

TEST_F(FrontEndTest, TakingWaitingKeysDoesNotWait) {
  device_.arriving = {KeyString::ascii('q')};
  loop_.takeWaitingKeys();
  // A timeout of 0 collects what has arrived; the key then stays queued for the next pollKey.
  EXPECT_EQ(device_.waits, std::vector<int>{0});
  EXPECT_EQ(loop_.pollKey(), KeyString::ascii('q'));
}

}  // namespace
}  // namespace chroma80
