// Each way to run the program, wired from the core and one platform.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/options.h"
#include "console/exit_status.h"
#include "console/platform.h"
#include "menu/main_menu.h"
#include "menu/screen_loop.h"
#include "platform/common/unattended_keyboard.h"
#include "platform/vga/font.h"

namespace chroma80 {

struct RunResult {
  int exit_status;
  std::string error;  // one line for stderr, empty if none
};

// Runs part of the program: the end of the program gives its exit status, a Console fault its
// error number and message.
RunResult runGuarded(const std::function<void()>& run);

// Runs the program to its end on a platform, its keyboard given the keys nobody types first.
RunResult runOnPlatform(Platform platform, const CreditLines& credits, LoopObserver& observer,
                        const UnattendedKeys& unattended);

// Prints the error, if any, and gives the exit status.
int finish(const RunResult& result);

// Where the program started and sound was wanted and could not be had, says why (on stderr, after
// the front-end is gone); a program that never started has nothing to say about its sound.
void sayWhySilent(bool started, const std::string& why_silent);

// The font the options name (or the default one); if it cannot be used, says why on stderr.
std::optional<Font> loadFontOrSayWhy(const Options& options);

int runScript(const Options& options, const CreditLines& credits);
int runExport(const Options& options, const CreditLines& credits);
int runInTerminal(const Options& options, const CreditLines& credits);
int runInWindow(const Options& options, const CreditLines& credits);
int runOnConsole(const Options& options, const CreditLines& credits);

}  // namespace chroma80
