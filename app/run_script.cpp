#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "app/run_modes.h"
#include "platform/common/output_file.h"
#include "platform/script/scripted_run.h"
#include "platform/vga/png_file.h"

namespace chroma80 {
namespace {

std::vector<ScriptCommand> readScript(const std::string& path) {
  if (path == "-") return parseScript(std::cin);
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read script " + path);
  return parseScript(file);
}

bool isPng(const std::string& path) {
  return path.ends_with(".png") || path.ends_with(".PNG");
}

}  // namespace

int runScript(const Options& options, const CreditLines& credits) {
  if (claimClosedStandardStreams()[STDOUT_FILENO]) {
    return finish(
        {statusCode(ExitStatus::WriteFailed), "cannot write the trace: standard output is closed"});
  }
  std::vector<ScriptCommand> script;
  try {
    script = readScript(options.script_path);
  } catch (const std::runtime_error& error) {
    return finish({statusCode(ExitStatus::CannotStart), error.what()});
  }
  // A dump to a .png is the screen as the window shows it; its font is loaded before anything runs.
  std::optional<Font> font;
  for (const ScriptCommand& command : script) {
    const auto* dump = std::get_if<DumpScreen>(&command);
    if (!font && dump && isPng(dump->path)) {
      font = loadFontOrSayWhy(options);
      if (!font) return statusCode(ExitStatus::CannotStart);
    }
  }
  const auto dumper = [&](const std::string& path, const ScreenBuffer& buffer) {
    if (isPng(path)) {
      writePng(path, drawPicture(buffer, *font, true), options.scale);
    } else {
      writeRawDump(path, buffer);
    }
  };
  DescriptorOutput standard_output(STDOUT_FILENO);
  std::ostream trace(&standard_output);
  ScriptedRun run(std::move(script), trace, dumper);
  RunResult result;
  try {
    result = runOnPlatform(run.platform(), credits, run);
  } catch (const TraceLost&) {
    // Reported below, with its reason.
  } catch (const std::runtime_error& error) {
    result = {statusCode(ExitStatus::WriteFailed), error.what()};
  }
  if (!trace.flush() && result.error.empty()) {
    result = {
        statusCode(ExitStatus::WriteFailed),
        std::string("cannot write the trace: ") + std::strerror(standard_output.errorNumber())};
  }
  return finish(result);
}

}  // namespace chroma80
