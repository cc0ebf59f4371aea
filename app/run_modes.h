// Each way to run the program, wired from the core and one platform.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "app/options.h"
#include "console/errors.h"
#include "console/exit_status.h"
#include "console/platform.h"
#include "menu/main_menu.h"
#include "menu/screen_loop.h"
#include "platform/keys/unattended_keyboard.h"
#include "platform/vga/font.h"

namespace chroma80 {

// Runs one mode of the program and gives its exit status. Every failure ends here, and only here:
// its line goes to stderr once the front-end that threw it has unwound, and its status is the
// program's. Where memory runs out, nothing more was known: "out of memory", status 4. Any other
// exception is an internal fault: its what() and status 7.
int runReportingFailures(const std::function<int()>& run);

// For a handler of any exception where nothing may be thrown (the SDL module's entries): the line
// the exception being handled ends the program with, written into a buffer of size bytes (cut
// short to fit), and its status, as runReportingFailures gives them.
ExitStatus describeCurrentException(char* line, std::size_t size) noexcept;

// Runs the program to its end on a platform, its keyboard given the keys nobody types first;
// gives the status it ended with.
int runOnPlatform(Platform platform, const CreditLines& credits, LoopObserver& observer,
                  const UnattendedKeys& unattended);

// Where the program started and sound was wanted and could not be had, says why on stderr when it
// goes, however the run ends: made before the front-end, so that the line lands after the
// front-end is gone. A program that never started has nothing to say about its sound.
class SilenceReason {
 public:
  SilenceReason() = default;
  ~SilenceReason();
  SilenceReason(const SilenceReason&) = delete;
  SilenceReason& operator=(const SilenceReason&) = delete;
  std::string& text() { return why_; }
  void programStarted() { started_ = true; }

 private:
  std::string why_;
  bool started_ = false;
};

// Writes a screen to path: a PNG (as the window shows it, at scale) for a name ending in .png,
// otherwise the 4000 bytes of the buffer. Throws Failure(WriteFailed) naming path, also where
// memory runs out.
void writeScreenFile(const std::string& path, const ScreenBuffer& buffer, const Font* font,
                     int scale);

bool isPngName(const std::string& path);

int runScript(const Options& options, const CreditLines& credits);
int runExport(const Options& options, const CreditLines& credits);
int runInTerminal(const Options& options, const CreditLines& credits);
int runInWindow(const Options& options, const CreditLines& credits);
int runOnConsole(const Options& options, const CreditLines& credits);

}  // namespace chroma80
