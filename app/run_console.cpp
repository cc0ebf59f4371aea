#include <unistd.h>

#include <memory>

#include "app/run_modes.h"
#include "platform/audio/silent_speaker.h"
#include "platform/console/console_platform.h"
#include "platform/console/pc_speaker.h"

namespace chroma80 {
namespace {

constexpr char kNotAVt[] =
    "--console needs a Linux virtual terminal on standard input (the terminal mode and --window "
    "do not)";

std::unique_ptr<QueueingSpeaker> consoleSpeaker(VtDevice& vt, ConsolePlatform& console,
                                                bool want_sound, std::string& why_silent) {
  if (want_sound && vt.hasSpeaker()) {
    return std::make_unique<PcSpeaker>(
        [&console](std::uint32_t divisor) { console.sound(divisor); });
  }
  if (want_sound) why_silent = "this PC has no speaker the kernel knows of (pcspkr)";
  return std::make_unique<SilentSpeaker>();
}

}  // namespace

int runOnConsole(const Options& options, const CreditLines& credits) {
  // Before anything is opened, so that a wrong start says only why it cannot start.
  if (!isLinuxVt(STDIN_FILENO)) throw VtError(kNotAVt);
  const Font font = loadFont(options.font_path);
  LoopObserver quiet;
  // Goes after the VT is given back, so that its line lands on the VT's own text.
  SilenceReason why_silent;
  const std::unique_ptr<VtDevice> vt = openLinuxVt(STDIN_FILENO);
  ConsolePlatform console(*vt, font, fullDisplayRule(options.integer_scale, options.aspect_4_3));
  // Played after the platform takes the VT and stopped before it gives it back.
  const std::unique_ptr<QueueingSpeaker> speaker =
      consoleSpeaker(*vt, console, options.sound, why_silent.text());
  speaker->whileWaiting([&console] { console.takeWaitingKeys(); });
  why_silent.programStarted();
  return runOnPlatform({console, console, *speaker, console}, credits, quiet, options.unattended);
}

}  // namespace chroma80
