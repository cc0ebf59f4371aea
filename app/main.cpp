// chroma80: colour monitor test patterns on an 80x25 PC text screen.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/credits.h"
#include "app/options.h"
#include "app/run_modes.h"

namespace chroma80 {

static_assert(kCreditLines[0].size() == kCreditLengths[0] &&
                  kCreditLines[1].size() == kCreditLengths[1] &&
                  kCreditLines[2].size() == kCreditLengths[2] &&
                  kCreditLines[3].size() == kCreditLengths[3],
              "a credit line has the wrong length");

}  // namespace chroma80

int main(int argc, char** argv) {
  using namespace chroma80;
  Options options;
  try {
    options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::fprintf(stderr, "chroma80: %s (see chroma80 --help)\n", error.what());
    return statusCode(ExitStatus::CannotStart);
  }
  switch (options.mode) {
    case RunMode::Help:
      std::fputs(kUsage, stdout);
      return 0;
    case RunMode::Version:
      std::puts("chroma80 " CHROMA80_VERSION);
      return 0;
    case RunMode::Script:
      return runScript(options, kCreditLines);
    case RunMode::Export:
      return runExport(options, kCreditLines);
    case RunMode::Terminal:
      return runInTerminal(options, kCreditLines);
    case RunMode::Window:
    case RunMode::Fullscreen:
      return runInWindow(options, kCreditLines);
  }
  return 0;
}
