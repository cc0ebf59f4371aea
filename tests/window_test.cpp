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
  void SetUp() override { SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy"); }
  void TearDown() override { SDL_ResetHint(SDL_HINT_VIDEODRIVER); }
};

TEST_F(DummyVideoDriver, SubsystemGuardGivesBackOnlyWhatItTook) {
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  {
    const SdlSubsystem outer(SDL_INIT_VIDEO);
    ASSERT_TRUE(outer.initialised()) << SDL_GetError();
    {
      const SdlSubsystem inner(SDL_INIT_VIDEO);
      EXPECT_TRUE(inner.initialised());
    }
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the inner guard took the outer one's video away";
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST_F(DummyVideoDriver, AGuardThatFailedGivesBackNothing) {
  const SdlSubsystem events(SDL_INIT_EVENTS);  // which video also takes, and gives back on quitting
  ASSERT_TRUE(events.initialised());
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "no-such-driver");
  {
    const SdlSubsystem failed(SDL_INIT_VIDEO);
    EXPECT_FALSE(failed.initialised());
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u) << "the failed guard gave back what it never took";
}

TEST_F(DummyVideoDriver, AWindowThatWouldShowNothingIsRefusedAndLeavesSdlAsItWas) {
  Font font;
  EXPECT_THROW(WindowPlatform({}, font), WindowError);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST(WindowDisplayCheck, DriversThatShowNothingAreRefusedWithTheReason) {
  struct Case {
    const char* driver;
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
      EXPECT_EQ(why.value_or("(shown)"), c.expected) << c.driver;
    }
  }
}

TEST(WindowFit, AWindowIsScaledByWholeNumbersAndFullScreenFillsTheDisplay) {
  struct Case {
    WindowSettings settings;
    bool whole_numbers, crt_shape;
  };
  const Case cases[] = {
      {{.fullscreen = false}, true, false},
      {{.fullscreen = false, .aspect_4_3 = true}, true, true},
      {{.fullscreen = false, .integer_scale = true}, true, false},
      {{.fullscreen = true}, false, false},
      {{.fullscreen = true, .aspect_4_3 = true}, false, true},
      {{.fullscreen = true, .integer_scale = true}, true, false},
      {{.fullscreen = true, .aspect_4_3 = true, .integer_scale = true}, true, true},
  };
  for (const Case& c : cases) {
    const FitRule rule = fitRuleOf(c.settings);
    EXPECT_EQ(rule.whole_numbers, c.whole_numbers)
        << c.settings.fullscreen << c.settings.aspect_4_3 << c.settings.integer_scale;
    EXPECT_EQ(rule.crt_shape, c.crt_shape)
        << c.settings.fullscreen << c.settings.aspect_4_3 << c.settings.integer_scale;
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
  for (const auto& [screen, title] : titles) EXPECT_EQ(windowTitle(screen), title);
}

}  // namespace
}  // namespace chroma80
