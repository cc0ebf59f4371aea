// One row per screen: its name in traces, its file name in exports, the key that leads to it and
// the function that draws it. The menu, the key dispatch, the scripted run and the exporter all
// read this table.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "menu/key_code.h"
#include "menu/screen_id.h"

namespace chroma80 {

struct PatternScreen {
  ScreenId id;
  KeyCode key;             // the capital letter that leads to it
  std::string_view name;   // as traced
  std::string_view slug;   // as exported
  void (*draw)(Console&);  // the picture, from a cleared screen
  bool animated;           // goes on changing until a key arrives
};

extern const std::array<PatternScreen, kScreenCount - 1> kPatternScreens;

const PatternScreen& patternScreen(ScreenId id);  // id must not be MainMenu
std::optional<ScreenId> patternForKey(KeyCode code);

inline constexpr std::string_view kMainMenuSlug = "main-menu";

}  // namespace chroma80
