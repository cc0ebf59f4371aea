#include "app/sdl_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>

#include "app/run_modes.h"
#include "console/exit_status.h"
#include "platform/audio/silent_speaker.h"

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

// The loaded module, once; it stays loaded until the process ends, as the objects it made may
// live until then.
void* module(std::string& why_not) {
  static void* handle = nullptr;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    for (const auto& path : moduleCandidates()) {
      if (!std::filesystem::exists(path)) continue;
      handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle) break;
      failure = ::dlerror();
    }
    if (!handle && failure.empty()) failure = std::string(kModuleName) + " is not installed";
  }
  why_not = failure;
  return handle;
}

template <class Entry>
Entry entry(const char* name, std::string& why_not) {
  void* handle = module(why_not);
  if (!handle) return nullptr;
  auto* found = reinterpret_cast<Entry>(::dlsym(handle, name));
  if (!found) why_not = std::string(kModuleName) + " has no " + name;
  return found;
}

}  // namespace

std::unique_ptr<QueueingSpeaker> openSpeakerOrSilence(bool want_sound, std::string& why_silent) {
  why_silent.clear();
  if (!want_sound) return std::make_unique<SilentSpeaker>();
  const auto open = entry<OpenSpeakerEntry>(kOpenSpeakerEntry, why_silent);
  if (!open) return std::make_unique<SilentSpeaker>();
  return std::unique_ptr<QueueingSpeaker>(open(true, &why_silent));
}

int runInWindowModule(const Options& options, const CreditLines& credits) {
  std::string why_not;
  const auto run = entry<RunInWindowEntry>(kRunInWindowEntry, why_not);
  if (!run) {
    return finish({statusCode(ExitStatus::CannotStart), "cannot open a window: " + why_not});
  }
  return run(&options, &credits);
}

}  // namespace chroma80
