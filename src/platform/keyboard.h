#pragma once
// The PC keyboard as the program sees it: the BIOS type-ahead buffer of keys
// (one character, or code 0 followed by the scan code for extended keys) and
// the controller's last scan code (press, or release with bit 7 set).

#include <cstdint>
#include <deque>
#include <string>

namespace quilvan {

namespace scan {
constexpr std::uint8_t kEsc = 1, kEnter = 28, kSpace = 57, kF1 = 59, kF2 = 60, kF3 = 61,
                       kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66, kF9 = 67, kF10 = 68,
                       kF11 = 87, kF12 = 88, kUp = 72, kDown = 80, kLeft = 75, kRight = 77,
                       kHome = 71, kEnd = 79, kPageUp = 73, kPageDown = 81, kInsert = 82,
                       kDelete = 83, kBackspace = 14, kTab = 15;
}

// The two-character text of an extended key, as a key read gives it.
inline std::string ExtendedKey(std::uint8_t scanCode) { return std::string(1, '\0') + char(scanCode); }

class Keyboard {
public:
    // The BIOS buffer holds 15 keys; further presses are dropped.
    static constexpr std::size_t kCapacity = 15;

    void Press(std::uint8_t ascii, std::uint8_t scanCode);
    void Release(std::uint8_t scanCode) { lastScan_ = scanCode | 0x80; }
    // The next key, or "" when none is waiting. Never waits.
    std::string Take();
    bool Waiting() const { return !buffer_.empty(); }
    std::uint8_t LastScanCode() const { return lastScan_; }

private:
    std::deque<std::string> buffer_;
    std::uint8_t lastScan_ = 0;
};

}  // namespace quilvan
