// Scanning a line into runs for the encoder: the runs arunlen gives, found
// in a way that suits both dithered and mostly blank lines.
//
// Why it is fast: each 64-bit word of the line is turned into a mask of its
// colour changes (the word XOR itself shifted by one pixel), and every
// change costs one count-leading-zeros, however many a word holds; a word
// without a change starts a skip over whole 32-byte blocks of one colour,
// tested four native loads at a time.
//
// Bounds: nothing is loaded at or past byte `nbytes` from `base`, the byte
// after the one that holds the line's last pixel; bits that would come from
// there read as 0, and changes at or past the line's end are ignored.
#pragma once

#include "frame/bitio.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tarvex {

// True when the 32 bytes at p all equal `fill` (0x00 or 0xFF in every byte).
inline bool solid32(const uint8_t *p, uint64_t fill) {
    uint64_t a, b, c, d;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    std::memcpy(&c, p + 16, 8);
    std::memcpy(&d, p + 24, 8);
    return ((a ^ fill) | (b ^ fill) | (c ^ fill) | (d ^ fill)) == 0;
}

// The runs of `width` (> 0) pixels from bit `srcoff` of `src`, white first,
// into `runs` (width + 1 entries); returns their number.
inline int32_t scanruns(const uint8_t *src, int32_t srcoff, int32_t width, uint16_t *runs) {
    const uint8_t *base = src + (srcoff >> 3);
    const uint64_t start = uint64_t(srcoff & 7);
    const uint64_t end = start + uint64_t(width);
    const size_t nbytes = size_t((end + 7) >> 3);

    // State: `from` is where the current run began; `last` is the colour of
    // the pixel before the word being looked at (0 ahead of the line, where
    // the pixels before the offset are masked to white).
    int32_t n = 0;
    uint64_t from = start, last = 0;
    for (size_t bi = 0;;) {
        uint64_t w = loadbe64(base + bi, nbytes - bi);
        if (bi == 0) w &= ~0ull >> start;
        uint64_t changes = w ^ ((w >> 1) | (last << 63));
        last = w & 1;
        const uint64_t at = uint64_t(bi) * 8;
        while (changes) {
            const unsigned k = unsigned(std::countl_zero(changes));
            const uint64_t p = at + k;
            if (p >= end) break;
            runs[n++] = uint16_t(p - from);
            from = p;
            changes &= ~(0x8000000000000000ull >> k);
        }
        bi += 8;
        if (uint64_t(bi) * 8 >= end) break;
        if (changes == 0 && (w ^ (0 - last)) == 0) {
            // The whole word had the current run's colour: step over blocks.
            while (bi + 32 <= nbytes && solid32(base + bi, 0 - last))
                bi += 32;
        }
    }
    runs[n++] = uint16_t(end - from);
    return n;
}

} // namespace tarvex
