/*
 * Holds the table that ties each screen to its key, names, drawing function and way of waiting.
 * Lookups by screen index it directly, so its rows must stay in enum order; lookups by key search
 * it from the top. Pictures that take no credits are wrapped to fit the same function pointer as
 * the menu.
 */
#include "menu/screens.h"

#include "console/enum_table.h"
#include "patterns/patterns.h"

namespace chroma80 {
namespace {

// The pictures that need no credit lines, in the registry's shape.
template <void (*kDraw)(Console&)>
void drawPattern(Console& console, const CreditLines&) {
  kDraw(console);
}

}  // namespace

// Returns only a non-empty key, which toKeyCode requires of its argument.
KeyString waitForKey(Console& console) {
  for (;;) {
    if (const KeyString key = console.pollKey(); !key.empty()) return key;
  }
}

// Keys must be capitals, because toKeyCode folds lower case: c is 99, and 99 - 32 = 67 is C. They
// must also differ, as patternForKey stops at the first match.
constexpr std::array<Screen, kScreenCount> kScreens{{
    {ScreenId::MainMenu, std::nullopt, "MainMenu", "main-menu", drawMainMenu, waitForKey, false},
    {ScreenId::ColourBars, 'C', "ColourBars", "colour-bars", drawPattern<drawColourBars>,
     waitForKey, false},
    {ScreenId::Crosshatch, 'X', "Crosshatch", "crosshatch", drawPattern<drawCrosshatch>, waitForKey,
     false},
    {ScreenId::Dots, 'D', "Dots", "dots", drawPattern<drawDots>, waitForKey, false},
    {ScreenId::RedField, 'R', "RedField", "red-field", drawPattern<drawRedField>, waitForKey,
     false},
    {ScreenId::GreenField, 'G', "GreenField", "green-field", drawPattern<drawGreenField>,
     waitForKey, false},
    {ScreenId::BlueField, 'B', "BlueField", "blue-field", drawPattern<drawBlueField>, waitForKey,
     false},
    {ScreenId::WhiteField, 'W', "WhiteField", "white-field", drawPattern<drawWhiteField>,
     waitForKey, false},
    {ScreenId::TextMode, 'T', "TextMode", "text-mode", drawPattern<drawTextMode>, waitForKey,
     false},
    {ScreenId::RandomFill, 'Z', "RandomFill", "random-fill", drawPattern<drawRandomFill>,
     fillUntilKey, true},
}};
static_assert(rowsInEnumOrder(kScreens, &Screen::id), "row i of kScreens is screen i");
// Ties kScreenCount, the array's size, to the enum; this works as long as RandomFill stays the
// last enumerator.
static_assert(kScreens.size() == static_cast<std::size_t>(ScreenId::RandomFill) + 1);

const Screen& screenOf(ScreenId id) {
  return kScreens[static_cast<std::size_t>(id)];
}

std::optional<ScreenId> patternForKey(KeyCode code) {
  for (const Screen& screen : kScreens) {
    // The menu's empty key equals no code, so no letter leads to the menu.
    if (screen.key == code) return screen.id;
  }
  return std::nullopt;
}

std::string_view screenName(ScreenId screen) {
  return screenOf(screen).name;
}

}  // namespace chroma80
