// chroma80 in a browser page: the program on the web platform with the font built into the page.
// The program ends as it does natively, by Esc on the menu; the page then says so, and Enter
// starts the program afresh. The page's address can type keys ahead and cycle the screens, as
// --keys and --cycle do: chroma80.html#keys=z, #keys=c+Down&cycle=60.
#include <emscripten.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/credits.h"
#include "app/window_title.h"
#include "console/console.h"
#include "console/errors.h"
#include "menu/screen_loop.h"
#include "menu/screens.h"
#include "platform/files/message_text.h"
#include "platform/keys/key_names.h"
#include "platform/keys/unattended_keyboard.h"
#include "platform/vga/embedded_font.h"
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

// The setting's whole value: its length asked first.
std::optional<std::string> pageSetting(const char* name) {
  const int length = chroma80_page_setting(name, nullptr, 0);
  if (length < 0) return std::nullopt;
  std::string value(static_cast<std::size_t>(length), '\0');
  chroma80_page_setting(name, value.data(), length);
  return value;
}

// A setting of the address that the program cannot take: told on the page as a fault is.
struct BadSetting {
  std::string message;
};

// keys: key names as a script's key lines write them, apart by spaces; cycle: seconds.
UnattendedKeys unattendedKeysOfPage() {
  UnattendedKeys keys;
  if (const std::optional<std::string> text = pageSetting("keys")) {
    KeyNames names = parseKeyNames(*text);
    if (!names.unknown.empty()) {
      throw BadSetting{"#keys: unknown key " + quotedForMessage(names.unknown)};
    }
    keys.typed_ahead = std::move(names.keys);
    if (keys.typed_ahead.size() > kMostKeysTypedAhead) {
      throw BadSetting{"#keys: at most " + std::to_string(kMostKeysTypedAhead) + " keys"};
    }
  }
  if (const std::optional<std::string> cycle = pageSetting("cycle")) {
    const std::optional<std::uint64_t> milliseconds = cycleMilliseconds(*cycle);
    if (!milliseconds) {
      throw BadSetting{"#cycle: seconds from 0.1 to 86400, not " + quotedForMessage(*cycle)};
    }
    keys.cycle_ticks = ticksInMilliseconds(*milliseconds);
  }
  return keys;
}

// The functions below stay out of main and of each other: while the program waits, its whole call
// stack is unwound to give the browser back and rewound to go on, at every wake-up, and rewinding
// a function costs in proportion to its code. The frames under the program are kept small so; and
// those main calls throw nothing, so that main calls them straight rather than through the
// JavaScript that this build's exceptions make of a call that may throw.

// The address's settings, or none where one is bad (told on the page as a fault is).
[[gnu::noinline]] std::optional<UnattendedKeys> pageKeys() {
  try {
    return unattendedKeysOfPage();
  } catch (const BadSetting& bad) {
    chroma80_page_fault(bad.message.c_str());
    return std::nullopt;
  }
}

// Runs the program to its end; a fault of the program is told on the page.
[[gnu::noinline]] void runOnce(WebPlatform& page) noexcept {
  const std::optional<UnattendedKeys> unattended = pageKeys();
  if (!unattended) return;
  UnattendedKeyboard keyboard(page, page, *unattended);
  MenuWatch menu_watch;
  Console console({page, keyboard, page, page});
  try {
    runProgram(console, kCreditLines, menu_watch);
  } catch (const ProgramEnd&) {
    chroma80_page_program_ended(1);
  } catch (const ConsoleFault& fault) {
    chroma80_page_fault(fault.what());
  }
}

[[gnu::noinline]] void waitForEnter(WebPlatform& page) noexcept {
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
