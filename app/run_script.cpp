#include <unistd.h>

#include <cstring>
#include <optional>
#include <ostream>

#include "app/run_modes.h"
#include "platform/files/output_file.h"
#include "platform/script/script_file.h"
#include "platform/script/scripted_run.h"

namespace chroma80 {
namespace {

bool dumpsPng(const ScriptCommand& command) {
  const auto* dump = std::get_if<DumpScreen>(&command);
  return dump && isPngName(dump->path);
}

// The standard output the trace goes to, flushed at the end of the run; the failure of the last
// write shows there.
void flushTrace(std::ostream& trace, const DescriptorOutput& standard_output) {
  if (!trace.flush()) {
    throw Failure(ExitStatus::WriteFailed, std::string("cannot write the trace: ") +
                                               std::strerror(standard_output.errorNumber()));
  }
}

}  // namespace

int runScript(const Options& options, const CreditLines& credits) {
  failWritesPastTheFileSizeLimit();
  const std::bitset<3> closed = claimClosedStandardStreams();
  if (closed[STDOUT_FILENO]) {
    throw Failure(ExitStatus::WriteFailed, "cannot write the trace: standard output is closed");
  }
  if (options.script_path == "-" && closed[STDIN_FILENO]) {
    throw ScriptReadError("cannot read script on standard input: it is closed");
  }
  // A script in a file is checked whole before anything runs; one from a pipe as it runs.
  ScriptFile script(options.script_path);
  bool wants_font = false;
  script.check([&](const ScriptCommand& command) { wants_font = wants_font || dumpsPng(command); });
  // A dump to a .png is the screen as the window shows it. The font is loaded before anything runs
  // where the check saw such a dump; for a script checked as it runs, at its first one.
  std::optional<Font> font;
  if (wants_font) font = loadFont(options.font_path);
  const auto dumper = [&](const std::string& path, const ScreenBuffer& buffer) {
    if (isPngName(path) && !font) font = loadFont(options.font_path);
    writeScreenFile(path, buffer, font ? &*font : nullptr, options.scale);
  };
  DescriptorOutput standard_output(STDOUT_FILENO);
  std::ostream trace(&standard_output);
  ScriptedRun run([&] { return script.next(); }, trace, dumper);
  // On a failure the trace so far still goes out: the buffer is drained as it goes.
  const int status = runOnPlatform(run.platform(), credits, run, options.unattended);
  flushTrace(trace, standard_output);
  return status;
}

}  // namespace chroma80
