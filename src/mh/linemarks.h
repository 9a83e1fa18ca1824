// Transition marks of one decoded line, and painting the line from them.
//
// Why it is fast: a decoder marks where each run ends with one bit in a small
// local bitmap (an XOR, so the two ends of an empty run cancel) instead of
// storing the run and reading it back; no branch depends on where a run ends.
// Painting then turns each 64-pixel word of marks into pixels with a prefix
// XOR (four words side by side, two to a vector register) and stores whole
// words; a word without marks is a plain store of the
// colour carried in.
//
// Bounds: marks are taken at most at the line's end (a run reaching past it
// is clamped there; such a line fails anyway), so they stay inside the
// bitmap. Painting touches only the bytes from the one that holds the first
// pixel to the one that holds the last, keeping the bits outside the line in
// those two bytes.
#pragma once

#include "common/bitio.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tarvex {

// Entry i: the mark for bit i of a word, most significant bit first.
struct markbits {
    uint64_t e[64];
};
inline constexpr markbits markbit = [] {
    markbits m{};
    for (unsigned i = 0; i < 64; i++)
        m.e[i] = (1ull << 63) >> i;
    return m;
}();

struct linemarks {
    // Widest line that fits, with up to 7 bits ahead of it in the first byte
    // and the mark at its end.
    static constexpr int32_t maxwidth = 8192 - 8;

    // ---- state ----------------------------------------------------------
    // Bit p of `t` (most significant bit of word 0 first) is set when a run
    // boundary lies p - `lead` pixels into the line: `lead` is the count of
    // destination bits ahead of the line in its first byte, so positions
    // are counted from there; the line ends at `end`. Words 0 to end / 64
    // are cleared before the first mark, unless the line is one run (a
    // blank line, painted without them); marks never go beyond. Marks come in order, so
    // the caller keeps the word being marked whole in a local variable (a
    // register) and it is only ever stored here: loading it back would put
    // every mark behind the store of the one before.
    uint64_t t[8192 / 64];
    uint64_t lead, end;

    // For a line of `w` pixels (0 to maxwidth) painted from bit `dstoff`;
    // returns the position of the line's first pixel.
    uint64_t start(int32_t dstoff, int32_t w) {
        lead = uint64_t(dstoff & 7);
        end = lead + uint64_t(w);
        return lead;
    }

    // Clears the words, before the first mark of a line of more than one run
    // (out of line, like paint, to leave the decode loop its registers).
    [[gnu::noinline]] void clear() {
        // In blocks of four words: a few vector stores, no call.
        for (uint64_t k = 0; k <= end >> 6; k += 4)
            std::memset(t + k, 0, 32);
    }

    // A run from position `from` (at most `end`, and the previous run's
    // end) ends at `to`; `cur` is the word being marked, 0 before the first
    // mark of a line.
    void mark(uint64_t from, uint64_t to, uint64_t &cur, const uint64_t (&bits)[64] = markbit.e) {
        const uint64_t p = std::min(to, end);
        const uint64_t k = p >> 6;
        // Kept when the run starts in the same word, else begun afresh; a
        // mask rather than a branch, as the two are equally likely. The bit
        // comes from a table: a variable shift would tie up the one shift
        // count register that the bit window needs.
        cur = (cur & (0 - uint64_t(k == from >> 6))) ^ bits[p & 63];
        t[k] = cur;
    }

    // Paints the line of `n` (> 0) runs at bit `dstoff` of `dst`, white
    // before the first mark.
    // Kept out of line: once per line, and inlined it would crowd the
    // decode loop's registers.
    [[gnu::noinline]] void paint(uint8_t *dst, int32_t dstoff, int32_t n) const {
        // A line of one run is blank: its only mark is at the end, and the
        // words may not have been cleared.
        static constexpr uint64_t nomarks[8192 / 64] = {};
        const uint64_t *m = n > 1 ? t : nomarks;
        uint8_t *p = dst + (dstoff >> 3);
        const uint64_t whole = end >> 6; // words painted in full
        uint64_t carry = 0;              // all ones after a black pixel
        uint64_t k = 0;                  // the next word to store
        if (lead && whole > 0) {
            // The pixels ahead of the line in the word are white (0): the
            // destination's bits take their place.
            const uint64_t word = prefixxor(m[0]);
            const uint8_t first = uint8_t((p[0] & leadmask8(unsigned(lead))) | (word >> 56));
            storebe64(p, (word & 0x00FFFFFFFFFFFFFFull) | uint64_t(first) << 56);
            carry = 0 - (word & 1);
            k = 1;
        }
        if (n == 1) // blank: white words, no marks to look at
            for (; k < whole; k++)
                storebe64(p + 8 * k, 0);
        // Four words at a time; the carry depends only on the parity of
        // each word's marks.
        for (; k + 4 <= whole; k += 4)
            carry = paintfour(m + k, p + 8 * k, carry);
        for (; k < whole; k++) {
            const uint64_t px = prefixxor(m[k]);
            storebe64(p + 8 * k, px ^ carry);
            carry ^= 0 - (px & 1);
        }
        // The last, partial word: whole bytes, then the byte the line ends in.
        const unsigned from = k == 0 ? unsigned(lead) : 0;
        const unsigned nbits = unsigned(end & 63);
        if (nbits > from) {
            uint64_t word = prefixxor(m[k]) ^ carry;
            uint8_t *q = p + 8 * k;
            if (from == 0) {
                // Whole bytes four, two and one at a time, then the byte
                // the line ends in, which keeps the bits after the line.
                const unsigned full = nbits >> 3;
                if (full & 4) {
                    const uint32_t v = uint32_t(word >> 32);
                    for (unsigned b = 0; b < 4; b++)
                        q[b] = uint8_t(v >> (24 - 8 * b));
                    q += 4;
                    word <<= 32;
                }
                if (full & 2) {
                    q[0] = uint8_t(word >> 56);
                    q[1] = uint8_t(word >> 48);
                    q += 2;
                    word <<= 16;
                }
                if (full & 1) {
                    q[0] = uint8_t(word >> 56);
                    q += 1;
                    word <<= 8;
                }
                if (nbits & 7) {
                    const uint8_t keep = uint8_t(0xFFu >> (nbits & 7));
                    q[0] = uint8_t((q[0] & keep) | (uint8_t(word >> 56) & ~keep));
                }
                return;
            }
            for (unsigned b = 0; b * 8 < nbits; b++) {
                uint8_t keep = 0; // destination bits outside the line
                if (b == 0) keep |= leadmask8(from);
                if ((b + 1) * 8 > nbits) keep |= uint8_t(0xFFu >> (nbits & 7));
                const uint8_t v = uint8_t(word >> (56 - 8 * b));
                q[b] = uint8_t((q[b] & keep) | (v & ~keep));
            }
        }
    }
};

} // namespace tarvex
