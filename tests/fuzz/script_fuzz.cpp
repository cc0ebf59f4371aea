// The script reader and a whole scripted run on any bytes. The parser takes the input in two
// pieces, split where its first byte says; a script it refuses must say why in one short line, a
// script it accepts runs to its end through the screen loop on the virtual clock, with each tick
// count cut to 64 so that a run stays short. The run may only end as a script can: by Esc on the
// menu or by running out; a Console fault would be a bug.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <streambuf>
#include <vector>

#include "app/credits.h"
#include "app/run_modes.h"
#include "platform/script/script.h"
#include "platform/script/scripted_run.h"

namespace chroma80 {
namespace {

constexpr std::uint32_t kMostTicksAStep = 64;

// The trace, written and forgotten.
class DiscardingOutput final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

bool parsed(std::span<const std::uint8_t> bytes, std::size_t split,
            std::vector<ScriptCommand>& commands) {
  ScriptParser parser;
  try {
    parser.feed(bytes.first(split), commands);
    parser.feed(bytes.subspan(split), commands);
    parser.finish(commands);
  } catch (const ScriptError& error) {
    const std::string_view message = error.what();
    if (message.find('\n') != std::string_view::npos || message.size() > 200) std::abort();
    return false;
  }
  return true;
}

}  // namespace
}  // namespace chroma80

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace chroma80;
  if (size < 1) return 0;
  const std::span<const std::uint8_t> script(data + 1, size - 1);
  std::vector<ScriptCommand> commands;
  if (!parsed(script, data[0] % (script.size() + 1), commands)) return 0;

  std::size_t next = 0;
  const CommandSource source = [&]() -> std::optional<ScriptCommand> {
    if (next == commands.size()) return std::nullopt;
    ScriptCommand command = commands[next++];
    if (auto* advance = std::get_if<AdvanceTicks>(&command)) {
      advance->ticks = std::min(advance->ticks, kMostTicksAStep);
    }
    return command;
  };
  DiscardingOutput discard;
  std::ostream trace(&discard);
  ScriptedRun run(source, trace, [](const std::string&, const ScreenBuffer&) {});
  const int status = runOnPlatform(run.platform(), kCreditLines, run, {});
  if (status != statusCode(ExitStatus::Ended) && status != statusCode(ExitStatus::ScriptRanOut)) {
    std::abort();
  }
  return 0;
}
