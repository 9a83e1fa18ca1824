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

// Paints four words of transitions `t` as four big-endian pixel words at
// dst, after a pixel of the colour `carry` (all ones for black); returns
// the carry after them. Four words without transitions (margins, gaps
// between letters) are four stores of the colour carried in; otherwise
// their prefix XORs go two at a time in vector registers, as they do not
// depend on each other, only the carry does.
inline uint64_t paintfour(const uint64_t *t, uint8_t *dst, uint64_t carry) {
    if ((t[0] | t[1] | t[2] | t[3]) == 0) {
        for (unsigned i = 0; i < 4; i++)
            storebe64(dst + 8 * i, carry);
        return carry;
    }
    using wordpair = uint64_t __attribute__((vector_size(16)));
    wordpair a, b;
    std::memcpy(&a, t, 16);
    std::memcpy(&b, t + 2, 16);
    for (unsigned sh = 1; sh < 64; sh *= 2) {
        a ^= a >> sh;
        b ^= b >> sh;
    }
    const uint64_t px[4] = {a[0], a[1], b[0], b[1]};
    for (unsigned i = 0; i < 4; i++) {
        const uint64_t word = px[i] ^ carry;
        storebe64(dst + 8 * i, word);
        carry = 0 - (word & 1);
    }
    return carry;
}

// Byte with its first n bits (n = 0 to 8) set, in buffer order.
inline uint8_t leadmask8(unsigned n) {
    return uint8_t(0xFF00u >> n);
}

} // namespace tarvex
