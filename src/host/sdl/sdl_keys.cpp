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
    switch (code) {
        case SDL_SCANCODE_RETURN: return scan::kEnter;
        case SDL_SCANCODE_ESCAPE: return scan::kEsc;
        case SDL_SCANCODE_BACKSPACE: return scan::kBackspace;
        case SDL_SCANCODE_TAB: return scan::kTab;
        case SDL_SCANCODE_SPACE: return scan::kSpace;
        case SDL_SCANCODE_MINUS: return 12;
        case SDL_SCANCODE_EQUALS: return 13;
        case SDL_SCANCODE_LEFTBRACKET: return 26;
        case SDL_SCANCODE_RIGHTBRACKET: return 27;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH: return 43;
        case SDL_SCANCODE_SEMICOLON: return 39;
        case SDL_SCANCODE_APOSTROPHE: return 40;
        case SDL_SCANCODE_GRAVE: return 41;
        case SDL_SCANCODE_COMMA: return 51;
        case SDL_SCANCODE_PERIOD: return 52;
        case SDL_SCANCODE_SLASH: return 53;
        case SDL_SCANCODE_NONUSBACKSLASH: return 86;
        case SDL_SCANCODE_CAPSLOCK: return 58;
        case SDL_SCANCODE_F11: return scan::kF11;
        case SDL_SCANCODE_F12: return scan::kF12;
        case SDL_SCANCODE_SCROLLLOCK: return 70;
        case SDL_SCANCODE_NUMLOCKCLEAR: return 69;
        case SDL_SCANCODE_INSERT:
        case SDL_SCANCODE_KP_0: return scan::kInsert;
        case SDL_SCANCODE_DELETE:
        case SDL_SCANCODE_KP_PERIOD: return scan::kDelete;
        case SDL_SCANCODE_HOME:
        case SDL_SCANCODE_KP_7: return scan::kHome;
        case SDL_SCANCODE_END:
        case SDL_SCANCODE_KP_1: return scan::kEnd;
        case SDL_SCANCODE_PAGEUP:
        case SDL_SCANCODE_KP_9: return scan::kPageUp;
        case SDL_SCANCODE_PAGEDOWN:
        case SDL_SCANCODE_KP_3: return scan::kPageDown;
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_KP_8: return scan::kUp;
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_KP_2: return scan::kDown;
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_KP_4: return scan::kLeft;
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_KP_6: return scan::kRight;
        case SDL_SCANCODE_KP_5: return 76;
        case SDL_SCANCODE_KP_DIVIDE: return 53;
        case SDL_SCANCODE_KP_MULTIPLY: return 55;
        case SDL_SCANCODE_KP_MINUS: return 74;
        case SDL_SCANCODE_KP_PLUS: return 78;
        case SDL_SCANCODE_KP_ENTER: return scan::kEnter;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL: return 29;
        case SDL_SCANCODE_LSHIFT: return 42;
        case SDL_SCANCODE_RSHIFT: return 54;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT: return 56;
        default: return 0;
    }
}

namespace {

bool IsKeypadDigit(SDL_Scancode code) {
    return (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_0) || code == SDL_SCANCODE_KP_PERIOD;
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
        case SDL_SCANCODE_KP_ENTER: return give(KeyMeaning::Kind::Key, 13);
        case SDL_SCANCODE_ESCAPE: return give(KeyMeaning::Kind::Key, 27);
        case SDL_SCANCODE_BACKSPACE: return give(KeyMeaning::Kind::Key, 8);
        case SDL_SCANCODE_TAB: return give(KeyMeaning::Kind::Key, shift ? 0 : 9);
        default: break;
    }
    if (IsKeypadDigit(key.scancode)) {
        // Num Lock (or Shift against it) makes the keypad type digits.
        if (numLock != shift) return give(KeyMeaning::Kind::Text, static_cast<std::uint8_t>(KeypadCharacter(key.scancode)));
        if (key.scancode == SDL_SCANCODE_KP_5) return m;
        return give(KeyMeaning::Kind::Key, 0);
    }
    const bool extended = (key.scancode >= SDL_SCANCODE_F1 && key.scancode <= SDL_SCANCODE_F12) ||
                          (key.scancode >= SDL_SCANCODE_INSERT && key.scancode <= SDL_SCANCODE_UP);
    if (extended) return give(KeyMeaning::Kind::Key, 0);
    switch (key.scancode) {
        case SDL_SCANCODE_KP_DIVIDE: return give(KeyMeaning::Kind::Text, '/');
        case SDL_SCANCODE_KP_MULTIPLY: return give(KeyMeaning::Kind::Text, '*');
        case SDL_SCANCODE_KP_MINUS: return give(KeyMeaning::Kind::Text, '-');
        case SDL_SCANCODE_KP_PLUS: return give(KeyMeaning::Kind::Text, '+');
        default: break;
    }
    const SDL_Keycode sym = key.sym;
    if (sym < 32 || sym > 126) return m;
    const bool letter = sym >= 'a' && sym <= 'z';
    if (ctrl) return letter ? give(KeyMeaning::Kind::Key, static_cast<std::uint8_t>(sym - 'a' + 1)) : m;
    if (alt) return letter ? give(KeyMeaning::Kind::Key, 0) : m;
    return give(KeyMeaning::Kind::Text, FallbackCharacter(sym, shift, key.mod & KMOD_CAPS));
}

}  // namespace quilvan
