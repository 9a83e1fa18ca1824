// The 2D decoder's input window: 64 bits of the code stream, next bit first.
//
// Why it is fast: one refill tops the window up to at least 56 bits with a
// single 8-byte load and no branch on the bit count, enough for several
// modes (a whole horizontal mode with terminating codes takes at most 33
// bits), so most code words are looked up with no memory access beyond the
// tables.
//
// Bounds: the input is the `nbytes` bytes from `base`, the last of them
// holding the last available bit. Loads that would reach past them read
// only the bytes that are there; bits beyond read as 0.
#pragma once

#include "frame/bitio.h"

#include <cstddef>
#include <cstdint>

namespace tarvex {

struct bitwin {
    // Invariant: the top `avail` bits of `bits` are the next input bits;
    // the bits below them are 0 or the input bits that follow. `next` is
    // the index of the first byte none of whose bits are counted in avail.
    uint64_t bits = 0;
    unsigned avail = 0;
    size_t next = 0;
    const uint8_t *base;
    size_t nbytes;

    bitwin(const uint8_t *b, size_t n, unsigned skip) : base(b), nbytes(n) {
        refill();
        drop(skip);
    }

    // Makes at least 56 bits available.
    inline void refill() {
        uint64_t w;
        if (next + 8 <= nbytes) [[likely]]
            w = loadbe64(base + next, 8);
        else
            w = next < nbytes ? loadbe64(base + next, nbytes - next) : 0;
        bits |= w >> avail;
        next += (63 - avail) >> 3;
        avail |= 56;
    }

    inline unsigned peek(unsigned n) const { return unsigned(bits >> (64 - n)); }

    inline void drop(unsigned n) {
        bits <<= n;
        avail -= n;
    }
};

} // namespace tarvex
