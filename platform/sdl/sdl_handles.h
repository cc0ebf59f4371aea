// SDL's resources owned as C++ objects: each one given back by its own SDL function, once, on
// every path out, errors included.
#pragma once

#include <SDL.h>

#include <memory>

namespace chroma80 {

template <auto kDestroy>
struct SdlDestroy {
  template <typename Resource>
  void operator()(Resource* resource) const {
    kDestroy(resource);
  }
};

template <typename Resource, auto kDestroy>
using SdlOwned = std::unique_ptr<Resource, SdlDestroy<kDestroy>>;

using SdlWindowPtr = SdlOwned<SDL_Window, SDL_DestroyWindow>;
using SdlSurfacePtr = SdlOwned<SDL_Surface, SDL_FreeSurface>;
using SdlRendererPtr = SdlOwned<SDL_Renderer, SDL_DestroyRenderer>;
using SdlTexturePtr = SdlOwned<SDL_Texture, SDL_DestroyTexture>;

// SDL subsystems held for the guard's lifetime. SDL counts initialisations, so a guard gives back
// only what it took, whoever else holds the same subsystem.
class SdlSubsystem {
 public:
  explicit SdlSubsystem(Uint32 flags) : flags_(SDL_InitSubSystem(flags) == 0 ? flags : 0) {}
  ~SdlSubsystem() {
    if (flags_ != 0) SDL_QuitSubSystem(flags_);
  }
  SdlSubsystem(const SdlSubsystem&) = delete;
  SdlSubsystem& operator=(const SdlSubsystem&) = delete;

  // False if SDL could not initialise them; SDL_GetError() says why.
  bool initialised() const { return flags_ != 0; }

 private:
  Uint32 flags_;
};

}  // namespace chroma80
