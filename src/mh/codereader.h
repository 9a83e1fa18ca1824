// The bit window through which the one-dimensional decoders read code words.
//
// Why it is fast: the window is a 64-bit word holding the next input bits
// left-aligned. A top-up is one unaligned big-endian load merged in without
// a branch and leaves at least 56 bits, so it is needed only every four code
// words or so; keeping it off the other code words keeps the load of the
// refill out of the chain from one table lookup to the next.
//
// Bounds: the window loads no byte past the one that holds the last
// available bit; the bits that would come from later bytes
// read as 0. The remaining-input count, not the window, decides whether a
// code word fits, so those 0 bits never change a result.
#pragma once

#include "common/bitio.h"

#include <cstdint>

namespace tarvex {

struct codereader {
    // ---- state ----------------------------------------------------------
    // `win` holds `have` bits (56 to 63 after a refill) left-aligned; the
    // bits below them are either 0 or the input bits that belong there, so
    // OR-ing in a load from byte `at` on is exact. `base` is the byte that
    // holds the first input bit, `nbytes` the number of bytes from it that
    // hold available bits; `at` may run a few bytes past `nbytes`, and
    // nothing is loaded from there. `left` is the count of available input
    // bits not yet consumed.
    uint64_t win;
    unsigned have;
    const uint8_t *base;
    size_t at;
    size_t nbytes;
    int64_t left;

    // Reads `avail` bits (>= 0) from bit `srcoff` (>= 0) of `src`.
    void start(const uint8_t *src, int32_t srcoff, int32_t avail) {
        base = src + (srcoff >> 3);
        const unsigned skip = unsigned(srcoff & 7);
        nbytes = avail > 0 ? size_t((uint64_t(skip) + uint64_t(avail) + 7) >> 3) : 0;
        at = 0;
        win = 0;
        have = 0;
        refill();
        win <<= skip;
        have -= skip;
        left = avail;
    }

    // Makes sure the window holds the 13 bits a lookup needs.
    // The reader's calls are always inlined: a call would put the window in
    // memory, where the decode loops need it in registers.
    [[gnu::always_inline]] void need13() {
        if (have < 13) [[unlikely]]
            refill();
    }

    // Tops the window up to at least 56 bits.
    [[gnu::always_inline]] void refill() {
        const size_t from = at < nbytes ? at : nbytes;
        const uint64_t next = nbytes - from >= 8 ? loadbe64(base + from, 8) : lastbytes(from);
        win |= next >> have;
        at += (63 - have) >> 3;
        have |= 56;
    }

    // The fewer than 8 bytes left from `from`, kept out of line: they come
    // only at the end of the input, and inlined the byte loop would crowd
    // the decode loop's registers.
    [[gnu::noinline]] uint64_t lastbytes(size_t from) const {
        return loadbe64(base + from, nbytes - from);
    }

    // The next 13 bits, first bit as bit 12.
    [[gnu::always_inline]] unsigned peek13() const { return unsigned(win >> 51); }

    // Consumes `len` (at most `have`) bits that the caller has checked are left.
    [[gnu::always_inline]] void skip(unsigned len) {
        left -= len;
        win <<= len;
        have -= len;
    }

    // Consumes `len` (at most 13) bits; false, consuming nothing, when fewer
    // than `len` bits of input are left.
    [[gnu::always_inline]] bool consume(unsigned len) {
        if (int64_t(len) > left) return false;
        left -= len;
        win <<= len;
        have -= len;
        return true;
    }
};

} // namespace tarvex
