#include <unistd.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "app/run_modes.h"
#include "platform/common/output_file.h"
#include "platform/script/script_file.h"
#include "platform/script/scripted_run.h"
#include "platform/vga/png_file.h"

namespace chroma80 {
namespace {

bool isPng(const std::string& path) {
  return path.ends_with(".png") || path.ends_with(".PNG");
}

bool dumpsPng(const ScriptCommand& command) {
  const auto* dump = std::get_if<DumpScreen>(&command);
  return dump && isPng(dump->path);
}

RunResult cannotStart(const std::string& why) {
  return {statusCode(ExitStatus::CannotStart), why};
}

}  // namespace

int runScript(const Options& options, const CreditLines& credits) {
  const std::bitset<3> closed = claimClosedStandardStreams();
  if (closed[STDOUT_FILENO]) {
    return finish(
        {statusCode(ExitStatus::WriteFailed), "cannot write the trace: standard output is closed"});
  }
  if (options.script_path == "-" && closed[STDIN_FILENO]) {
    return finish(cannotStart("cannot read script on standard input: it is closed"));
  }
  // The whole script is checked before anything runs; the run reads it again as it goes.
  std::optional<ScriptFile> script;
  bool wants_font = false;
  try {
    script.emplace(options.script_path);
    script->check(
        [&](const ScriptCommand& command) { wants_font = wants_font || dumpsPng(command); });
  } catch (const std::runtime_error& error) {
    return finish(cannotStart(error.what()));
  }
  // A dump to a .png is the screen as the window shows it; its font is loaded before anything runs.
  std::optional<Font> font;
  if (wants_font) {
    font = loadFontOrSayWhy(options);
    if (!font) return statusCode(ExitStatus::CannotStart);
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
  ScriptedRun run([&] { return script->next(); }, trace, dumper);
  RunResult result{};
  try {
    result = runOnPlatform(run.platform(), credits, run, options.unattended);
  } catch (const TraceLost&) {
    // Reported below, with its reason.
  } catch (const ScriptError& error) {
    result = cannotStart(error.what());
  } catch (const ScriptReadError& error) {
    result = cannotStart(error.what());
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
