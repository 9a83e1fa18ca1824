// The decoder's view of a whole image's code: bit positions over the
// caller's bytes, or over a window of them with the bit order of each byte
// reversed (TARVEX_FAX_LSB2MSB), and the framing searches on it: counting 0
// bits and finding the next EOL.
//
// Positions are bits from the byte that holds the first input bit. The
// view's bytes `d` hold positions lo to end; with the caller's bytes that is
// all of the input, with a window a part of it, which ensure() and the
// searches move forward (or back to a row's start) as they need.
//
// Bounds: no byte of the caller's is read outside the bytes that hold
// positions [first, total), and no byte of the window outside the part
// that holds positions [lo, end); bits past `end` read as 0 and never count
// as input.
#pragma once

#include "common/bitio.h"
#include "image/faxcommon.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tarvex::image {

struct faxinput {
    const uint8_t *src = nullptr; // the caller's byte holding the first bit
    int64_t total = 0;            // position past the last input bit
    const uint8_t *d = nullptr;   // bytes holding positions lo to end
    int64_t lo = 0;
    int64_t end = 0;
    uint8_t *win = nullptr; // the window, when reversing
    int64_t winbytes = 0;

    void start(const uint8_t *s, int64_t first, int64_t avail, uint8_t *window, int64_t wbytes) {
        src = s;
        total = first + avail;
        win = window;
        winbytes = wbytes;
        if (win) {
            load(0);
        } else {
            d = src;
            lo = 0;
            end = total;
        }
    }

    // Reverses the input from byte b on into the window.
    void load(int64_t b) {
        const int64_t nbytes = (total + 7) >> 3;
        int64_t n = nbytes - b;
        if (n > winbytes) n = winbytes;
        if (n < 0) n = 0;
        for (int64_t i = 0; i < n; i++)
            win[i] = reversedbytes.e[src[b + i]];
        d = win;
        lo = b * 8;
        end = lo + n * 8 < total ? lo + n * 8 : total;
    }

    // Makes the view hold position g and, where the input has them, `need`
    // bits from it.
    void ensure(int64_t g, int64_t need) {
        if (!win) return;
        if (g >= lo && (end >= total || end - g >= need)) return;
        load(g >> 3);
    }

    // Up to 57 bits from position g (which the view holds), first bit at
    // the top; bits past `end` are 0. `valid` gets how many positions the
    // word covers (some may lie past `end`).
    uint64_t word(int64_t g, unsigned &valid) const {
        const int64_t b = (g - lo) >> 3;
        const int64_t nb = ((end - lo + 7) >> 3) - b;
        uint64_t v = nb > 0 ? loadbe64(d + b, size_t(nb < 8 ? nb : 8)) : 0;
        const unsigned sh = unsigned((g - lo) & 7);
        valid = 64 - sh;
        v <<= sh;
        // Bits at or past the end of the input are not input.
        const int64_t left = end - g;
        if (left < int64_t(valid)) v &= left > 0 ? ~0ull << (64 - left) : 0;
        return v;
    }

    // The bit at g (< total).
    unsigned bit(int64_t g) {
        ensure(g, 1);
        return (d[(g - lo) >> 3] >> (7 - ((g - lo) & 7))) & 1;
    }

    // The number of 0 bits from g before a 1 bit or the end of the input.
    // The framing asks at the same place more than once (after a row and
    // before the next, at the end-of-block test and after it): the last
    // answer is kept.
    int64_t zerosat = -1, zerosgot = 0;
    int64_t zeros(int64_t g) {
        if (g == zerosat) return zerosgot;
        zerosgot = countzeros(g);
        zerosat = g;
        return zerosgot;
    }
    int64_t countzeros(int64_t g) {
        // Mostly a 1 bit comes within the 57 bits from g, all in the view:
        // one load.
        if (g >= lo && end - g >= 64) {
            const uint64_t v = loadbe64(d + ((g - lo) >> 3), 8) << ((g - lo) & 7);
            if (v) return std::countl_zero(v);
        }
        const int64_t g0 = g;
        for (;;) {
            ensure(g, 64);
            if (g >= end) return end - g0;
            unsigned valid;
            const uint64_t v = word(g, valid);
            if (v) {
                const int64_t at = g + std::countl_zero(v);
                return at - g0;
            }
            g += valid;
            if (g >= end && end >= total) return total - g0;
        }
    }

    // The first run of 11 or more 0 bits from g on that a 1 bit ends (an
    // EOL, fill ahead of it included): its start, or -1 when the input ends
    // first.
    int64_t findeol(int64_t g) {
        int64_t zstart = g; // where the current run of 0 bits began
        for (;;) {
            ensure(g, 64);
            if (g >= end) return -1;
            unsigned valid;
            uint64_t v = word(g, valid);
            while (v) {
                const unsigned lz = unsigned(std::countl_zero(v));
                const int64_t one = g + lz;
                if (one - zstart >= 11) return zstart;
                zstart = one + 1;
                if (lz >= 63) {
                    v = 0;
                    break;
                }
                v &= ~0ull >> (lz + 1);
            }
            g += valid;
            if (g >= total) return -1;
        }
    }

    // Where the code of the caller's position g is, for the line coders:
    // a byte pointer and a bit offset, with the bits available from there
    // (capped at `cap`).
    const uint8_t *at(int64_t g, int32_t &off, int32_t &avail, int64_t cap) const {
        off = int32_t((g - lo) & 7);
        const int64_t left = end - g;
        avail = int32_t(left < cap ? (left > 0 ? left : 0) : cap);
        return d + ((g - lo) >> 3);
    }
};

} // namespace tarvex::image
