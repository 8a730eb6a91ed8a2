/*
 * Adapts SDL's keys to the PC keyboard rules: a scan code passes through unchanged as a USB usage
 * number, and the symbol and modifier bits go into a KeyPress for the shared TranslateKeyDown.
 */
#include "host/sdl/sdl_keys.h"

namespace quilvan {

// SDL numbers its scan codes by USB usage.
static_assert(int{SDL_SCANCODE_A} == usb::A && int{SDL_SCANCODE_0} == usb::N0 && int{SDL_SCANCODE_F12} == usb::F12 &&
              int{SDL_SCANCODE_KP_PERIOD} == usb::KpPeriod &&
              int{SDL_SCANCODE_NONUSBACKSLASH} == usb::NonUsBackslash && int{SDL_SCANCODE_RALT} == usb::RAlt);

std::uint8_t PcScanCode(SDL_Scancode code) { return PcScanCode(static_cast<int>(code)); }

KeyMeaning TranslateKeyDown(const SDL_Keysym& key) {
    KeyPress press;
    press.usage = key.scancode;
    // Only printable ASCII counts as a symbol. Enter (13) or F1 (far above 126) arrives as 0 and
    // is known by its usage alone.
    press.symbol = key.sym >= 32 && key.sym <= 126 ? key.sym : 0;
    press.shift = key.mod & KMOD_SHIFT;
    press.ctrl = key.mod & KMOD_CTRL;
    press.caps = key.mod & KMOD_CAPS;
    press.numLock = key.mod & KMOD_NUM;
    press.leftAlt = key.mod & KMOD_LALT;
    return TranslateKeyDown(press);
}

}  // namespace quilvan
