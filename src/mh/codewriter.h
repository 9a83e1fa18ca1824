// The code writer: packs code words, most significant bit first, into a
// destination from any bit offset, with an exact capacity check.
//
// Why it is fast: code words are OR-ed whole into a 64-bit accumulator, the
// room is checked once per code word, and complete bytes leave in groups of
// four. The results are those of a writer that stores every byte as soon as
// it is complete: on a failed code word the complete bytes are stored and
// the partly filled byte is not; the finish stores the last, partly filled
// byte with 0 bits after the code. No byte after the last one that holds
// code bits is ever touched, and no byte is written that a capacity-checked
// code bit does not reach (the first byte, which keeps the bits ahead of the
// offset, is written even when no code word is placed).
#pragma once

#include "common/bitio.h"
#include "mh/codetab.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tarvex {

// The make-up codes by run / 64, 1 to 40 (row 0 unused).
inline constexpr auto makeupby64 = [] {
    std::array<std::array<codeent, 2>, 41> t{};
    for (int r = 0; r < 40; r++)
        for (int c = 0; c < 2; c++)
            t[size_t(r + 1)][size_t(c)] = makeupcodes[r][c];
    return t;
}();

struct codewriter {
    // ---- state ----------------------------------------------------------
    // `out` is the byte where the accumulator's first byte belongs. `acc`
    // holds `n` decided bits in its top bits, the rest 0; n < 32 between
    // code words. `room` is the capacity left, in bits; `capacity` the
    // capacity the writer started with.
    uint8_t *out;
    uint64_t acc;
    unsigned n;
    int64_t room;
    int32_t capacity;

    // Starts at bit `dstoff` of `dst`; the bits ahead of it in their byte
    // keep their values, the rest of that byte is cleared.
    void start(uint8_t *dst, int32_t dstoff, int32_t cap) {
        out = dst + (dstoff >> 3);
        n = unsigned(dstoff & 7);
        acc = n ? uint64_t(out[0] & leadmask8(n)) << 56 : 0;
        room = cap;
        capacity = cap;
    }

    // Places a code word of `len` bits (1 to 16) held left-aligned in the
    // low 16 bits of `code`. False when it does not fit the capacity; the
    // complete bytes are then in the destination, the code word is not
    // counted, and the caller gives up.
    // With `checked` false the caller has made sure that all it places fits
    // the room (no test per code word), and the result is always true.
    template <bool checked = true> bool put(unsigned len, uint32_t code) {
        if (checked && room < int64_t(len)) {
            flushwhole();
            return false;
        }
        place(len, uint64_t(code) << 48);
        return true;
    }

    // A run of `run` pixels of `colour` (0 white, 1 black): make-up codes
    // while 64 or more remain (2560 at most each), then a terminating code.
    // A run of 64 to 2623 is one make-up code and the terminating code,
    // placed as one word of up to 25 bits: one room check, one store check.
    template <bool checked = true> bool putrun(int colour, uint32_t run) {
        if (run < 64) {
            const codeent t = termcodes[run][unsigned(colour)];
            return put<checked>(t.len, t.code);
        }
        while (run >= 2624)
            [[unlikely]] {
                const codeent c = makeupcodes[39][unsigned(colour)];
                if (!put<checked>(c.len, c.code)) return false;
                run -= 2560;
            }
        const codeent m = makeupby64[run >> 6][unsigned(colour)];
        const codeent t = termcodes[run & 63][unsigned(colour)];
        const unsigned len = unsigned(m.len) + t.len;
        if (checked && room < int64_t(len))
            [[unlikely]] // word by word, for the exact partial result
            return put(m.len, m.code) && put(t.len, t.code);
        place(len, uint64_t(m.code) << 48 | uint64_t(t.code) << (48 - m.len));
        return true;
    }

    // A white run and the black run after it. When both are shorter than 64
    // (most pairs on text and dithered lines) their two terminating codes,
    // 20 bits at most, go in as one word: one room check, one store check.
    template <bool checked = true> bool putpair(uint32_t white, uint32_t black) {
        if ((white | black) >= 64) return putrun<checked>(0, white) && putrun<checked>(1, black);
        const codeent w = termcodes[white][0];
        const codeent b = termcodes[black][1];
        const unsigned len = unsigned(w.len) + b.len;
        if (checked && room < int64_t(len))
            [[unlikely]] // word by word, for the exact partial result
            return put(w.len, w.code) && put(b.len, b.code);
        place(len, uint64_t(w.code) << 48 | uint64_t(b.code) << (48 - w.len));
        return true;
    }

    // Stores what is left, the last byte padded with 0 bits.
    void finish() {
        for (unsigned k = 0; k < (n + 7) / 8; k++)
            out[k] = uint8_t(acc >> (56 - 8 * k));
    }

    // Bits placed since start, the kept bits ahead of the offset not counted.
    int32_t written() const { return int32_t(int64_t(capacity) - room); }

  private:
    // Places `len` bits left-aligned in `word`, which the room holds; four
    // complete bytes leave at once.
    void place(unsigned len, uint64_t word) {
        room -= len;
        acc |= word >> n;
        n += len;
        if (n >= 32) {
            storebe32(out, uint32_t(acc >> 32));
            out += 4;
            acc <<= 32;
            n -= 32;
        }
    }

    void flushwhole() {
        for (unsigned k = 0; k < n / 8; k++)
            out[k] = uint8_t(acc >> (56 - 8 * k));
    }
};

} // namespace tarvex
