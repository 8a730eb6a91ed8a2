#pragma once
// The PC keyboard behind a modern one: where a key sits gives the scan code
// of the key in that place on a PC keyboard, and the BIOS rules give what the
// key puts into the type-ahead buffer. Keys are named by their USB usage (the
// numbering SDL's scan codes and the browsers' key codes both follow), so
// every host shares these rules.

#include <cstdint>

namespace quilvan {

// USB HID keyboard usages of the keys a PC keyboard had.
namespace usb {
enum : int {
    A = 4, Z = 29, N1 = 30, N0 = 39, Return = 40, Escape = 41, Backspace = 42, Tab = 43,
    Space = 44, Minus = 45, Equals = 46, LeftBracket = 47, RightBracket = 48, Backslash = 49,
    NonUsHash = 50, Semicolon = 51, Apostrophe = 52, Grave = 53, Comma = 54, Period = 55,
    Slash = 56, CapsLock = 57, F1 = 58, F10 = 67, F11 = 68, F12 = 69, ScrollLock = 71,
    Insert = 73, Home = 74, PageUp = 75, Delete = 76, End = 77, PageDown = 78, Right = 79,
    Left = 80, Down = 81, Up = 82, NumLock = 83, KpDivide = 84, KpMultiply = 85, KpMinus = 86,
    KpPlus = 87, KpEnter = 88, Kp1 = 89, Kp2 = 90, Kp3 = 91, Kp4 = 92, Kp5 = 93, Kp6 = 94,
    Kp7 = 95, Kp8 = 96, Kp9 = 97, Kp0 = 98, KpPeriod = 99, NonUsBackslash = 100, LCtrl = 224,
    LShift = 225, LAlt = 226, RCtrl = 228, RShift = 229, RAlt = 230,
};
}  // namespace usb

// Scan code (set 1, as port 60h reads it) of the PC key in this position; 0 for
// keys the PC did not have. The grey cursor block and its twins on the keypad
// share codes, as they did behind the BIOS.
std::uint8_t PcScanCode(int usage);

struct KeyPress {
    int usage = 0;     // where the key sits
    int symbol = 0;    // the layout's unshifted character of the key (ASCII), else 0
    bool shift = false, ctrl = false, caps = false, numLock = false;
    bool leftAlt = false;  // right Alt is AltGr on most layouts: it makes characters
};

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
KeyMeaning TranslateKeyDown(const KeyPress& key);

}  // namespace quilvan
