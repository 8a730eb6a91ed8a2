// The desktop's keys as the PC's: the scan code of the key in the same place,
// and what the BIOS would have put in its buffer.
#include <gtest/gtest.h>

#include "host/sdl/sdl_keys.h"
#include "platform/keyboard.h"

namespace quilvan {
namespace {

// Two tables drive the key translation: the first gives bare SDL scan codes to PcScanCode, the
// second gives whole key events, put together by a small helper, to TranslateKeyDown. The checks
// don't stop at a mismatch, and each names the SDL key, so one run shows every row that is off.
// Several desktop keys may share a number, as Return and keypad Enter do with 28, and F13 and
// Print Screen are expected to give 0.
TEST(SdlKeys, EachPlaceHasThePcKeysScanCode) {
    const std::pair<SDL_Scancode, int> cases[] = {
        {SDL_SCANCODE_A, 30},      {SDL_SCANCODE_Z, 44},         {SDL_SCANCODE_Q, 16},
        {SDL_SCANCODE_M, 50},      {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_9, 10},
        {SDL_SCANCODE_0, 11},      {SDL_SCANCODE_F1, scan::kF1}, {SDL_SCANCODE_F10, scan::kF10},
        {SDL_SCANCODE_F11, 87},    {SDL_SCANCODE_F12, 88},       {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_KP_ENTER, 28},  {SDL_SCANCODE_UP, 72},
        {SDL_SCANCODE_KP_8, 72},   {SDL_SCANCODE_DOWN, 80},      {SDL_SCANCODE_PAGEDOWN, 81},
        {SDL_SCANCODE_SPACE, 57},  {SDL_SCANCODE_LSHIFT, 42},    {SDL_SCANCODE_RSHIFT, 54},
        {SDL_SCANCODE_F13, 0},     {SDL_SCANCODE_PRINTSCREEN, 0},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(PcScanCode(code), expected) << SDL_GetScancodeName(code);
}

SDL_Keysym Key(SDL_Scancode code, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    // Zeroed first, so the fields not set below don't hold stray values.
    SDL_Keysym k{};
    k.scancode = code;
    k.sym = sym;
    k.mod = mod;
    return k;
}

// The modifiers decide the outcome as much as the key does. Ctrl+C must give the control character
// 3 ('C' is 67, less 64), while Alt+X gives character 0 and is known only by its scan code 45.
// Keypad 8 is the text '8' with Num Lock and a plain key with character 0 without it, scan code 72
// both times. Shift alone has kind None but still reports scan code 42.
TEST(SdlKeys, WhatTheBiosBuffers) {
    using Kind = KeyMeaning::Kind;
    struct Case {
        SDL_Keysym key;
        Kind kind;
        int ascii, scan;
    };
    const Case cases[] = {
        {Key(SDL_SCANCODE_RETURN, SDLK_RETURN), Kind::Key, 13, 28},
        {Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), Kind::Key, 27, 1},
        {Key(SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT), Kind::Key, 0, 15},
        {Key(SDL_SCANCODE_F10, SDLK_F10), Kind::Key, 0, scan::kF10},
        {Key(SDL_SCANCODE_DOWN, SDLK_DOWN), Kind::Key, 0, scan::kDown},
        {Key(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), Kind::Key, 3, 46},
        {Key(SDL_SCANCODE_X, SDLK_x, KMOD_LALT), Kind::Key, 0, 45},
        {Key(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), Kind::Text, 'A', 30},
        {Key(SDL_SCANCODE_1, SDLK_1, KMOD_RSHIFT), Kind::Text, '!', 2},
        {Key(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), Kind::Text, '8', 72},
        {Key(SDL_SCANCODE_KP_8, SDLK_KP_8), Kind::Key, 0, 72},
        {Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), Kind::None, 0, 42},
    };
    for (const Case& c : cases) {
        const KeyMeaning m = TranslateKeyDown(c.key);
        const char* name = SDL_GetScancodeName(c.key.scancode);
        EXPECT_EQ(m.kind, c.kind) << name;
        EXPECT_EQ(m.ascii, c.ascii) << name;
        EXPECT_EQ(m.scan, c.scan) << name;
    }
}

}  // namespace
}  // namespace quilvan
