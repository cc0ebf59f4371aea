// chroma80: colour monitor test patterns on an 80x25 PC text screen.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/credits.h"
#include "app/options.h"
#include "app/run_modes.h"
#include "app/sdl_module.h"
#include "console/exit_status.h"

namespace chroma80 {

static_assert(kCreditLines[0].size() == kCreditLengths[0] &&
                  kCreditLines[1].size() == kCreditLengths[1] &&
                  kCreditLines[2].size() == kCreditLengths[2] &&
                  kCreditLines[3].size() == kCreditLengths[3],
              "a credit line has the wrong length");

namespace {

// A full disk or a closed standard output must not pass for success: the text is pushed out of
// the buffer and the stream closed, so that a failed write shows.
int print(const char* text) {
  std::fputs(text, stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || std::fclose(stdout) != 0) {
    throw Failure(ExitStatus::WriteFailed,
                  std::string("cannot write to standard output: ") + std::strerror(errno));
  }
  return statusCode(ExitStatus::Ended);
}

int run(const Options& options) {
  switch (options.mode) {
    case RunMode::Help:
      return print(kHelpText);
    case RunMode::Version:
      return print(kVersionText);
    case RunMode::Script:
      return runScript(options, kCreditLines);
    case RunMode::Export:
      return runExport(options, kCreditLines);
    case RunMode::Terminal:
      return runInTerminal(options, kCreditLines);
    case RunMode::Console:
      return runOnConsole(options, kCreditLines);
    case RunMode::Window:
    case RunMode::Fullscreen:
      return runInWindowModule(options, kCreditLines);
  }
  return statusCode(ExitStatus::Ended);
}

}  // namespace

}  // namespace chroma80

int main(int argc, char** argv) {
  using namespace chroma80;
  return runReportingFailures(
      [&] { return run(parseOptions(std::vector<std::string>(argv + 1, argv + argc))); });
}
