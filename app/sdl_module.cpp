#include "app/sdl_module.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/build_id.h"
#include "app/module_file.h"
#include "app/run_modes.h"
#include "console/errors.h"
#include "platform/audio/silent_speaker.h"
#include "platform/files/message_text.h"

namespace chroma80 {
namespace {

constexpr const char* kModuleName = "chroma80-sdl.so";

// Where the module is, from where this binary is: beside it in a build tree, or where the install
// put it. Never from the environment or the current directory.
std::vector<std::filesystem::path> moduleCandidates() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path bin = self.parent_path();
  return {bin / kModuleName, (bin / CHROMA80_MODULE_FROM_BIN / kModuleName).lexically_normal()};
}

struct LoadedModule {
  const Chroma80Module* table = nullptr;  // null where there is none to be had
  std::string why_not;                    // then, why
};

// A module that is there but not of this build is no module to fall back from: it is refused.
[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& why) {
  throw Failure(ExitStatus::CannotStart, "cannot use " + escapedForMessage(path.string()) + ": " +
                                             why + "; reinstall chroma80");
}

// The table, once its version and build are this binary's; nothing in it has run before.
const Chroma80Module* checkedTable(void* handle, const std::filesystem::path& path) {
  const auto* table = static_cast<const Chroma80Module*>(::dlsym(handle, kModuleTableName));
  if (!table) refuse(path, "it is not a chroma80 module of this version");
  if (table->interface_version != kModuleInterfaceVersion) {
    refuse(path, "it speaks module interface " + std::to_string(table->interface_version) +
                     ", this chroma80 interface " + std::to_string(kModuleInterfaceVersion));
  }
  if (!table->build || std::strcmp(table->build, kBuildId) != 0) {
    refuse(path, "it belongs to another build of chroma80 (" +
                     escapedForMessage(table->build ? table->build : "none") + ", this is " +
                     kBuildId + ")");
  }
  return table;
}

// The loaded module, once; it stays loaded until the process ends, as the objects it made may
// live until then.
LoadedModule loadModule() {
  LoadedModule loaded;
  for (const auto& path : moduleCandidates()) {
    if (!std::filesystem::exists(path)) continue;
    if (const std::optional<std::string> why = whyCutShort(path)) {
      loaded.why_not = *why + "; reinstall chroma80";
      continue;
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      loaded.why_not = ::dlerror();
      continue;
    }
    loaded.table = checkedTable(handle, path);
    return loaded;
  }
  if (loaded.why_not.empty()) loaded.why_not = std::string(kModuleName) + " is not installed";
  return loaded;
}

const LoadedModule& module() {
  static const LoadedModule loaded = loadModule();
  return loaded;
}

}  // namespace

std::unique_ptr<QueueingSpeaker> openSpeakerOrSilence(bool want_sound, std::string& why_silent) {
  why_silent.clear();
  if (!want_sound) return std::make_unique<SilentSpeaker>();
  const LoadedModule& loaded = module();
  if (!loaded.table) {
    why_silent = loaded.why_not;
    return std::make_unique<SilentSpeaker>();
  }
  char why[512] = "";
  std::unique_ptr<QueueingSpeaker> speaker(loaded.table->open_speaker(1, why, sizeof why));
  why_silent = why;
  if (!speaker) return std::make_unique<SilentSpeaker>();
  return speaker;
}

int runInWindowModule(const Options& options, const CreditLines& credits) {
  const LoadedModule& loaded = module();
  if (!loaded.table) {
    throw Failure(ExitStatus::CannotStart, "cannot open a window: " + loaded.why_not);
  }
  Chroma80WindowRequest request{
      .fullscreen = options.mode == RunMode::Fullscreen,
      .display = options.display,
      .aspect_4_3 = options.aspect_4_3,
      .integer_scale = options.integer_scale,
      .sound = options.sound,
      .font_path = options.font_path ? options.font_path->c_str() : nullptr,
      .credits = {},
      .typed_ahead = {},
      .typed_ahead_count = std::min(options.unattended.typed_ahead.size(), kMostKeysTypedAhead),
      .cycle_ticks = options.unattended.cycle_ticks,
  };
  for (std::size_t line = 0; line < credits.size(); ++line) {
    request.credits[line] = {credits[line].data(), credits[line].size()};
  }
  for (std::size_t i = 0; i < request.typed_ahead_count; ++i) {
    const KeyString& key = options.unattended.typed_ahead[i];
    request.typed_ahead[i] = {{key[0], key.size() == 2 ? key[1] : std::uint8_t{0}},
                              static_cast<std::uint8_t>(key.size())};
  }
  Chroma80RunEnd end{};
  loaded.table->run_in_window(&request, &end);
  if (end.message[0] != '\0') {
    throw Failure(static_cast<ExitStatus>(end.exit_status), end.message);
  }
  return end.exit_status;
}

}  // namespace chroma80
