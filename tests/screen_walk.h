// A walk through the ten screens that takes each from several others (in order, back, and by
// jumps), for drawing one screen after another in a real terminal.
#pragma once

#include <array>

#include "menu/screen_id.h"

namespace chroma80::testing {

inline constexpr std::array<ScreenId, 31> kScreenWalk = [] {
  constexpr int kSteps[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 9, 1, 8, 2, 7,
                            3, 6, 4, 5, 0, 2, 4, 6, 8, 1, 3, 5, 7, 9, 0};
  std::array<ScreenId, 31> walk{};
  for (std::size_t i = 0; i < walk.size(); ++i) walk[i] = static_cast<ScreenId>(kSteps[i]);
  return walk;
}();

}  // namespace chroma80::testing
