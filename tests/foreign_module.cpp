// Modules that are not chroma80-sdl.so of the binary's own build, for the binary to refuse: one of
// before the versioned table (its two C entries only), one of another interface version, one of
// another build. Whichever entry the binary would call says so and ends the process with 42.
#include <cstdio>
#include <cstdlib>

#include "app/sdl_module.h"

namespace {

[[noreturn]] void ran() {
  std::puts("the foreign module ran");
  std::exit(42);
}

}  // namespace

extern "C" {

#if defined(FOREIGN_TWO_ENTRIES)
[[gnu::visibility("default")]] int chroma80_run_in_window(const void*, const void*) {
  ran();
}
[[gnu::visibility("default")]] void* chroma80_open_speaker(bool, void*) {
  ran();
}
#else
[[gnu::visibility("default")]] extern const chroma80::Chroma80Module chroma80_module;
const chroma80::Chroma80Module chroma80_module {
#if defined(FOREIGN_INTERFACE)
  .interface_version = chroma80::kModuleInterfaceVersion + 1, .build = FOREIGN_BUILD_ID,
#else
  .interface_version = chroma80::kModuleInterfaceVersion, .build = FOREIGN_BUILD_ID,
#endif
  .open_speaker = [](int, char*, std::size_t) -> chroma80::QueueingSpeaker* { ran(); },
  .run_in_window = [](const chroma80::Chroma80WindowRequest*, chroma80::Chroma80RunEnd*) { ran(); },
};
#endif
}
