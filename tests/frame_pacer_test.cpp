// The pacer driven by a fake clock: what a front-end would draw and how long it would sleep.
#include "platform/time/frame_pacer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace chroma80 {
namespace {

constexpr std::optional<Millis> kUntilInput;
constexpr Millis kFarTick = 1'000'000;  // where no clock was read, the tick must not matter

// One thing that happens to a front-end at a time, and what the pacer must then say.
struct Step {
  enum What {
    ScreenChanged,
    Redraw,
    Blinking,
    Still,
    ClockRead,
    Drew,
    DrewNothing,
    Waited,
    Hold,  // until `deadline`
    Release,
    Check
  };
  What what;
  Millis at_ms = 0;
  std::optional<bool> due = std::nullopt;     // Check: the blink phase of a frame due, or none
  std::optional<Millis> sleep = kUntilInput;  // Check: the wait from at_ms
  Millis to_tick_ms = kFarTick;               // Check: the clock's next tick, from at_ms
  std::optional<Millis> deadline = std::nullopt;
};

struct PacerCase {
  const char* what;
  std::vector<Step> steps;
};

// Each case starts after a first frame drawn at 1000 ms (blink visible, the phase there).
const PacerCase kPacerCases[] = {
    {"a still screen that reads no clock sleeps until input",
     {{Step::Check, 1001, std::nullopt, kUntilInput},
      {Step::Check, 50'000, std::nullopt, kUntilInput}}},
    {"a new screen right after a frame waits for the frame interval",
     {{Step::ScreenChanged, 1005},
      {Step::Check, 1005, std::nullopt, 11},
      {Step::Check, 1016, true, 0}}},
    {"a redraw (a new size) is a frame like a new screen",
     {{Step::Redraw, 1100}, {Step::Check, 1100, true, 0}}},
    {"the clock read ends the wait at the next tick, and only the next wait",
     {{Step::ClockRead, 1002},
      {Step::Check, 1002, std::nullopt, 40, 40},
      {Step::Waited, 1042},
      {Step::Check, 1042, std::nullopt, kUntilInput, 55}}},
    {"a blinking screen wakes at the blink's phase changes and draws the other phase",
     {{Step::Blinking, 1000},
      {Step::Check, 1001, std::nullopt, 142},
      {Step::Check, 1143, false, 0},
      {Step::Drew, 1143, false},
      {Step::Check, 1144, std::nullopt, 228}}},
    {"a phase change just after a frame is drawn when the next frame may go out, not woken for "
     "twice",
     {{Step::Blinking, 1000},
      {Step::ScreenChanged, 1135},
      {Step::Drew, 1135, true},
      {Step::Check, 1136, std::nullopt, 15},
      {Step::Check, 1143, std::nullopt, 8},
      {Step::Check, 1151, false, 0}}},
    {"a screen that stopped blinking wakes no more",
     {{Step::Blinking, 1000}, {Step::Still, 1000}, {Step::Check, 1143, std::nullopt, kUntilInput}}},
    {"a frame that sent nothing does not hold back the next",
     {{Step::ScreenChanged, 1100},
      {Step::DrewNothing, 1100, true},
      {Step::ScreenChanged, 1101},
      {Step::Check, 1101, true, 0}}},
    {"another deadline (a half-read key) wins where it comes first",
     {{Step::ClockRead, 1000},
      {Step::Check, 1000, std::nullopt, 50, 54, 1050},
      {Step::Check, 1000, std::nullopt, 54, 54, 1200}}},
    {"an overdue frame is a wait of 0",
     {{Step::ScreenChanged, 1100}, {Step::Check, 1300, false, 0}}},
    {"a held frame waits for the hold's end, and the clock's ticks still wake",
     {{Step::Hold, 1020, std::nullopt, kUntilInput, kFarTick, 1500},
      {Step::ScreenChanged, 1020},
      {Step::Check, 1020, std::nullopt, 480},
      {Step::ClockRead, 1030},
      {Step::Check, 1030, std::nullopt, 40, 40},
      {Step::Check, 1500, true, 0}}},
    {"a released hold lets the frame out at once",
     {{Step::Hold, 1020, std::nullopt, kUntilInput, kFarTick, 5000},
      {Step::ScreenChanged, 1020},
      {Step::Release, 1200},
      {Step::Check, 1200, false, 0}}},
    {"a held blinking screen wakes for no phase change before the hold's end",
     {{Step::Blinking, 1000},
      {Step::Hold, 1001, std::nullopt, kUntilInput, kFarTick, 1300},
      {Step::Check, 1143, std::nullopt, 157},
      {Step::Check, 1300, false, 0}}},
    {"a phase change just before a tick waits for the tick and is drawn with it",
     {{Step::Blinking, 1000},
      {Step::ClockRead, 1140},
      {Step::Check, 1140, std::nullopt, 14, 14},
      {Step::Check, 1143, false, 11, 11},
      {Step::ClockRead, 1140},
      {Step::Check, 1140, std::nullopt, 3, 30}}},
};

TEST(FramePacer, DrawsAndSleepsAsEachCaseSays) {
  for (const PacerCase& c : kPacerCases) {
    FramePacer pacer;
    pacer.frameDrawn(1000, true);
    int index = 0;
    for (const Step& step : c.steps) {
      const std::string where = std::string(c.what) + ", step " + std::to_string(index++);
      switch (step.what) {
        case Step::ScreenChanged:
        case Step::Redraw:
          pacer.redrawNeeded();
          break;
        case Step::Blinking:
          pacer.setBlinkChangesLook(true);
          break;
        case Step::Still:
          pacer.setBlinkChangesLook(false);
          break;
        case Step::ClockRead:
          pacer.clockRead();
          break;
        case Step::Drew:
          pacer.frameDrawn(step.at_ms, step.due.value_or(true));
          break;
        case Step::DrewNothing:
          pacer.frameDrawn(step.at_ms, step.due.value_or(true), false);
          break;
        case Step::Waited:
          pacer.waited();
          break;
        case Step::Hold:
          pacer.holdFramesUntil(*step.deadline);
          break;
        case Step::Release:
          pacer.releaseFrames();
          break;
        case Step::Check:
          EXPECT_EQ(pacer.frameDue(step.at_ms), step.due) << where;
          EXPECT_EQ(pacer.sleepFor(step.at_ms, step.to_tick_ms, step.deadline), step.sleep)
              << where;
          break;
      }
    }
  }
}

// The random fill stores a byte once a clock tick and reads the clock at every poll, and some of
// its cells blink. Run as a front-end runs it for a minute of fake time: every wake-up must find a
// tick or a blink phase change to act on, never nothing.
TEST(FramePacer, TheRandomFillWakesOnlyForATickOrABlinkChange) {
  constexpr double kTickMs = 65536.0 * 1000.0 / 1'193'182.0;  // 54.925 ms
  const auto tickAt = [&](Millis ms) { return static_cast<long>(ms / kTickMs); };
  const auto toNextTick = [&](Millis ms) {
    return static_cast<Millis>((tickAt(ms) + 1) * kTickMs - static_cast<double>(ms)) + 1;
  };
  FramePacer pacer;
  pacer.setBlinkChangesLook(true);
  Millis now = 0;
  long tick_seen = -1;
  int wakes = 0, ticks = 0, blink_changes = 0;
  bool blink_drawn = blinkVisibleAt(0);
  while (now < 60'000) {
    // The screen loop: read the clock, store a byte where the tick moved on, show, poll.
    pacer.clockRead();
    const bool new_tick = tickAt(now) != tick_seen;
    if (new_tick) {
      tick_seen = tickAt(now);
      pacer.redrawNeeded();
    }
    const bool blink_changed = blinkVisibleAt(now) != blink_drawn;
    if (const std::optional<bool> phase = pacer.frameDue(now)) {
      pacer.frameDrawn(now, *phase);
      blink_drawn = *phase;
    }
    if (wakes > 0) {
      ASSERT_TRUE(new_tick || blink_changed) << "woken for nothing at " << now << " ms";
      ticks += new_tick;
      blink_changes += blink_changed && !new_tick;
    }
    const std::optional<Millis> sleep = pacer.sleepFor(now, toNextTick(now));
    ASSERT_TRUE(sleep.has_value()) << "the fill must wake at its next tick";
    ASSERT_GT(*sleep, 0) << "a wait of 0 at " << now << " ms would spin";
    pacer.waited();
    now += *sleep;
    ++wakes;
  }
  // A minute holds 1092 ticks and 262 blink phase changes; some changes fall into a tick's frame.
  EXPECT_GE(ticks, 1090);
  EXPECT_GT(blink_changes, 100) << "the blink must still wake where no tick is near";
  EXPECT_LE(wakes, 1092 + 263);
  std::printf("%d wake-ups: %d ticks, %d blink changes alone\n", wakes, ticks, blink_changes);
}

}  // namespace
}  // namespace chroma80
