// The KMS display against a fake DRM device: the modes it sets and logs, the fallback from a mode
// refused, the outputs --display picks, flips that never show half a frame, the blink counted in
// vblanks, and every CRTC given back as found, on leaving for another VT and at the end.
#include "platform/kms/kms_display.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/vga/scaled_picture.h"
#include "platform/vga/vga_picture.h"
#include "tests/edid_samples.h"
#include "tests/fake_drm.h"

namespace chroma80::testing {
namespace {

constexpr std::uint32_t kVga = 1;
constexpr std::uint32_t kHdmi = 11;
constexpr std::uint32_t kVirtual = 15;

// A screen of letters in every colour, one cell blinking (bright white on blue, attribute 0x9F).
ScreenBuffer letters(char first, bool with_blink = false) {
  ScreenBuffer buffer{};
  for (int i = 0; i < kScreenBytes / 2; ++i) {
    buffer[2 * i] = static_cast<std::uint8_t>(first + i % 26);
    buffer[2 * i + 1] = static_cast<std::uint8_t>(i % 127 + 1);
  }
  if (with_blink) {
    buffer[cellOffset(1, 1)] = 0xDB;  // a full block: the blink hides all of it
    buffer[cellOffset(1, 1) + 1] = 0x9F;
  }
  return buffer;
}

// The whole display as the fit rule places the picture on it.
std::vector<std::uint32_t> expectedDisplay(const ScreenBuffer& buffer, int width, int height,
                                           FitRule rule, bool blink_visible = true) {
  const Font font = builtInFont();
  const Picture picture = drawPicture(buffer, font, blink_visible);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  drawWholeDisplay(picture.pixels, buffer, fitCells({width, height}, {kCellWidth, 16}, rule),
                   {width, height}, {pixels.data(), width, 0});
  return pixels;
}

// Where the shown picture first differs from the one wanted, or "".
std::string differenceFrom(const FakeBuffer* shown, const std::vector<std::uint32_t>& want,
                           int width) {
  if (!shown) return "no buffer of the program's is shown";
  for (std::size_t i = 0; i < want.size(); ++i) {
    if ((shown->pixels[i] & 0xFFFFFF) != want[i]) {
      return "pixel (" + std::to_string(i % width) + ", " + std::to_string(i / width) + ")";
    }
  }
  return "";
}

class KmsDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { state_ = makeFakeDrmState(); }
  void TearDown() override { releaseFakeDrmState(state_); }
  KmsSettings settings(ModeRequest mode = {}, std::optional<int> output = std::nullopt) {
    return {mode, output, FitRule::Fill};
  }
  std::string kernelLog() const {
    return {state_->kernel_log, state_->kernel_log + state_->kernel_log_bytes};
  }
  FakeDrmState* state_ = nullptr;
  Font font_ = builtInFont();
};

TEST_F(KmsDisplayTest, ACrtGetsThePcTextModeExactlyAndTheLogSaysSo) {
  connect(*state_, 0, kVga, {listedMode(1024, 768, 60, true)}, edidBytes(kCrtEdid));
  FakeDrm drm(*state_);
  KmsDisplay display(drm, font_, settings());
  const DisplayMode set = state_->crtcs[0].mode;
  EXPECT_TRUE(sameTiming(set, pcTextMode()));
  EXPECT_EQ(set.clock_khz, 28322U);
  EXPECT_EQ(kernelLog(), "chroma80: VGA-1 720x400 28.322 MHz 31.47 kHz 70.09 Hz\n");
  EXPECT_EQ(display.notes(), std::vector<std::string>{});
  // The picture pixel for pixel, whatever shape the fit rule would give elsewhere.
  const ScreenBuffer screen = letters('A');
  display.draw(screen, true);
  EXPECT_EQ(differenceFrom(shownBuffer(*state_, 0),
                           expectedDisplay(screen, 720, 400, FitRule::Fill), 720),
            "");
  EXPECT_TRUE(display.blinksByVblank());
}

TEST_F(KmsDisplayTest, AModeRefusedFallsBackToNativeWithANote) {
  connect(*state_, 0, kVga, {listedMode(1280, 1024, 60, true), listedMode(1024, 768, 60)});
  state_->only_listed_modes = true;
  FakeDrm drm(*state_);
  KmsDisplay display(drm, font_, settings({ModeRequest::Kind::Pc, 0, 0, std::nullopt}));
  EXPECT_EQ(state_->crtcs[0].mode, listedMode(1280, 1024, 60, true));
  EXPECT_EQ(display.notes(),
            std::vector<std::string>{"VGA-1 refused 720x400 at 70.09 Hz (Invalid argument): its "
                                     "native 1280x1024 at 60.00 Hz instead"});
  EXPECT_NE(kernelLog().find("chroma80: VGA-1 1280x1024 "), std::string::npos) << kernelLog();
  const ScreenBuffer screen = letters('a');
  display.draw(screen, true);
  EXPECT_EQ(differenceFrom(shownBuffer(*state_, 0),
                           expectedDisplay(screen, 1280, 1024, FitRule::Fill), 1280),
            "");
  EXPECT_FALSE(display.blinksByVblank());
}

TEST_F(KmsDisplayTest, EveryConnectedOutputInItsOwnModeOrTheOneAsked) {
  connect(*state_, 0, kVga, {listedMode(1024, 768, 60, true)});
  connect(*state_, 1, kHdmi, {listedMode(1920, 1080, 60, true)}, edidBytes(kPanelEdid));
  connect(*state_, 2, kVirtual, {listedMode(1280, 800, 60, true)});
  state_->connectors[2].connected = false;
  FakeDrm drm(*state_);
  {
    KmsDisplay display(drm, font_, settings());
    EXPECT_EQ(display.modesSet(),
              (std::vector<std::string>{"VGA-1 720x400 28.322 MHz 31.47 kHz 70.09 Hz",
                                        modeReport("HDMI-A-1", listedMode(1920, 1080, 60))}));
    EXPECT_FALSE(display.blinksByVblank()) << "one output at 60 Hz: the blink by the clock";
    // A whole-number rule on the panel; the CRT's own mode pixel for pixel.
  }
  {
    KmsDisplay display(drm, font_, settings({}, 1));
    EXPECT_EQ(display.modesSet(),
              std::vector<std::string>{modeReport("HDMI-A-1", listedMode(1920, 1080, 60))});
    EXPECT_EQ(state_->crtcs[0].framebuffer, kFoundFramebuffer) << "the other output untouched";
  }
  EXPECT_THROW(KmsDisplay(drm, font_, settings({}, 2)), KmsUsageError);
}

TEST_F(KmsDisplayTest, OffThePcModeThePictureIsPlacedByTheFitRule) {
  connect(*state_, 0, kHdmi, {listedMode(1024, 768, 60, true)});
  FakeDrm drm(*state_);
  const FitRule crt = FitRule::Crt;
  KmsDisplay display(drm, font_, {ModeRequest{}, std::nullopt, crt});
  const ScreenBuffer screen = letters('0');
  display.draw(screen, true);
  EXPECT_EQ(differenceFrom(shownBuffer(*state_, 0), expectedDisplay(screen, 1024, 768, crt), 1024),
            "");
}

TEST_F(KmsDisplayTest, AFrameAskedDuringAFlipWaitsForItAndNothingIsMissed) {
  connect(*state_, 0, kVga, {listedMode(1024, 768, 60, true)});
  state_->manual_vblanks = true;
  FakeDrm drm(*state_);
  KmsDisplay display(drm, font_, settings());
  const ScreenBuffer first = letters('A');
  ScreenBuffer second = first;
  second[cellOffset(10, 10)] = '#';
  ScreenBuffer third = second;
  third[cellOffset(20, 70)] = '@';
  display.draw(first, true);
  display.draw(second, true);  // the first's flip still under way
  EXPECT_EQ(state_->crtcs[0].flips, 1);
  stepVblank(*state_);
  EXPECT_EQ(
      differenceFrom(shownBuffer(*state_, 0), expectedDisplay(first, 720, 400, FitRule::Fill), 720),
      "");
  display.takeEvents();  // the flip done: the waiting frame goes into the other buffer
  EXPECT_EQ(state_->crtcs[0].flips, 2);
  stepVblank(*state_);
  display.takeEvents();
  EXPECT_EQ(differenceFrom(shownBuffer(*state_, 0),
                           expectedDisplay(second, 720, 400, FitRule::Fill), 720),
            "");
  // The buffer that showed the first frame catches up the second's change as well as the third's.
  display.draw(third, true);
  stepVblank(*state_);
  display.takeEvents();
  EXPECT_EQ(
      differenceFrom(shownBuffer(*state_, 0), expectedDisplay(third, 720, 400, FitRule::Fill), 720),
      "");
}

TEST_F(KmsDisplayTest, TheBlinkIsSixteenVblanksShownAndSixteenHidden) {
  connect(*state_, 0, kVga, {listedMode(1024, 768, 60, true)});
  state_->manual_vblanks = true;
  FakeDrm drm(*state_);
  KmsDisplay display(drm, font_, settings());
  ASSERT_TRUE(display.blinksByVblank());
  const ScreenBuffer screen = letters('A', true);
  display.draw(screen, false);  // the phase the clock would give is not used
  // The blinking block's top left pixel, bright white while shown, blue while hidden.
  std::vector<bool> shown_at;
  for (int vblank = 0; vblank < 100; ++vblank) {
    stepVblank(*state_);
    display.takeEvents();
    const FakeBuffer* shown = shownBuffer(*state_, 0);
    ASSERT_TRUE(shown);
    shown_at.push_back((shown->pixels[0] & 0xFFFFFF) == 0xFFFFFF);
  }
  std::vector<int> runs{1};
  for (std::size_t i = 1; i < shown_at.size(); ++i) {
    if (shown_at[i] == shown_at[i - 1]) {
      ++runs.back();
    } else {
      runs.push_back(1);
    }
  }
  ASSERT_GE(runs.size(), 5U);
  EXPECT_TRUE(shown_at.front()) << "the first frames show the blinking cells";
  // The first run from the mode's start, the last cut short by the end of the count.
  for (std::size_t i = 1; i + 1 < runs.size(); ++i) EXPECT_EQ(runs[i], 16) << "run " << i;
  // Asleep between phase changes: one vblank event asked each phase, a flip each.
  EXPECT_LE(state_->crtcs[0].flips, static_cast<int>(runs.size()) + 1);
}

TEST_F(KmsDisplayTest, WithoutAVblankCounterTheBlinkGoesByTheClock) {
  connect(*state_, 0, kVga, {listedMode(1024, 768, 60, true)});
  state_->has_vblanks = false;
  FakeDrm drm(*state_);
  KmsDisplay display(drm, font_, settings());
  EXPECT_FALSE(display.blinksByVblank());
  const ScreenBuffer screen = letters('A', true);
  display.draw(screen, false);
  EXPECT_EQ(differenceFrom(shownBuffer(*state_, 0),
                           expectedDisplay(screen, 720, 400, FitRule::Fill, false), 720),
            "");
}

TEST_F(KmsDisplayTest, AnotherVtGetsTheCrtcAsFoundAndTheWayBackRedrawsAll) {
  connect(*state_, 0, kVga, {listedMode(1024, 768, 60, true)});
  const DisplayMode found_mode = state_->crtcs[0].mode;
  FakeDrm drm(*state_);
  KmsDisplay display(drm, font_, settings());
  const ScreenBuffer screen = letters('A');
  display.draw(screen, true);
  display.leave();
  EXPECT_EQ(state_->crtcs[0].framebuffer, kFoundFramebuffer);
  EXPECT_EQ(state_->crtcs[0].mode, found_mode);
  EXPECT_FALSE(state_->master);
  display.draw(letters('B'), true);  // nothing is drawn while away
  EXPECT_EQ(state_->crtcs[0].framebuffer, kFoundFramebuffer);
  // Meanwhile the other VT's console drew over the buffers' memory.
  for (FakeBuffer& buffer : state_->buffers) std::fill_n(buffer.pixels, 720 * 400, 0x123456);
  display.enter();
  EXPECT_TRUE(state_->master);
  EXPECT_TRUE(sameTiming(state_->crtcs[0].mode, pcTextMode()));
  display.draw(screen, true);  // the same screen: drawn whole all the same
  EXPECT_EQ(differenceFrom(shownBuffer(*state_, 0),
                           expectedDisplay(screen, 720, 400, FitRule::Fill), 720),
            "");
}

TEST_F(KmsDisplayTest, TheEndGivesEveryCrtcBackAsFound) {
  connect(*state_, 0, kVga, {listedMode(1024, 768, 60, true)});
  connect(*state_, 1, kHdmi, {listedMode(1920, 1080, 60, true)});
  const DisplayMode found_mode = state_->crtcs[0].mode;
  FakeDrm drm(*state_);
  {
    KmsDisplay display(drm, font_, settings());
    display.draw(letters('A'), true);
    ASSERT_TRUE(state_->crtcs[1].has_mode);
  }
  EXPECT_EQ(state_->crtcs[0].framebuffer, kFoundFramebuffer);
  EXPECT_EQ(state_->crtcs[0].mode, found_mode);
  EXPECT_EQ(state_->crtcs[0].connector, 1U);
  EXPECT_FALSE(state_->crtcs[1].has_mode) << "the CRTC found off is off again";
  EXPECT_FALSE(state_->master);
  EXPECT_TRUE(std::none_of(std::begin(state_->buffers), std::end(state_->buffers),
                           [](const FakeBuffer& buffer) { return buffer.used.load(); }));
}

}  // namespace
}  // namespace chroma80::testing
