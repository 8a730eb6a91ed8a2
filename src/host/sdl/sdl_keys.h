#pragma once
// SDL's keys as the PC keyboard they stand for (host/pc_keys.h has the rules).

#include <SDL.h>

#include <cstdint>

#include "host/pc_keys.h"

namespace quilvan {

std::uint8_t PcScanCode(SDL_Scancode code);
KeyMeaning TranslateKeyDown(const SDL_Keysym& key);

}  // namespace quilvan
