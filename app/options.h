// The command line.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace chroma80 {

enum class RunMode { Terminal, Window, Fullscreen, Script, Export, Help, Version };

struct Options {
  RunMode mode = RunMode::Terminal;
  std::string script_path;  // "-" for standard input
  std::string export_dir;
  std::optional<std::string> font_path;
  int scale = 1;  // export images
  bool aspect_4_3 = false;
  int display = 0;
  bool sound = true;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// args excludes the program name. Throws UsageError.
Options parseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

inline constexpr int kUsageStatus = 2;

}  // namespace chroma80
