// The page's keys: a key event's code names where the key sits (the W3C's
// names for the positions of a US keyboard); the USB usage of that place
// leads to the PC's scan code through the rules every host shares.
#include <emscripten.h>

#include <cstring>

#include "host/pc_keys.h"

// Where the page writes a key's code: a call from the page while the program
// sleeps must not go through ccall, which would take it for the sleep's end.
extern "C" EMSCRIPTEN_KEEPALIVE char* quilvan_web_code_buffer() {
    static char buffer[32];
    return buffer;
}

extern "C" EMSCRIPTEN_KEEPALIVE int quilvan_web_usage(const char* code) {
    using namespace quilvan;
    if (!code) return 0;
    const std::size_t n = std::strlen(code);
    if (n == 4 && std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z')
        return usb::A + (code[3] - 'A');
    if (n == 6 && std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9')
        return code[5] == '0' ? usb::N0 : usb::N1 + (code[5] - '1');
    if (n == 7 && std::strncmp(code, "Numpad", 6) == 0 && code[6] >= '0' && code[6] <= '9')
        return code[6] == '0' ? usb::Kp0 : usb::Kp1 + (code[6] - '1');
    if ((n == 2 || n == 3) && code[0] == 'F' && code[1] >= '1' && code[1] <= '9') {
        const int f = n == 2 ? code[1] - '0' : (code[1] - '0') * 10 + (code[2] - '0');
        if (f >= 1 && f <= 10) return usb::F1 + (f - 1);
        if (f == 11) return usb::F11;
        if (f == 12) return usb::F12;
        return 0;
    }
    struct Named {
        const char* code;
        int usage;
    };
    static const Named named[] = {
        {"Enter", usb::Return},
        {"Escape", usb::Escape},
        {"Backspace", usb::Backspace},
        {"Tab", usb::Tab},
        {"Space", usb::Space},
        {"Minus", usb::Minus},
        {"Equal", usb::Equals},
        {"BracketLeft", usb::LeftBracket},
        {"BracketRight", usb::RightBracket},
        {"Backslash", usb::Backslash},
        {"Semicolon", usb::Semicolon},
        {"Quote", usb::Apostrophe},
        {"Backquote", usb::Grave},
        {"Comma", usb::Comma},
        {"Period", usb::Period},
        {"Slash", usb::Slash},
        {"IntlBackslash", usb::NonUsBackslash},
        {"CapsLock", usb::CapsLock},
        {"ScrollLock", usb::ScrollLock},
        {"NumLock", usb::NumLock},
        {"Insert", usb::Insert},
        {"Delete", usb::Delete},
        {"Home", usb::Home},
        {"End", usb::End},
        {"PageUp", usb::PageUp},
        {"PageDown", usb::PageDown},
        {"ArrowUp", usb::Up},
        {"ArrowDown", usb::Down},
        {"ArrowLeft", usb::Left},
        {"ArrowRight", usb::Right},
        {"NumpadDecimal", usb::KpPeriod},
        {"NumpadDivide", usb::KpDivide},
        {"NumpadMultiply", usb::KpMultiply},
        {"NumpadSubtract", usb::KpMinus},
        {"NumpadAdd", usb::KpPlus},
        {"NumpadEnter", usb::KpEnter},
        {"ControlLeft", usb::LCtrl},
        {"ControlRight", usb::RCtrl},
        {"ShiftLeft", usb::LShift},
        {"ShiftRight", usb::RShift},
        {"AltLeft", usb::LAlt},
        {"AltRight", usb::RAlt},
    };
    for (const Named& k : named)
        if (std::strcmp(code, k.code) == 0) return k.usage;
    return 0;
}
