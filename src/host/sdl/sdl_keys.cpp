#include "host/sdl/sdl_keys.h"

#include <cstring>

#include "platform/keyboard.h"

namespace quilvan {

std::uint8_t PcScanCode(SDL_Scancode code) {
    // Letters in SDL's order, A to Z, as the PC numbered them row by row.
    static const std::uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return letters[code - SDL_SCANCODE_A];
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0)
        return static_cast<std::uint8_t>(2 + (code - SDL_SCANCODE_1));
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10)
        return static_cast<std::uint8_t>(scan::kF1 + (code - SDL_SCANCODE_F1));
    struct Place {
        SDL_Scancode code;
        std::uint8_t scan;
    };
    static const Place places[] = {
        {SDL_SCANCODE_RETURN, scan::kEnter},
        {SDL_SCANCODE_ESCAPE, scan::kEsc},
        {SDL_SCANCODE_BACKSPACE, scan::kBackspace},
        {SDL_SCANCODE_TAB, scan::kTab},
        {SDL_SCANCODE_SPACE, scan::kSpace},
        {SDL_SCANCODE_MINUS, 12},
        {SDL_SCANCODE_EQUALS, 13},
        {SDL_SCANCODE_LEFTBRACKET, 26},
        {SDL_SCANCODE_RIGHTBRACKET, 27},
        {SDL_SCANCODE_BACKSLASH, 43},
        {SDL_SCANCODE_NONUSHASH, 43},
        {SDL_SCANCODE_SEMICOLON, 39},
        {SDL_SCANCODE_APOSTROPHE, 40},
        {SDL_SCANCODE_GRAVE, 41},
        {SDL_SCANCODE_COMMA, 51},
        {SDL_SCANCODE_PERIOD, 52},
        {SDL_SCANCODE_SLASH, 53},
        {SDL_SCANCODE_NONUSBACKSLASH, 86},
        {SDL_SCANCODE_CAPSLOCK, 58},
        {SDL_SCANCODE_F11, scan::kF11},
        {SDL_SCANCODE_F12, scan::kF12},
        {SDL_SCANCODE_SCROLLLOCK, 70},
        {SDL_SCANCODE_NUMLOCKCLEAR, 69},
        {SDL_SCANCODE_INSERT, scan::kInsert},
        {SDL_SCANCODE_KP_0, scan::kInsert},
        {SDL_SCANCODE_DELETE, scan::kDelete},
        {SDL_SCANCODE_KP_PERIOD, scan::kDelete},
        {SDL_SCANCODE_HOME, scan::kHome},
        {SDL_SCANCODE_KP_7, scan::kHome},
        {SDL_SCANCODE_END, scan::kEnd},
        {SDL_SCANCODE_KP_1, scan::kEnd},
        {SDL_SCANCODE_PAGEUP, scan::kPageUp},
        {SDL_SCANCODE_KP_9, scan::kPageUp},
        {SDL_SCANCODE_PAGEDOWN, scan::kPageDown},
        {SDL_SCANCODE_KP_3, scan::kPageDown},
        {SDL_SCANCODE_UP, scan::kUp},
        {SDL_SCANCODE_KP_8, scan::kUp},
        {SDL_SCANCODE_DOWN, scan::kDown},
        {SDL_SCANCODE_KP_2, scan::kDown},
        {SDL_SCANCODE_LEFT, scan::kLeft},
        {SDL_SCANCODE_KP_4, scan::kLeft},
        {SDL_SCANCODE_RIGHT, scan::kRight},
        {SDL_SCANCODE_KP_6, scan::kRight},
        {SDL_SCANCODE_KP_5, 76},
        {SDL_SCANCODE_KP_DIVIDE, 53},
        {SDL_SCANCODE_KP_MULTIPLY, 55},
        {SDL_SCANCODE_KP_MINUS, 74},
        {SDL_SCANCODE_KP_PLUS, 78},
        {SDL_SCANCODE_KP_ENTER, scan::kEnter},
        {SDL_SCANCODE_LCTRL, 29},
        {SDL_SCANCODE_RCTRL, 29},
        {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_RSHIFT, 54},
        {SDL_SCANCODE_LALT, 56},
        {SDL_SCANCODE_RALT, 56},
    };
    for (const Place& p : places)
        if (p.code == code) return p.scan;
    return 0;
}

namespace {

bool IsKeypadDigit(SDL_Scancode code) {
    return (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_0) ||
           code == SDL_SCANCODE_KP_PERIOD;
}

char KeypadCharacter(SDL_Scancode code) {
    if (code == SDL_SCANCODE_KP_0) return '0';
    if (code == SDL_SCANCODE_KP_PERIOD) return '.';
    return static_cast<char>('1' + (code - SDL_SCANCODE_KP_1));
}

// The character of a key when the desktop sends no text for it: the key's own
// character with the shift rules of a US keyboard, as the PC's BIOS had them.
std::uint8_t FallbackCharacter(SDL_Keycode sym, bool shift, bool caps) {
    if (sym >= 'a' && sym <= 'z') return static_cast<std::uint8_t>(shift != caps ? sym - 32 : sym);
    if (!shift) return static_cast<std::uint8_t>(sym);
    static const char plain[] = "`1234567890-=[]\\;',./";
    static const char shifted[] = "~!@#$%^&*()_+{}|:\"<>?";
    const char* at = std::strchr(plain, static_cast<int>(sym));
    return static_cast<std::uint8_t>(at ? shifted[at - plain] : sym);
}

}  // namespace

KeyMeaning TranslateKeyDown(const SDL_Keysym& key) {
    KeyMeaning m;
    m.scan = PcScanCode(key.scancode);
    if (m.scan == 0) return m;
    const bool shift = key.mod & KMOD_SHIFT;
    const bool ctrl = key.mod & KMOD_CTRL;
    // Right Alt is AltGr on most layouts: it makes characters, not Alt keys.
    const bool alt = key.mod & KMOD_LALT;
    const bool numLock = key.mod & KMOD_NUM;
    auto give = [&](KeyMeaning::Kind kind, std::uint8_t ascii) {
        m.kind = kind;
        m.ascii = ascii;
        return m;
    };
    switch (key.scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return give(KeyMeaning::Kind::Key, 13);
        case SDL_SCANCODE_ESCAPE:
            return give(KeyMeaning::Kind::Key, 27);
        case SDL_SCANCODE_BACKSPACE:
            return give(KeyMeaning::Kind::Key, 8);
        case SDL_SCANCODE_TAB:
            return give(KeyMeaning::Kind::Key, shift ? 0 : 9);
        default:
            break;
    }
    if (IsKeypadDigit(key.scancode)) {
        // Num Lock (or Shift against it) makes the keypad type digits.
        if (numLock != shift)
            return give(KeyMeaning::Kind::Text,
                        static_cast<std::uint8_t>(KeypadCharacter(key.scancode)));
        if (key.scancode == SDL_SCANCODE_KP_5) return m;
        return give(KeyMeaning::Kind::Key, 0);
    }
    const bool extended = (key.scancode >= SDL_SCANCODE_F1 && key.scancode <= SDL_SCANCODE_F12) ||
                          (key.scancode >= SDL_SCANCODE_INSERT && key.scancode <= SDL_SCANCODE_UP);
    if (extended) return give(KeyMeaning::Kind::Key, 0);
    switch (key.scancode) {
        case SDL_SCANCODE_KP_DIVIDE:
            return give(KeyMeaning::Kind::Text, '/');
        case SDL_SCANCODE_KP_MULTIPLY:
            return give(KeyMeaning::Kind::Text, '*');
        case SDL_SCANCODE_KP_MINUS:
            return give(KeyMeaning::Kind::Text, '-');
        case SDL_SCANCODE_KP_PLUS:
            return give(KeyMeaning::Kind::Text, '+');
        default:
            break;
    }
    const SDL_Keycode sym = key.sym;
    if (sym < 32 || sym > 126) return m;
    const bool letter = sym >= 'a' && sym <= 'z';
    if (ctrl)
        return letter ? give(KeyMeaning::Kind::Key, static_cast<std::uint8_t>(sym - 'a' + 1)) : m;
    if (alt) return letter ? give(KeyMeaning::Kind::Key, 0) : m;
    return give(KeyMeaning::Kind::Text, FallbackCharacter(sym, shift, key.mod & KMOD_CAPS));
}

}  // namespace quilvan
