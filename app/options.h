// The command line, GNU style: long options with "--opt=value" or "--opt value", unambiguous
// abbreviations, "--" to end the options. parseOptions checks that every option given means
// something in the chosen mode; main prints --help and --version.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/errors.h"
#include "platform/common/colour_mode.h"
#include "platform/keys/unattended_keyboard.h"
#include "platform/kms/mode_choice.h"

namespace chroma80 {

enum class RunMode { Terminal, Window, Fullscreen, Script, Export, Help, Version, Console };

// Who blinks the blinking cells in a terminal: chroma80 at the VGA rate, or the terminal (SGR 5).
enum class BlinkBy { Program, Terminal };

struct Options {
  RunMode mode = RunMode::Terminal;
  std::string script_path;  // "-" for standard input
  std::string export_dir;
  std::optional<std::string> font_path;
  int scale = 1;  // export images
  bool aspect_4_3 = false;
  bool integer_scale = false;  // full screen: whole-number scaling with square pixels
  int display = 0;
  bool display_given = false;  // the console: one output, not every one
  ModeRequest video_mode;      // the console's outputs, where the kernel sets modes (--mode)
  bool sound = true;
  std::optional<ColourMode> colours;  // the terminal's; none: as the terminal tells
  BlinkBy blink = BlinkBy::Program;
  UnattendedKeys unattended;  // --keys, --cycle

  bool operator==(const Options&) const = default;
};

// A command line that does not make sense: status 2.
class UsageError : public Failure {
 public:
  explicit UsageError(const std::string& why) : Failure(ExitStatus::CannotStart, why) {}
};

// args excludes the program name. Throws UsageError with a one-line reason. Uses getopt_long,
// whose state is process-wide: call it from one thread at a time.
Options parseOptions(const std::vector<std::string>& args);

// The long options, without their "--".
std::vector<std::string> longOptionNames();

// What --help and --version print.
extern const char* const kHelpText;
extern const char* const kVersionText;

// Above this, a PNG takes over a minute to write and is far larger than any display.
inline constexpr int kMaxScale = 8;

}  // namespace chroma80
