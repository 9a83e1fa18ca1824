// Scanning a line into runs: the scanner behind arunlen, inlined into the
// encoders, built to suit both dithered and mostly blank lines.
//
// Why it is fast: each 64-bit word of the line is turned into a mask of its
// colour changes (the word XOR itself shifted by one pixel), with pixel i at
// bit i, so that every change costs one count-trailing-zeros and one AND,
// however many a word holds; a word without a change starts a skip over
// whole 32-byte blocks of one colour, tested four native loads at a time.
//
// Bounds: nothing is loaded at or past byte `nbytes` from `base`, the byte
// after the one that holds the line's last pixel; bits that would come from
// there read as 0, and changes at or past the line's end are ignored.
#pragma once

#include "common/bitio.h"
#include "tarvex.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tarvex {

// The 8 bytes at p as a little-endian value, only the first `avail` read
// when fewer than 8 are available (the rest count as 0).
inline uint64_t loadle64(const uint8_t *p, size_t avail) {
    uint64_t v = 0;
    if (avail >= 8) {
        std::memcpy(&v, p, 8);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        return v;
    }
    for (size_t i = 0; i < avail; i++)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

// Reverses the bits inside each byte: pixel i of a little-endian word of
// pixels becomes bit i.
inline uint64_t pixelorder(uint64_t x) {
    x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    return ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
}

// True when the 32 bytes at p all equal `fill` (0x00 or 0xFF in every byte).
inline bool solid32(const uint8_t *p, uint64_t fill) {
    uint64_t a, b, c, d;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    std::memcpy(&c, p + 16, 8);
    std::memcpy(&d, p + 24, 8);
    return ((a ^ fill) | (b ^ fill) | (c ^ fill) | (d ^ fill)) == 0;
}

// How scanruns passes over stretches of one colour.
enum class skip {
    // After a word of the current run's colour, whole 32-byte blocks of it:
    // best where long blank stretches follow each other (arunlen, henc).
    blocks,
    // Every word of the current run's colour, tested before its pixels are
    // put in order: on a text line most words are white around a few
    // letters, and the test is cheaper than the bit reversal (renc).
    words,
};

// The runs of `width` (> 0) pixels from bit `srcoff` of `src`, white first,
// into `runs` (width + 1 entries); returns their number. `bounded`: `runs`
// holds `limit` entries, and a line that needs more is left at the change
// that would pass them, with -1.
template <bool bounded = false, skip how = skip::blocks>
inline int32_t scanruns(const uint8_t *src, int32_t srcoff, int32_t width, uint16_t *runs,
                        int32_t limit = 0) {
    const uint8_t *base = src + (srcoff >> 3);
    const uint64_t start = uint64_t(srcoff & 7);
    const uint64_t end = start + uint64_t(width);
    const size_t nbytes = size_t((end + 7) >> 3);

    // State: `o` is where the next run goes; `from` is where the current
    // run began; `last` is the colour of the pixel before the word being
    // looked at (0 ahead of the line, where the pixels before the offset
    // are masked to white). Words hold pixel i at bit i, so the changes come
    // out lowest bit first, each cleared with one AND. Positions fit 32
    // bits (the width is an int32_t, the offset within a byte).
    uint16_t *o = runs;
    uint16_t *const full = bounded ? runs + (limit - 1) : nullptr; // room for the last run only
    uint32_t from = uint32_t(start);
    uint64_t last = 0;
    for (size_t bi = 0;;) {
        const uint64_t raw = loadle64(base + bi, nbytes - bi);
        uint64_t w = 0, changes = 0;
        if (how == skip::blocks || bi == 0 || raw != (0 - last)) {
            w = pixelorder(raw);
            if (bi == 0) w &= ~0ull << start;
            changes = w ^ ((w << 1) | last);
            last = w >> 63;
            const uint64_t at = uint64_t(bi) * 8;
            // Changes at or past the end of the line are cut off once per
            // word, not tested once per change: the loop over a word's
            // changes, the hot loop on dithered lines, is then a handful of
            // instructions.
            if (end - at < 64) changes &= ~(~0ull << (end - at));
            for (; changes; changes &= changes - 1) {
                const uint32_t p = uint32_t(at) + uint32_t(std::countr_zero(changes));
                if constexpr (bounded)
                    if (o == full) [[unlikely]]
                        return TARVEX_LINE_BAD; // no room for this run and the last
                *o++ = uint16_t(p - from);
                from = p;
            }
        }
        bi += 8;
        if (uint64_t(bi) * 8 >= end) break;
        if constexpr (how == skip::blocks) {
            if (changes == 0 && (w ^ (0 - last)) == 0) {
                // The whole word had the current run's colour: step over
                // blocks, possibly to the line's end.
                while (bi + 32 <= nbytes && solid32(base + bi, 0 - last))
                    bi += 32;
                if (uint64_t(bi) * 8 >= end) break;
            }
        }
    }
    *o++ = uint16_t(uint32_t(end) - from);
    return int32_t(o - runs);
}

// True when the `width` (> 0) pixels from bit `srcoff` of `src` are all
// white. Blank lines are most of a text page: testing them a word at a time,
// stopping at the first black pixel, costs a fraction of a scan into runs.
// Reads only the bytes that hold the line's pixels.
inline bool blankline(const uint8_t *src, int32_t srcoff, int32_t width) {
    const uint8_t *base = src + (srcoff >> 3);
    const unsigned start = unsigned(srcoff & 7);
    const uint64_t end = uint64_t(start) + uint64_t(width);
    const size_t last = size_t((end - 1) >> 3); // the byte that holds the last pixel
    const uint8_t tail = (end & 7) ? leadmask8(unsigned(end & 7)) : 0xFF;
    if (last == 0) return (base[0] & (0xFFu >> start) & tail) == 0;
    if ((base[0] & (0xFFu >> start)) | (base[last] & tail)) return false;
    // Bytes 1 to last - 1 are the line's whole.
    size_t i = 1;
    for (; i + 32 <= last; i += 32)
        if (!solid32(base + i, 0)) return false;
    uint64_t any = 0;
    for (; i + 8 <= last; i += 8)
        any |= loadbe64(base + i, 8);
    for (; i < last; i++)
        any |= base[i];
    return any == 0;
}

} // namespace tarvex
