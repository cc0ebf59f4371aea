// The window's title: the program and the screen it shows, so a technician sees which test runs
// from the task bar, and a window list tells the screens apart.
#pragma once

#include <string>

#include "menu/screen_id.h"
#include "menu/screen_loop.h"

namespace chroma80 {

// "chroma80 - Colour bars": the screen's export name in words, its first letter in capitals. Plain
// ASCII: SDL sets a window manager's UTF-8 title only where the program runs in a UTF-8 locale,
// and shows other titles garbled.
std::string windowTitle(ScreenId screen);
// The same without the program's name: "Colour bars".
std::string screenTitle(ScreenId screen);

// Names the screen being shown in a front-end's title (a window's, a terminal's).
template <typename Titled>
class TitleEachScreen final : public LoopObserver {
 public:
  explicit TitleEachScreen(Titled& titled) : titled_(titled) {}
  void screenEntered(ScreenId screen) override { titled_.setTitle(windowTitle(screen)); }

 private:
  Titled& titled_;
};

}  // namespace chroma80
