// The VT guard alone, in the test's own process, on a fake VT: what it gives back when it is
// refused the keyboard, what it gives back of what it found (a keyboard left raw, a blanking
// interval in seconds, the lights), and that nothing sounds or waits to be read after the end.
#include <gtest/gtest.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/vt/vt_guard.h"
#include "tests/fake_vt.h"

namespace chroma80::testing {
namespace {

// A fake text console of 25 rows and the pipe its scan codes come through.
class GuardedVt : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = makeFakeVtState(25, 80, false);
    ASSERT_EQ(::pipe(keys_), 0);
    vt_.emplace(*state_, keys_[0]);
  }
  void TearDown() override {
    vt_.reset();
    for (int fd : keys_) ::close(fd);
    releaseFakeVtState(state_);
  }
  int waitingBytes() const {
    int waiting = -1;
    EXPECT_EQ(::ioctl(keys_[0], FIONREAD, &waiting), 0);
    return waiting;
  }
  void type(int count) {
    const std::uint8_t make = 0x1E;
    for (int i = 0; i < count; ++i) ASSERT_EQ(::write(keys_[1], &make, 1), 1);
  }

  FakeVtState* state_ = nullptr;
  int keys_[2] = {-1, -1};
  std::optional<FakeVt> vt_;
};

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN];
}

// Refused KDSKBMODE (no right to the keyboard): the terminal's modes, already made raw, are given
// back before the refusal is reported, and a guard can be taken again afterwards.
TEST_F(GuardedVt, ARefusedKeyboardGivesTheTerminalModesBack) {
  const termios found = state_->modes;
  state_->keyboard_mode_refused = true;
  EXPECT_THROW(VtGuard guard(*vt_), VtError);
  EXPECT_TRUE(sameModes(state_->modes, found)) << "the terminal left in raw modes";
  EXPECT_EQ(state_->keyboard_mode, K_UNICODE);
  EXPECT_TRUE(state_->cursor_visible);
  state_->keyboard_mode_refused = false;
  {
    const VtGuard guard(*vt_);
    EXPECT_EQ(state_->keyboard_mode, K_RAW);
  }
  EXPECT_TRUE(sameModes(state_->modes, found));
}

// A keyboard found raw was left so by a program that died: given back as a keyboard, in Unicode
// where the terminal reads UTF-8.
TEST_F(GuardedVt, AKeyboardFoundRawIsGivenBackAsTheTerminalReads) {
  const struct {
    int found;
    bool utf8;
    int given_back;
  } cases[] = {
      {K_RAW, true, K_UNICODE},      {K_RAW, false, K_XLATE},  {K_MEDIUMRAW, true, K_UNICODE},
      {K_MEDIUMRAW, false, K_XLATE}, {K_XLATE, true, K_XLATE}, {K_UNICODE, false, K_UNICODE},
  };
  for (const auto& c : cases) {
    state_->keyboard_mode = c.found;
    if (c.utf8) {
      state_->modes.c_iflag |= IUTF8;
    } else {
      state_->modes.c_iflag &= ~static_cast<tcflag_t>(IUTF8);
    }
    { const VtGuard guard(*vt_); }
    EXPECT_EQ(state_->keyboard_mode, c.given_back)
        << "found " << c.found << (c.utf8 ? " with" : " without") << " UTF-8";
  }
}

// The kernel keeps its blanking interval in seconds, the VT's sequence sets it in minutes: given
// back rounded up, so that the monitor never blanks sooner than it did.
TEST_F(GuardedVt, TheBlankingIntervalIsGivenBackRoundedUpToMinutes) {
  const struct {
    int found_seconds;
    int given_back_seconds;
  } cases[] = {{600, 600}, {60, 60}, {61, 120}, {90, 120}, {1, 60}, {0, 0}};
  for (const auto& c : cases) {
    state_->blank_seconds = c.found_seconds;
    {
      const VtGuard guard(*vt_);
      EXPECT_EQ(state_->blank_seconds, 0) << "found " << c.found_seconds << " s";
    }
    EXPECT_EQ(state_->blank_seconds, c.given_back_seconds) << "found " << c.found_seconds << " s";
  }
}

TEST_F(GuardedVt, TheLightsShowTheKeyboardsFlagsAgainAtTheEnd) {
  VtGuard guard(*vt_);
  guard.showLocks({true, true, false});
  EXPECT_EQ(state_->leds, kNumLockFlag | kCapsLockFlag);
  guard.giveBack();
  EXPECT_EQ(state_->leds, kLedsShowFlags);
}

// A tone set after the end (the speaker's thread late) would sound on after the program.
TEST_F(GuardedVt, NothingSoundsAfterTheEnd) {
  VtGuard guard(*vt_);
  guard.sound(1193);
  EXPECT_EQ(state_->sound, 1193U);
  guard.giveBack();
  EXPECT_EQ(state_->sound, 0U);
  guard.sound(2711);
  EXPECT_EQ(state_->sound, 0U);
  EXPECT_EQ(state_->pitches_set, 1);
}

// Given back while the program thread still runs (a fault's handler on the speaker's thread), the
// keyboard and the lights stay the VT's: nothing is taken again on the way to the end.
TEST_F(GuardedVt, NothingIsTakenAgainAfterTheEnd) {
  VtGuard guard(*vt_);
  guard.showLocks({true, false, false});
  guard.giveBack();
  ASSERT_NE(state_->keyboard_mode, K_RAW);
  const int given_back_mode = state_->keyboard_mode;
  EXPECT_FALSE(guard.retakeKeyboard());
  EXPECT_EQ(state_->keyboard_mode, given_back_mode) << "the keyboard made raw again";
  guard.showLocks({false, true, true});
  EXPECT_EQ(state_->leds, kLedsShowFlags) << "the lights set again";
}

// Scan codes not read are no one's keys: what was typed before the program is dropped when it
// takes the keyboard, and what it left unread when it gives the keyboard back.
TEST_F(GuardedVt, UnreadKeysAreDroppedAtTheStartAndAtTheEnd) {
  ASSERT_NO_FATAL_FAILURE(type(3));
  VtGuard guard(*vt_);
  EXPECT_EQ(waitingBytes(), 0) << "what was typed before reached the program";
  ASSERT_NO_FATAL_FAILURE(type(5));
  ASSERT_EQ(waitingBytes(), 5);
  guard.giveBack();
  EXPECT_EQ(waitingBytes(), 0) << "scan codes left for whoever reads the VT next";
}

}  // namespace
}  // namespace chroma80::testing
