/*
 * Turns a key press into a PC scan code and the character that goes with it. The scan code comes
 * from the key's position alone, while the character mostly comes from the layout's symbol and the
 * modifiers. TranslateKeyDown looks up the scan code first, then tries groups of keys from the
 * most fixed to the most general, and the first group that matches decides. The functions keep no
 * state between calls, so the caller supplies the modifiers and locks with each press.
 */
#include "host/pc_keys.h"

#include <cstring>

#include "platform/keyboard.h"

namespace quilvan {

std::uint8_t PcScanCode(int code) {
    // Letters in USB order, A to Z, as the PC numbered them row by row.
    static const std::uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    // The table is indexed by distance from A: Q is usage 20, index 16, which holds 16, the first
    // code of the upper letter row.
    if (code >= usb::A && code <= usb::Z) return letters[code - usb::A];
    // The digit row is consecutive in both numberings, with 0 after 9: usage 30 (1) gives 2 and
    // usage 39 (0) gives 11.
    if (code >= usb::N1 && code <= usb::N0) return static_cast<std::uint8_t>(2 + (code - usb::N1));
    // Stops at F10 because the codes of F11 and F12 do not follow on from it; those two are in the
    // table below.
    if (code >= usb::F1 && code <= usb::F10) return static_cast<std::uint8_t>(scan::kF1 + (code - usb::F1));
    struct Place {
        int code;
        std::uint8_t scan;
    };
    // Several usages may map to one code, as both Ctrl keys do to 29, but a usage should appear
    // once, since the first match wins.
    static const Place places[] = {
        {usb::Return, scan::kEnter},
        {usb::Escape, scan::kEsc},
        {usb::Backspace, scan::kBackspace},
        {usb::Tab, scan::kTab},
        {usb::Space, scan::kSpace},
        {usb::Minus, 12},
        {usb::Equals, 13},
        {usb::LeftBracket, 26},
        {usb::RightBracket, 27},
        {usb::Backslash, 43},
        {usb::NonUsHash, 43},
        {usb::Semicolon, 39},
        {usb::Apostrophe, 40},
        {usb::Grave, 41},
        {usb::Comma, 51},
        {usb::Period, 52},
        {usb::Slash, 53},
        {usb::NonUsBackslash, 86},
        {usb::CapsLock, 58},
        {usb::F11, scan::kF11},
        {usb::F12, scan::kF12},
        {usb::ScrollLock, 70},
        {usb::NumLock, 69},
        {usb::Insert, scan::kInsert},
        {usb::Kp0, scan::kInsert},
        {usb::Delete, scan::kDelete},
        {usb::KpPeriod, scan::kDelete},
        {usb::Home, scan::kHome},
        {usb::Kp7, scan::kHome},
        {usb::End, scan::kEnd},
        {usb::Kp1, scan::kEnd},
        {usb::PageUp, scan::kPageUp},
        {usb::Kp9, scan::kPageUp},
        {usb::PageDown, scan::kPageDown},
        {usb::Kp3, scan::kPageDown},
        {usb::Up, scan::kUp},
        {usb::Kp8, scan::kUp},
        {usb::Down, scan::kDown},
        {usb::Kp2, scan::kDown},
        {usb::Left, scan::kLeft},
        {usb::Kp4, scan::kLeft},
        {usb::Right, scan::kRight},
        {usb::Kp6, scan::kRight},
        {usb::Kp5, 76},
        {usb::KpDivide, 53},
        {usb::KpMultiply, 55},
        {usb::KpMinus, 74},
        {usb::KpPlus, 78},
        {usb::KpEnter, scan::kEnter},
        {usb::LCtrl, 29},
        {usb::RCtrl, 29},
        {usb::LShift, 42},
        {usb::RShift, 54},
        {usb::LAlt, 56},
        {usb::RAlt, 56},
    };
    for (const Place& p : places)
        if (p.code == code) return p.scan;
    return 0;
}

namespace {

// The range works because the keypad usages run 1 to 9 and then 0, with the period tested
// separately.
bool IsKeypadDigit(int code) { return (code >= usb::Kp1 && code <= usb::Kp0) || code == usb::KpPeriod; }

// Expects a usage that IsKeypadDigit accepts. Kp7 is 95, six after Kp1, so it gives '1' + 6 = '7'.
// Zero comes after nine in this numbering and has to be caught first.
char KeypadCharacter(int code) {
    if (code == usb::Kp0) return '0';
    if (code == usb::KpPeriod) return '.';
    return static_cast<char>('1' + (code - usb::Kp1));
}

// The character of a key when the desktop sends no text for it: the key's own
// character with the shift rules of a US keyboard, as the PC's BIOS had them.
std::uint8_t FallbackCharacter(int sym, bool shift, bool caps) {
    // Shift and Caps Lock cancel each other for letters: with both on, 'a' stays 'a'. Caps Lock
    // has no effect on the other characters.
    if (sym >= 'a' && sym <= 'z') return static_cast<std::uint8_t>(shift != caps ? sym - 32 : sym);
    if (!shift) return static_cast<std::uint8_t>(sym);
    static const char plain[] = "`1234567890-=[]\\;',./";
    static const char shifted[] = "~!@#$%^&*()_+{}|:\"<>?";
    // The two strings pair up by position, so they must stay the same length and order: '2' at
    // index 2 finds '@'. A character without a partner, such as the space, is returned as it is.
    const char* at = std::strchr(plain, sym);
    return static_cast<std::uint8_t>(at ? shifted[at - plain] : sym);
}

}  // namespace

KeyMeaning TranslateKeyDown(const KeyPress& key) {
    KeyMeaning m;
    m.scan = PcScanCode(key.usage);
    // A key the PC lacked leaves here with kind None and scan 0. Later returns of m also have kind
    // None but keep the scan code, so a modifier press still reports which key it was.
    if (m.scan == 0) return m;
    auto give = [&](KeyMeaning::Kind kind, std::uint8_t ascii) {
        m.kind = kind;
        m.ascii = ascii;
        return m;
    };
    switch (key.usage) {
        case usb::Return:
        case usb::KpEnter:
            return give(KeyMeaning::Kind::Key, 13);
        case usb::Escape:
            return give(KeyMeaning::Kind::Key, 27);
        case usb::Backspace:
            return give(KeyMeaning::Kind::Key, 8);
        case usb::Tab:
            return give(KeyMeaning::Kind::Key, key.shift ? 0 : 9);
        default:
            break;
    }
    if (IsKeypadDigit(key.usage)) {
        // Num Lock (or Shift against it) makes the keypad type digits.
        if (key.numLock != key.shift)
            return give(KeyMeaning::Kind::Text, static_cast<std::uint8_t>(KeypadCharacter(key.usage)));
        // The middle key has no cursor function, so without its digit it puts nothing into the
        // buffer.
        if (key.usage == usb::Kp5) return m;
        return give(KeyMeaning::Kind::Key, 0);
    }
    // Both ranges rely on the order of the usages: Insert (73) to Up (82) takes in the whole
    // cursor block and ends just before Num Lock (83).
    const bool extended = (key.usage >= usb::F1 && key.usage <= usb::F12) ||
                          (key.usage >= usb::Insert && key.usage <= usb::Up);
    if (extended) return give(KeyMeaning::Kind::Key, 0);
    switch (key.usage) {
        case usb::KpDivide:
            return give(KeyMeaning::Kind::Text, '/');
        case usb::KpMultiply:
            return give(KeyMeaning::Kind::Text, '*');
        case usb::KpMinus:
            return give(KeyMeaning::Kind::Text, '-');
        case usb::KpPlus:
            return give(KeyMeaning::Kind::Text, '+');
        default:
            break;
    }
    const int sym = key.symbol;
    // Drops keys without a printable ASCII symbol, the modifiers and lock keys among them when
    // their symbol is 0.
    if (sym < 32 || sym > 126) return m;
    const bool letter = sym >= 'a' && sym <= 'z';
    // Control codes follow the layout's letter, not the position: where the key at usage 28 types
    // z, Ctrl gives 26 while the scan code stays 21. Ctrl is tested before Alt, so it wins when
    // both are held.
    if (key.ctrl) return letter ? give(KeyMeaning::Kind::Key, static_cast<std::uint8_t>(sym - 'a' + 1)) : m;
    if (key.leftAlt) return letter ? give(KeyMeaning::Kind::Key, 0) : m;
    return give(KeyMeaning::Kind::Text, FallbackCharacter(sym, key.shift, key.caps));
}

}  // namespace quilvan
