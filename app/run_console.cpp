#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run_modes.h"
#include "platform/audio/silent_speaker.h"
#include "platform/vt/console_platform.h"
#include "platform/vt/pc_speaker.h"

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

// Lines for the console's own text once the program has given it back: what the outputs could not
// do as asked.
class LinesAfterRun {
 public:
  LinesAfterRun() = default;
  ~LinesAfterRun() {
    for (const std::string& line : lines) std::fprintf(stderr, "chroma80: %s\n", line.c_str());
  }
  LinesAfterRun(const LinesAfterRun&) = delete;
  LinesAfterRun& operator=(const LinesAfterRun&) = delete;
  std::vector<std::string> lines;
};

}  // namespace

int runOnConsole(const Options& options, const CreditLines& credits) {
  // Before anything is opened, so that a wrong start says only why it cannot start.
  if (!isLinuxVt(STDIN_FILENO)) throw VtError(kNotAVt);
  const Font font = loadFont(options.font_path);
  LoopObserver quiet;
  // Goes after the VT is given back, so that its line lands on the VT's own text.
  SilenceReason why_silent;
  LinesAfterRun after_run;
  const std::unique_ptr<VtDevice> vt = openLinuxVt(STDIN_FILENO);
  // Where the kernel has a GPU's driver, the outputs in the modes asked for.
  std::string no_drm;
  const std::unique_ptr<DrmDevice> drm = openLinuxDrm(no_drm);
  const std::optional<int> output =
      options.display_given ? std::optional<int>(options.display) : std::nullopt;
  ConsolePlatform console(*vt, font, fullDisplayRule(options.integer_scale, options.aspect_4_3),
                          {drm.get(), options.video_mode, output});
  after_run.lines = console.notes();
  const bool kms_asked = options.video_mode != ModeRequest{} || options.display_given;
  if (kms_asked && !console.onDrm()) {
    after_run.lines.push_back("--mode and --display need a DRM device to set modes on (" +
                              (drm ? std::string("none of its outputs took one") : no_drm) +
                              "): the console's own screen was used");
  }
  // Played after the platform takes the VT and stopped before it gives it back.
  const std::unique_ptr<QueueingSpeaker> speaker =
      consoleSpeaker(*vt, console, options.sound, why_silent.text());
  speaker->whileWaiting([&console] { console.takeWaitingKeys(); });
  why_silent.programStarted();
  return runOnPlatform({console, console, *speaker, console}, credits, quiet, options.unattended);
}

}  // namespace chroma80
