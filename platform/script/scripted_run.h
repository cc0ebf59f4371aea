// The scripted run: the program on a virtual clock, with a keyboard fed from a script, a silent
// speaker that sounds each tone at once, and a trace of every step on an output stream. A display
// device (platform/common/front_end.h) that shows nothing: its wait runs the script to its next
// key or tick.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "console/errors.h"
#include "console/platform.h"
#include "menu/screen_loop.h"
#include "platform/common/front_end.h"
#include "platform/script/script.h"

namespace chroma80 {

// The script's next command, nullopt after the last.
using CommandSource = std::function<std::optional<ScriptCommand>()>;

// Writes the screen to a file; throws Failure with a one-line reason on failure.
using ScreenDumper = std::function<void(const std::string& path, const ScreenBuffer& buffer)>;

// The trace stream went bad: a run whose trace is lost does not go on. "cannot write the trace:
// reason", the reason the stream's DescriptorOutput keeps where it has one.
class TraceLost : public Failure {
 public:
  explicit TraceLost(const std::ostream& trace);
};

class ScriptedRun final : private DisplayDevice,
                          public FrontEnd,
                          public Speaker,
                          public LoopObserver {
 public:
  ScriptedRun(CommandSource next_command, std::ostream& trace, ScreenDumper dumper);

  Platform platform() { return Platform{*this, *this, *this, *this}; }

  // pollKey runs the script up to its next key; an empty answer is one tick of the clock. When
  // the script runs out, traces "end of script" and throws ProgramEnd with status 3. Throws
  // TraceLost once the trace stream has failed.
  void play(const Tone& tone) override;
  void finish() override {}

  void screenEntered(ScreenId screen) override;
  void keyRead(const KeyString& key, KeyCode code) override;
  void signalPlayed(ToneSignal signal) override;
  void keptWaiting() override;
  void programEnding() override;

 private:
  bool blinkChangesLook(const ScreenBuffer&) const override { return false; }
  bool putFrame(const FrameToShow&) override { return false; }
  void awaitInput(int) override;

  CommandSource next_command_;
  std::uint32_t ticks_left_ = 0;
  std::uint32_t ticks_ = 0;
  std::ostream& trace_;
  ScreenDumper dumper_;
};

}  // namespace chroma80
