#pragma once
// Owners for SDL's handles, so that every way out of the host gives back what
// it took, in the reverse order of taking it.

#include <SDL.h>

#include <memory>

namespace quilvan {

struct SdlDestroy {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

using SdlWindowPtr = std::unique_ptr<SDL_Window, SdlDestroy>;
using SdlRendererPtr = std::unique_ptr<SDL_Renderer, SdlDestroy>;
using SdlTexturePtr = std::unique_ptr<SDL_Texture, SdlDestroy>;
using SdlSurfacePtr = std::unique_ptr<SDL_Surface, SdlDestroy>;

// The library itself: SDL_Quit once everything else is gone. Declared before
// the other handles of an owner, so that it is destroyed after them.
class SdlLibrary {
  public:
    SdlLibrary() = default;
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
    ~SdlLibrary() { SDL_Quit(); }
};

}  // namespace quilvan
