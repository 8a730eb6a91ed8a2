/*
 * Queues key presses at the back and takes them from the front, updating the last scan code even
 * when a full queue drops the key.
 */
#include "platform/keyboard.h"

namespace quilvan {

void Keyboard::Press(std::uint8_t ascii, std::uint8_t scanCode) {
    lastScan_ = scanCode & 0x7F;
    if (buffer_.size() >= kCapacity) return;
    buffer_.push_back(ascii ? std::string(1, char(ascii)) : ExtendedKey(scanCode));
}

std::string Keyboard::Take() {
    if (buffer_.empty()) return {};
    std::string key = std::move(buffer_.front());
    buffer_.pop_front();
    return key;
}

}  // namespace quilvan
