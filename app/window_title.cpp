/*
 * Builds title text from a screen's slug.
 */
#include "app/window_title.h"

#include <algorithm>

#include "menu/screens.h"

namespace chroma80 {

std::string screenTitle(ScreenId screen) {
  std::string name(screenOf(screen).slug);
  std::replace(name.begin(), name.end(), '-', ' ');
  // Lower-case ASCII letters sit 32 above their capitals: 'c' (99) becomes 'C' (67), whatever the
  // locale.
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 32);
  return name;
}

std::string windowTitle(ScreenId screen) {
  return "chroma80 - " + screenTitle(screen);
}

}  // namespace chroma80
