// The command line.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace chroma80 {

enum class RunMode { Terminal, Window, Fullscreen, Script, Export, Help, Version };

// The terminal's colours: guessed from the environment, or as the user says.
enum class ColourChoice { Auto, Ansi16, Ansi256, TrueColour };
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
  bool sound = true;
  ColourChoice colours = ColourChoice::Auto;
  BlinkBy blink = BlinkBy::Program;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// args excludes the program name. Throws UsageError.
Options parseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace chroma80
