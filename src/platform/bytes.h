#pragma once
// Little-endian words and double words, as every file and block the
// musicdisk reads or writes stores them, whatever the byte order of the
// machine it runs on.

#include <cstddef>
#include <cstdint>

namespace quilvan {

// The 16-bit word at b[at], b[at + 1].
template <class Bytes>
constexpr int LeWord(const Bytes& b, std::size_t at) {
    return static_cast<int>(b[at]) | (static_cast<int>(b[at + 1]) << 8);
}

template <class Bytes>
constexpr std::uint32_t LeDword(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(LeWord(b, at)) |
           (static_cast<std::uint32_t>(LeWord(b, at + 2)) << 16);
}

// Writes the low 16 bits of value at b[at], b[at + 1].
template <class Bytes>
constexpr void PutLeWord(Bytes&& b, std::size_t at, std::uint32_t value) {
    b[at] = static_cast<std::uint8_t>(value & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

template <class Bytes>
constexpr void PutLeDword(Bytes&& b, std::size_t at, std::uint32_t value) {
    PutLeWord(b, at, value & 0xFFFF);
    PutLeWord(b, at + 2, value >> 16);
}

}  // namespace quilvan
