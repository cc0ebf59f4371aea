// The one registry of the ten screens, the menu included: how each is named in traces and exports,
// the key that leads to it, how it is drawn and how it waits for its key. The screen loop, the key
// dispatch, the scripted run and the exporter all read this table.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/key_string.h"
#include "menu/key_code.h"
#include "menu/main_menu.h"
#include "menu/screen_id.h"

namespace chroma80 {

struct Screen {
  ScreenId id;
  std::optional<KeyCode> key;  // the capital letter that leads to it; none for the menu
  std::string_view name;       // as traced
  std::string_view slug;       // as exported
  // The picture, from its beginning (the random fill: the cleared screen its fill starts on).
  void (*draw)(Console&, const CreditLines&);
  // Obtains the screen's key: a plain wait, or the random fill's fill loop, which polls after
  // every store.
  KeyString (*awaitKey)(Console&);
  bool animated;  // goes on changing until a key arrives
};

extern const std::array<Screen, kScreenCount> kScreens;

const Screen& screenOf(ScreenId id);
std::optional<ScreenId> patternForKey(KeyCode code);

// Polls until a key is waiting and gives it back.
KeyString waitForKey(Console& console);

}  // namespace chroma80
