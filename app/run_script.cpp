#include <fstream>
#include <iostream>
#include <stdexcept>

#include "app/run_modes.h"
#include "platform/script/scripted_run.h"

namespace chroma80 {
namespace {

inline constexpr int kDumpFailedStatus = 4;

std::vector<ScriptCommand> readScript(const std::string& path) {
  if (path == "-") return parseScript(std::cin);
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read script " + path);
  return parseScript(file);
}

}  // namespace

int runScript(const Options& options, const CreditLines& credits) {
  std::vector<ScriptCommand> script;
  try {
    script = readScript(options.script_path);
  } catch (const std::runtime_error& error) {
    return finish({kUsageStatus, error.what()});
  }
  const auto dumper = [](const std::string& path, const ScreenBuffer& buffer) {
    writeRawDump(path, buffer);
  };
  std::ios::sync_with_stdio(false);
  ScriptedRun run(std::move(script), std::cout, dumper);
  RunResult result;
  try {
    result = runOnPlatform(run.platform(), credits, run);
  } catch (const std::runtime_error& error) {
    result = {kDumpFailedStatus, error.what()};
  }
  std::cout.flush();
  return finish(result);
}

}  // namespace chroma80
