// chroma80 in a browser page: the program on the web platform with the font built into the page.
// The program ends as it does natively, by Esc on the menu; the page then says so, and Enter
// starts the program afresh.
#include <emscripten.h>

#include <string>

#include "app/credits.h"
#include "app/window_title.h"
#include "console/console.h"
#include "console/errors.h"
#include "menu/screen_loop.h"
#include "menu/screens.h"
#include "platform/web/embedded_font.h"
#include "platform/web/page_bridge.h"
#include "platform/web/web_platform.h"

namespace chroma80 {
namespace {

// The page's key events reach the program through this; there is one program in a page.
WebPlatform* g_page = nullptr;

// Tells the page which screen is up: its title names it, and on the menu it offers the menu's
// letters to a touch screen.
class MenuWatch final : public LoopObserver {
 public:
  MenuWatch() {
    for (const Screen& screen : kScreens) {
      if (screen.key) letters_ += static_cast<char>(*screen.key);
    }
  }
  void screenEntered(ScreenId screen) override {
    chroma80_page_screen(windowTitle(screen).c_str(), screen != ScreenId::MainMenu ? 1 : 0);
    chroma80_page_menu_shown(screen == ScreenId::MainMenu, letters_.c_str());
  }
  void programEnding() override {
    chroma80_page_screen("chroma80", 0);
    chroma80_page_menu_shown(0, "");
  }

 private:
  std::string letters_;
};

// Runs the program to its end; a fault of the program is told on the page.
void runOnce(WebPlatform& page) {
  MenuWatch menu_watch;
  Console console({page, page, page, page});
  try {
    runProgram(console, kCreditLines, menu_watch);
  } catch (const ProgramEnd&) {
    chroma80_page_program_ended(1);
  } catch (const ConsoleFault& fault) {
    chroma80_page_fault(fault.what());
  }
}

void waitForEnter(WebPlatform& page) {
  page.forgetKeys();
  while (page.pollKey() != KeyString::ascii('\r')) {
  }
  chroma80_page_program_ended(0);
}

}  // namespace
}  // namespace chroma80

extern "C" {

// modifiers: 1 Shift, 2 Ctrl, 4 Alt, 8 AltGr, 16 Meta. Gives 1 if the key gives the program a key.
EMSCRIPTEN_KEEPALIVE int chroma80_key_down(const char* key, const char* code, int modifiers) {
  if (!chroma80::g_page) return 0;
  return chroma80::g_page->keyDown({key, code, (modifiers & 1) != 0, (modifiers & 2) != 0,
                                    (modifiers & 4) != 0, (modifiers & 8) != 0,
                                    (modifiers & 16) != 0});
}
}

int main() {
  using namespace chroma80;
  WebPlatform page(parsePsf(kEmbeddedFont));
  g_page = &page;
  for (;;) {
    runOnce(page);
    waitForEnter(page);
  }
}
