// The window's pieces that need no display: SDL's resources given back on every path, the video
// drivers that would show nothing refused with a reason, how the options spread the picture, and
// the titles.
#include <gtest/gtest.h>

#include "app/window_title.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/window_platform.h"

namespace chroma80 {
namespace {

// SDL's dummy video driver needs no display; it is what SDL falls back to in tests and on servers.
class DummyVideoDriver : public ::testing::Test {
 protected:
  // SDL reads the hint when video is initialised, so it has to be set before a test makes its
  // first guard or window.
  void SetUp() override { SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy"); }
  // Hints are global to the process; left in place, this one would choose the driver for later
  // tests too.
  void TearDown() override { SDL_ResetHint(SDL_HINT_VIDEODRIVER); }
};

TEST_F(DummyVideoDriver, SubsystemGuardGivesBackOnlyWhatItTook) {
  // The counts checked below start from zero, so nothing that ran earlier in this process may
  // still hold video.
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  {
    const SdlSubsystem outer(SDL_INIT_VIDEO);
    ASSERT_TRUE(outer.initialised()) << SDL_GetError();
    {
      // SDL counts initialisations per subsystem: this guard raises the count to 2 and its end
      // lowers it to 1, so video stays up until the outer guard goes.
      const SdlSubsystem inner(SDL_INIT_VIDEO);
      EXPECT_TRUE(inner.initialised());
    }
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the inner guard took the outer one's video away";
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST_F(DummyVideoDriver, AGuardThatFailedGivesBackNothing) {
  // Holding events separately makes a wrong release visible: quitting video also releases events
  // once, which would take this count from 1 to 0.
  const SdlSubsystem events(SDL_INIT_EVENTS);  // which video also takes, and gives back on quitting
  ASSERT_TRUE(events.initialised());
  // Replaces the hint from SetUp with a name no driver has, so that initialising video fails;
  // TearDown clears it as usual.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "no-such-driver");
  {
    const SdlSubsystem failed(SDL_INIT_VIDEO);
    EXPECT_FALSE(failed.initialised());
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u) << "the failed guard gave back what it never took";
}

// A constructor that throws never reaches its own destructor, so video has to be given back by
// members already built. The check after the throw shows that this happened.
TEST_F(DummyVideoDriver, AWindowThatWouldShowNothingIsRefusedAndLeavesSdlAsItWas) {
  Font font;
  EXPECT_THROW(WindowPlatform({}, font), WindowError);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// The driver decides first: KMSDRM passes with no display variable set, while offscreen, evdev and
// dummy are refused even when one is. The variables then choose the reason. With neither display
// set, that is named even if SDL_VIDEODRIVER asked for dummy; with one set, the forced driver is
// blamed.
TEST(WindowDisplayCheck, DriversThatShowNothingAreRefusedWithTheReason) {
  struct Case {
    const char* driver;
    // In the order DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER; null means unset, and an empty
    // display name is reported as unset too.
    DisplayEnvironment environment;
    const char* expected;  // null: the window can be seen
  };
  const Case cases[] = {
      {"x11", {":0", nullptr, nullptr}, nullptr},
      {"wayland", {nullptr, "wayland-0", nullptr}, nullptr},
      {"KMSDRM", {nullptr, nullptr, nullptr}, nullptr},  // a console without a desktop
      {"offscreen",
       {nullptr, nullptr, nullptr},
       "cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are unset)"},
      {"offscreen",
       {"", "", nullptr},
       "cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are unset)"},
      {"dummy",
       {nullptr, nullptr, "dummy"},
       "cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are unset)"},
      {"offscreen",
       {":77", nullptr, nullptr},
       "cannot open a window: no display could be used, and SDL's \"offscreen\" video driver "
       "shows nothing (DISPLAY=:77, WAYLAND_DISPLAY unset)"},
      {"evdev",
       {nullptr, "wayland-1", nullptr},
       "cannot open a window: no display could be used, and SDL's \"evdev\" video driver shows "
       "nothing (DISPLAY unset, WAYLAND_DISPLAY=wayland-1)"},
      {"dummy",
       {":0", nullptr, "dummy"},
       "cannot open a window: SDL_VIDEODRIVER=dummy gives SDL's \"dummy\" video driver, which "
       "shows nothing (DISPLAY=:0, WAYLAND_DISPLAY unset)"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> why = whyNothingWouldShow(c.driver, c.environment);
    if (c.expected == nullptr) {
      EXPECT_EQ(why, std::nullopt) << c.driver;
    } else {
      // If no reason came back, the comparison fails with "(shown)" in its output instead of
      // reading an empty optional.
      EXPECT_EQ(why.value_or("(shown)"), c.expected) << c.driver;
    }
  }
}

// The 4:3 option selects the Crt rules with or without full screen, and integer_scale then makes
// them whole. Without 4:3, a window is Whole already, so integer_scale changes the result only in
// full screen, from Fill to Whole.
TEST(WindowFit, AWindowIsScaledByWholeNumbersAndFullScreenFillsTheDisplay) {
  struct Case {
    WindowSettings settings;
    FitRule rule;
  };
  const Case cases[] = {
      {{.fullscreen = false}, FitRule::Whole},
      {{.fullscreen = false, .aspect_4_3 = true}, FitRule::Crt},
      {{.fullscreen = false, .aspect_4_3 = true, .integer_scale = true}, FitRule::WholeCrt},
      {{.fullscreen = false, .integer_scale = true}, FitRule::Whole},
      {{.fullscreen = true}, FitRule::Fill},
      {{.fullscreen = true, .aspect_4_3 = true}, FitRule::Crt},
      {{.fullscreen = true, .integer_scale = true}, FitRule::Whole},
      {{.fullscreen = true, .aspect_4_3 = true, .integer_scale = true}, FitRule::WholeCrt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitRuleOf(c.settings), c.rule)
        << c.settings.fullscreen << c.settings.aspect_4_3 << c.settings.integer_scale;
  }
}

// The window opens as large as the display's usable area allows, with --aspect 4:3 as without,
// and never below the 1:1 picture.
TEST(WindowFit, TheWindowOpensAtTheLargestWholeSizeTheDisplayAllows) {
  struct Case {
    PixelSize usable;
    bool aspect_4_3;
    PixelSize expected;
  };
  // At 1920x1080 the 720x400 picture fits twice, as a third step would be 2160 wide. The 4:3 sizes
  // keep whole pixels per character cell, 80 across and 25 down: 1440x1075 has cells of 18 by 43,
  // and 1360x1025 has 17 by 41, because 43 high would need 1075 of the 1040 available. On 640x480
  // the smallest size is kept although it is larger than the usable area.
  const Case cases[] = {
      {{1920, 1080}, false, {1440, 800}}, {{1920, 1080}, true, {1440, 1075}},
      {{1920, 1040}, true, {1360, 1025}}, {{3840, 2160}, false, {3600, 2000}},
      {{3840, 2160}, true, {2880, 2150}}, {{1366, 768}, false, {720, 400}},
      {{1366, 768}, true, {1040, 750}},   {{2560, 1440}, false, {2160, 1200}},
      {{640, 480}, false, {720, 400}},    {{640, 480}, true, {720, 550}},
  };
  for (const Case& c : cases) {
    // The rule comes from the settings, as in the test above, so the opening size is checked
    // together with the rule that a window with these options gets.
    const FitRule rule = fitRuleOf({.fullscreen = false, .aspect_4_3 = c.aspect_4_3});
    const PixelSize size = initialWindowSize(c.usable, {9, 16}, rule);
    EXPECT_EQ(size, c.expected) << c.usable.width << "x" << c.usable.height << " 4:3 "
                                << c.aspect_4_3 << ": " << size.width << "x" << size.height;
  }
}

TEST(WindowTitle, NamesTheScreenShown) {
  const std::pair<ScreenId, const char*> titles[] = {
      {ScreenId::MainMenu, "chroma80 - Main menu"},
      {ScreenId::ColourBars, "chroma80 - Colour bars"},
      {ScreenId::Crosshatch, "chroma80 - Crosshatch"},
      {ScreenId::Dots, "chroma80 - Dots"},
      {ScreenId::RedField, "chroma80 - Red field"},
      {ScreenId::GreenField, "chroma80 - Green field"},
      {ScreenId::BlueField, "chroma80 - Blue field"},
      {ScreenId::WhiteField, "chroma80 - White field"},
      {ScreenId::TextMode, "chroma80 - Text mode"},
      {ScreenId::RandomFill, "chroma80 - Random fill"},
  };
  // The loop checks the screens listed in the table, so a newly added ScreenId is covered once it
  // has a row there.
  for (const auto& [screen, title] : titles) EXPECT_EQ(windowTitle(screen), title);
}

}  // namespace
}  // namespace chroma80
