// What the byte codecs share: line sizes taken from the caller's 32-bit
// integers, and run scanning over whole bytes.
//
// The scanners are the hot part of every byte encoder. They compare 8 bytes
// per step (one 64-bit load against a broadcast value, or against the same
// bytes shifted by one) and find the first differing byte with a count of
// trailing zeros, and they fall back to single bytes only for the last few
// bytes of a line: a word load never reaches past the line's end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvex {

// ---- Sizes from the caller's integers -----------------------------------
//
// Every size is worked out in 64 bits, so that widths, offsets and
// capacities near INT32_MAX neither wrap nor overflow on the way.

// Bytes covered by a line of `width` pixels; 0 or less for an empty line.
inline int64_t linebytes(int32_t width) {
    return (int64_t(width) + 7) >> 3;
}

// Byte index of a bit offset; the low three bits are dropped (arithmetic
// shift, as for every byte codec).
inline int64_t byteindex(int32_t bitoff) {
    return int64_t(bitoff) >> 3;
}

// ---- Word scanning ------------------------------------------------------

// The 8 bytes at p with p[0] in the lowest byte, whatever the host's order.
inline uint64_t loadle64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

constexpr uint64_t bytes01 = 0x0101010101010101u;
constexpr uint64_t bytes7f = 0x7F7F7F7F7F7F7F7Fu;

// High bit set in exactly the bytes of x that are 0.
inline uint64_t zerobytes(uint64_t x) {
    return ~(((x & bytes7f) + bytes7f) | x | bytes7f);
}

// Index within the word of the lowest byte flagged in a non-zero mask.
inline size_t firstbyte(uint64_t mask) {
    return size_t(std::countr_zero(mask)) >> 3;
}

// End of the run that begins at p[i] (i < n): the first j > i with
// p[j] != p[i], or n.
inline size_t runend(const uint8_t *p, size_t i, size_t n) {
    const uint8_t v = p[i];
    const uint64_t pattern = bytes01 * v;
    size_t j = i + 1;
    for (; j + 8 <= n; j += 8) {
        const uint64_t diff = loadle64(p + j) ^ pattern;
        if (diff != 0) return j + firstbyte(diff);
    }
    while (j < n && p[j] == v)
        j++;
    return j;
}

// First k >= i with p[k] == p[k + 1] and k + 1 < n: where the next run of two
// or more bytes starts. n when the rest of the line holds no such run, that
// is when every byte of [i, n) differs from its neighbours.
inline size_t pairstart(const uint8_t *p, size_t i, size_t n) {
    size_t k = i;
    for (; k + 9 <= n; k += 8) {
        const uint64_t same = zerobytes(loadle64(p + k) ^ loadle64(p + k + 1));
        if (same != 0) return k + firstbyte(same);
    }
    for (; k + 1 < n; k++)
        if (p[k] == p[k + 1]) return k;
    return n;
}

// c copies of v, in 16-byte stores that overlap at the end rather than a
// call: the runs of a line are short, and a page is mostly made of them.
inline void fillrun(uint8_t *d, uint8_t v, size_t c) {
    if (c < 16) {
        std::memset(d, v, c);
        return;
    }
    uint8_t pattern[16];
    std::memset(pattern, v, 16);
    for (size_t i = 0; i + 16 < c; i += 16)
        std::memcpy(d + i, pattern, 16);
    std::memcpy(d + c - 16, pattern, 16);
}

} // namespace tarvex
