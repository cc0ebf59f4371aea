/*
 * Plays a script to the program in place of a person and writes what the program does as lines of
 * trace. awaitInput drives it: it takes commands until one gives the program something to notice,
 * a key or a single tick, and carries out clock settings and screen dumps on the way. The observer
 * and speaker methods write a line each and check nothing; a failed stream is noticed at the next
 * wait.
 */
#include "platform/script/scripted_run.h"

#include <cstring>
#include <utility>

#include "console/errors.h"
#include "platform/files/output_file.h"

namespace chroma80 {
namespace {

// Joins several lambdas into one visitor: the using declaration puts their call operators in one
// overload set, from which std::visit picks by the command's type.
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

void writeHexByte(std::ostream& out, std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out << kDigits[byte >> 4] << kDigits[byte & 15];
}

// A DescriptorOutput keeps the errno of its failure; with another kind of buffer the cast gives
// null and the reason stays general.
std::string whyTraceIsLost(const std::ostream& trace) {
  const auto* output = dynamic_cast<const DescriptorOutput*>(trace.rdbuf());
  if (output && output->errorNumber() != 0) return std::strerror(output->errorNumber());
  return "the stream failed";
}

}  // namespace

TraceLost::TraceLost(const std::ostream& trace)
    : Failure(ExitStatus::WriteFailed, "cannot write the trace: " + whyTraceIsLost(trace)) {}

// The lambda reads ticks_, which is initialised after the FrontEnd base, so FrontEnd's constructor
// must not call it.
ScriptedRun::ScriptedRun(CommandSource next_command, std::ostream& trace, ScreenDumper dumper)
    : FrontEnd(static_cast<DisplayDevice&>(*this),
               // Time passes only by the script's ticks, and no frame is drawn: the pacer's
               // clock stands still.
               {[] { return Millis{0}; }, [this] { return ticks_; }, [] { return Millis{1}; }}),
      next_command_(std::move(next_command)),
      trace_(trace),
      dumper_(std::move(dumper)) {}

// The program waits however long the pacer says: the script's next step is what comes.
void ScriptedRun::awaitInput(int) {
  if (!trace_) throw TraceLost(trace_);
  for (;;) {
    // An advance of 3 is spent over three calls, one tick each, so the program gets to act between
    // ticks; no new command is taken until they are used up.
    if (ticks_left_ > 0) {
      --ticks_left_;
      // The clock wraps at midnight: from kTicksPerDay - 1 it goes to 0.
      ticks_ = (ticks_ + 1) % kTicksPerDay;
      return;
    }
    const std::optional<ScriptCommand> command = next_command_();
    if (!command) {
      trace_ << "end of script\n";
      throw ProgramEnd{statusCode(ExitStatus::ScriptRanOut)};
    }
    if (const auto* press = std::get_if<PressKey>(&*command)) {
      keys().push(press->key);
      return;
    }
    // The PressKey handler is empty because keys returned above, but std::visit needs one for each
    // alternative. An advance of 0 leaves ticks_left_ at 0, and the loop goes on to the next
    // command.
    std::visit(Overloaded{
                   [](const PressKey&) {},
                   [this](const AdvanceTicks& advance) { ticks_left_ = advance.ticks; },
                   [this](const SetClock& clock) { ticks_ = clock.ticks_since_midnight; },
                   [this](const DumpScreen& dump) { dumper_(dump.path, latest()); },
               },
               *command);
  }
}

void ScriptedRun::play(const Tone& tone) {
  trace_ << "tone " << tone.frequency_hz << ' ' << tone.duration_ticks << '\n';
}

void ScriptedRun::screenEntered(ScreenId screen) {
  trace_ << "enter " << screenName(screen) << '\n';
}

void ScriptedRun::keyRead(const KeyString& key, KeyCode code) {
  trace_ << "key";
  for (std::size_t i = 0; i < key.size(); ++i) {
    trace_ << ' ';
    writeHexByte(trace_, key[i]);
  }
  trace_ << " code " << int{code} << '\n';
}

void ScriptedRun::signalPlayed(ToneSignal signal) {
  trace_ << "signal " << signalName(signal) << '\n';
}

void ScriptedRun::keptWaiting() {
  trace_ << "stay\n";
}

void ScriptedRun::programEnding() {
  trace_ << "exit\n";
}

}  // namespace chroma80
