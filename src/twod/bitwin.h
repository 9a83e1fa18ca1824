// The 2D decoder's input window: 64 bits of the code stream, next bit first.
//
// Why it is fast: the window is reloaded whole from the input position with
// one 8-byte load, which leaves at least 57 bits, enough for eight mode
// codes or one horizontal mode's first two run codes; the decoder reloads it
// on a count it keeps rather than on a test of the bits left, so the branch
// is predicted. Between reloads a code word costs a shift and an add.
//
// Bounds: the input is the `nbytes` bytes from `base`, the last of them
// holding the last available bit. A load that would reach past them reads
// only the bytes that are there; bits beyond read as 0. Whether a code word
// reaches past the available bits is decided by the position alone.
#pragma once

#include "common/bitio.h"

#include <cstddef>
#include <cstdint>

namespace tarvex {

struct bitwin {
    // Invariant: `bits` holds the input from bit `pos` of base on, first bit
    // at the top; at least 57 bits minus those consumed since the last
    // refill are input bits (or 0s past the end of the input). `limit` is
    // the position just past the last available bit.
    uint64_t bits = 0;
    uint64_t pos;
    const uint64_t limit;
    const uint8_t *const base;
    const size_t nbytes;

    // The input starts at bit `skip` (0 to 7) of `b`; a negative count of
    // available bits counts as none.
    bitwin(const uint8_t *b, unsigned skip, int64_t availbits)
        : pos(skip), limit(skip + uint64_t(availbits > 0 ? availbits : 0)), base(b),
          nbytes(availbits > 0 ? size_t((limit + 7) >> 3) : 0) {
        refill();
    }

    // Reloads the window from pos: at least 57 bits.
    inline void refill() {
        const size_t at = size_t(pos >> 3);
        uint64_t w;
        if (at + 8 <= nbytes) [[likely]]
            w = loadbe64(base + at, 8);
        else
            w = at < nbytes ? loadbe64(base + at, nbytes - at) : 0;
        bits = w << (pos & 7);
    }

    inline unsigned peek(unsigned n) const { return unsigned(bits >> (64 - n)); }

    // Consumes n bits (at most 13); false when they pass the available
    // bits. The window is then no longer meaningful.
    inline bool take(unsigned n) {
        skip(n);
        return pos <= limit;
    }

    // Consumes n bits (at most 13) with no test; pos > limit tells later
    // whether they passed the available bits.
    inline void skip(unsigned n) {
        bits <<= n;
        pos += n;
    }
};

} // namespace tarvex
