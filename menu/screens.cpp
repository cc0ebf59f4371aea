#include "menu/screens.h"

#include "patterns/patterns.h"

namespace chroma80 {

const std::array<PatternScreen, kScreenCount - 1> kPatternScreens{{
    {ScreenId::ColourBars, 'C', "ColourBars", "colour-bars", drawColourBars, false},
    {ScreenId::Crosshatch, 'X', "Crosshatch", "crosshatch", drawCrosshatch, false},
    {ScreenId::Dots, 'D', "Dots", "dots", drawDots, false},
    {ScreenId::RedField, 'R', "RedField", "red-field", drawRedField, false},
    {ScreenId::GreenField, 'G', "GreenField", "green-field", drawGreenField, false},
    {ScreenId::BlueField, 'B', "BlueField", "blue-field", drawBlueField, false},
    {ScreenId::WhiteField, 'W', "WhiteField", "white-field", drawWhiteField, false},
    {ScreenId::TextMode, 'T', "TextMode", "text-mode", drawTextMode, false},
    {ScreenId::RandomFill, 'Z', "RandomFill", "random-fill", drawRandomFill, true},
}};

const PatternScreen& patternScreen(ScreenId id) {
  return kPatternScreens[static_cast<std::size_t>(id) - 1];
}

std::optional<ScreenId> patternForKey(KeyCode code) {
  for (const auto& pattern : kPatternScreens) {
    if (pattern.key == code) return pattern.id;
  }
  return std::nullopt;
}

std::string_view screenName(ScreenId screen) {
  return screen == ScreenId::MainMenu ? "MainMenu" : patternScreen(screen).name;
}

}  // namespace chroma80
