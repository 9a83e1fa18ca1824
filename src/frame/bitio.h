// Bounded big-endian word access for bit-addressed buffers.
//
// Pixel lines and code streams keep their first bit in the most significant
// bit of the first byte, so a big-endian 64-bit load gives 64 bits in buffer
// order in one go. Lines often end at the very end of the caller's buffer:
// these helpers never touch a byte at or past the limit they are given, and
// the bits that would come from such bytes read as 0.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvex {

inline uint64_t frombe64(uint64_t v) {
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap64(v);
    else
        return v;
}

// The 8 bytes at p as a big-endian value; only the first `avail` bytes are
// read when fewer than 8 are available, the rest count as 0.
inline uint64_t loadbe64(const uint8_t *p, size_t avail) {
    if (avail >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return frombe64(v);
    }
    uint64_t v = 0;
    for (size_t i = 0; i < avail; i++)
        v |= uint64_t(p[i]) << (56 - 8 * i);
    return v;
}

inline void storebe64(uint8_t *p, uint64_t v) {
    v = frombe64(v);
    std::memcpy(p, &v, 8);
}

inline void storebe32(uint8_t *p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// Pixels from transitions: bit i (from the top) becomes the XOR of the bits
// above it and itself, so a word of run boundaries turns into the word of
// pixels that starts white.
inline uint64_t prefixxor(uint64_t t) {
    t ^= t >> 1;
    t ^= t >> 2;
    t ^= t >> 4;
    t ^= t >> 8;
    t ^= t >> 16;
    t ^= t >> 32;
    return t;
}

// Byte with its first n bits (n = 0 to 8) set, in buffer order.
inline uint8_t leadmask8(unsigned n) {
    return uint8_t(0xFF00u >> n);
}

} // namespace tarvex
