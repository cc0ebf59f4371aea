// The pictures as their tables describe them, built cell by cell without the drawing code, and a
// comparison that names the first few wrong bytes by row, column and byte.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/screen_buffer.h"
#include "menu/main_menu.h"
#include "menu/screen_id.h"

namespace chroma80::testing {

ScreenBuffer expectedScreen(ScreenId screen, const CreditLines& credits);

::testing::AssertionResult sameScreen(const ScreenBuffer& expected, const ScreenBuffer& actual);

inline constexpr std::array<ScreenId, 10> kAllScreens{
    ScreenId::MainMenu, ScreenId::ColourBars, ScreenId::Crosshatch, ScreenId::Dots,
    ScreenId::RedField, ScreenId::GreenField, ScreenId::BlueField,  ScreenId::WhiteField,
    ScreenId::TextMode, ScreenId::RandomFill};

// Names parameterised tests after their screen.
struct ScreenParamName {
  std::string operator()(const ::testing::TestParamInfo<ScreenId>& param) const {
    return std::string(screenName(param.param));
  }
};

inline constexpr CreditLines kTestCredits{"ABCDEFGHIJKLMNOPQRSTUVWX",
                                          "abcdefghijklmnopqrstuvwxyz012345678",
                                          "0123456789ABCDEFGHIJKLMNO", "zyxwvutsrqponmlkjihgfe"};

}  // namespace chroma80::testing
