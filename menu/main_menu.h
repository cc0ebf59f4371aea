// The main menu: the patterns and their keys, the navigation keys, four credit lines and a prompt,
// with a plus sign in each corner cell.
#pragma once

#include <array>
#include <string_view>

#include "console/console.h"

namespace chroma80 {

// Rows 4-7 of the menu: 24, 35, 25 and 22 characters long.
inline constexpr std::array<std::size_t, 4> kCreditLengths{24, 35, 25, 22};
using CreditLines = std::array<std::string_view, 4>;

// Clears the screen and draws the menu; leaves the colours at 7 on 0 and the cursor at row 24,
// column 1.
void drawMainMenu(Console& console, const CreditLines& credits);

}  // namespace chroma80
