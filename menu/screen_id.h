// The ten screens, in the order of the screen sequence that the arrow keys walk; the sequence
// closes into a ring through the menu.
#pragma once

#include <cstdint>
#include <string_view>

namespace chroma80 {

enum class ScreenId : std::uint8_t {
  MainMenu,
  ColourBars,
  Crosshatch,
  Dots,
  RedField,
  GreenField,
  BlueField,
  WhiteField,
  TextMode,
  RandomFill,
};

inline constexpr int kScreenCount = 10;

constexpr ScreenId nextScreen(ScreenId screen) {
  return static_cast<ScreenId>((static_cast<int>(screen) + 1) % kScreenCount);
}
constexpr ScreenId previousScreen(ScreenId screen) {
  return static_cast<ScreenId>((static_cast<int>(screen) + kScreenCount - 1) % kScreenCount);
}

std::string_view screenName(ScreenId screen);

}  // namespace chroma80
