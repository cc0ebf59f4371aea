// Each picture drawn through the Console against the picture its table describes.
#include <gtest/gtest.h>

#include "console/console.h"
#include "fake_platform.h"
#include "golden_screens.h"
#include "menu/screen_loop.h"
#include "menu/screens.h"

namespace chroma80 {
namespace {

using testing::expectedScreen;
using testing::kTestCredits;
using testing::sameScreen;

class Pictures : public ::testing::TestWithParam<ScreenId> {
 protected:
  // Declared before the console, which is built from its platform and so must also be destroyed
  // first.
  testing::FakePlatform fake;
  Console console{fake.platform()};
};

TEST_P(Pictures, DrawnOnAFreshConsoleMatchTheirTable) {
  enterScreen(console, GetParam(), kTestCredits);
  EXPECT_TRUE(sameScreen(expectedScreen(GetParam(), kTestCredits), console.screen().buffer()));
}

TEST_P(Pictures, AreTheSameWhateverScreenCameBeforeAndLeaveLightGreyOnBlack) {
  for (const auto& before : kScreens) {
    // Draws the earlier screen directly, so that only the screen under test goes through
    // enterScreen here.
    before.draw(console, kTestCredits);
    if (before.animated) console.storeScreenByte(17, 0x9C);  // a picture the fill might leave
    enterScreen(console, GetParam(), kTestCredits);
    EXPECT_TRUE(sameScreen(expectedScreen(GetParam(), kTestCredits), console.screen().buffer()))
        << "after " << before.name;
    // Attribute 7 is light grey on black; a colour left set would carry over into whatever is
    // written next.
    EXPECT_EQ(console.screen().attribute(), 7) << "after " << before.name;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, Pictures, ::testing::ValuesIn(testing::kAllScreens),
                         testing::ScreenParamName{});

TEST(PictureCursor, ScreensWrittenThroughTheCursorEndOnRow24WithTheScrollHeldBack) {
  testing::FakePlatform fake;
  Console console{fake.platform()};
  // One console serves all the screens in turn, so each must set the cursor and the held-back
  // scroll itself.
  for (ScreenId screen : {ScreenId::ColourBars, ScreenId::Crosshatch, ScreenId::Dots}) {
    enterScreen(console, screen, kTestCredits);
    EXPECT_EQ(console.screen().row(), 24) << screenName(screen);
    EXPECT_EQ(console.screen().column(), 1) << screenName(screen);
    EXPECT_TRUE(console.screen().scrollHeldBack()) << screenName(screen);
  }
  // Entered straight after a screen that holds the scroll back, the menu must clear that state.
  enterScreen(console, ScreenId::MainMenu, kTestCredits);
  EXPECT_EQ(console.screen().row(), 24);
  EXPECT_EQ(console.screen().column(), 1);
  EXPECT_FALSE(console.screen().scrollHeldBack());
}

TEST(TextModePicture, CheckPointsOfTheCycle) {
  testing::FakePlatform fake;
  Console console{fake.platform()};
  enterScreen(console, ScreenId::TextMode, kTestCredits);
  struct Point {
    int row, column, character;
  };
  // The codes run from 33 to 169 and start again, a cycle of 137 cells. Row 2 column 57 is cell
  // 136 counted from 0 and shows 33 + 136 = 169, and the next cell is back at 33. Row 25 column 1
  // is cell 1920; 1920 - 14 * 137 = 2, so it shows 35.
  for (const Point p : {Point{1, 1, 33},
                        {1, 80, 112},
                        {2, 1, 113},
                        {2, 57, 169},
                        {2, 58, 33},
                        {12, 80, 33},
                        {25, 1, 35},
                        {25, 80, 114}}) {
    EXPECT_EQ(console.screen().buffer()[cellOffset(p.row, p.column)], p.character)
        << "row " << p.row << " column " << p.column;
  }
}

}  // namespace
}  // namespace chroma80
