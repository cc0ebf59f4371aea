// The command line on any arguments (the program's name left out): each NUL byte of the input
// ends one argument. parseOptions either gives options inside their ranges or refuses with a
// UsageError.
#include <getopt.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace chroma80;
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  // getopt keeps where it stopped in globals; 0 makes glibc's start afresh, as a new process does.
  optind = 0;
  opterr = 0;
  try {
    const Options options = parseOptions(args);
    if (options.scale < 1 || options.scale > 16 || options.display < 0 || options.display > 63) {
      std::abort();
    }
  } catch (const UsageError&) {
  }
  return 0;
}
