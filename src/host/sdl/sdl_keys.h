#pragma once
// The PC keyboard behind a modern one: where a key sits gives the scan code
// of the key in that place on a PC keyboard, and the BIOS rules give what the
// key puts into the type-ahead buffer.

#include <SDL.h>

#include <cstdint>

namespace quilvan {

// Scan code (set 1, as port 60h reads it) of the PC key in this position; 0 for
// keys the PC did not have. The grey cursor block and its twins on the keypad
// share codes, as they did behind the BIOS.
std::uint8_t PcScanCode(SDL_Scancode code);

struct KeyMeaning {
    enum class Kind {
        None,  // nothing for the buffer (a modifier, an unused combination)
        Key,   // ascii (0 for an extended key) and scan go into the buffer now
        Text,  // a character: the text the desktop makes of it follows; fallback until then
    };
    Kind kind = Kind::None;
    std::uint8_t ascii = 0;
    std::uint8_t scan = 0;
};

// What a key press gives, by the BIOS rules: Enter 13, Esc 27, Backspace 8,
// Tab 9 (Shift+Tab 0 15), cursor and function keys 0 and their scan code, Ctrl
// with a letter its control code, left Alt with a letter 0 and its scan code,
// and every other key its character.
KeyMeaning TranslateKeyDown(const SDL_Keysym& key);

}  // namespace quilvan
