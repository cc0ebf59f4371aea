// The command line on any arguments (the program's name left out): each NUL byte of the input
// ends one argument. parseOptions either gives options inside their ranges or refuses with a
// UsageError, and gives the same answer when asked again: getopt_long keeps its place in
// process-wide state, which must not leak from one call into the next.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"

namespace {

// The options, or the reason they were refused.
struct Answer {
  std::optional<chroma80::Options> options;
  std::string refusal;
  bool operator==(const Answer&) const = default;
};

Answer ask(const std::vector<std::string>& args) {
  try {
    return {chroma80::parseOptions(args), {}};
  } catch (const chroma80::UsageError& error) {
    return {std::nullopt, error.what()};
  }
}

}  // namespace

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
  const Answer first = ask(args);
  if (first.options) {
    const Options& options = *first.options;
    if (options.scale < 1 || options.scale > kMaxScale || options.display < 0 ||
        options.display > 63) {
      std::abort();
    }
  } else if (first.refusal.empty() || first.refusal.find('\n') != std::string::npos) {
    std::abort();
  }
  // Once more, after a different command line has moved getopt on.
  ask({"--export", "x", "--scale", "2", "stray"});
  if (ask(args) != first) std::abort();
  return 0;
}
