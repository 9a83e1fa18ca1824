// The Modified Huffman row decoder shared by hdec, hdeceol and the
// whole-image decoder: the code words of one line's runs, from the line's
// first code word to the run that fills its width, marked as run ends for
// the painter (common/marks.h). Framing around the line (EOLs ahead of it,
// what may follow it) is the caller's.
//
// Why it is fast: a white run and the black run after it come from one
// lookup in the pair table (pairtab.h) whenever both are short, else one
// lookup in a 16 KB run decode table per code word; the window is a 64-bit
// word topped up every few code words (codereader.h). Each run's end is
// marked as it is decoded, the word being marked kept in a register, with no
// branch on where it falls; a line that its first white run fills (a blank
// line) needs no marks at all.
//
// Bounds: a run is the sum of its code words and may reach past the width
// (make-up codes keep adding however much input there is); its mark is then
// taken at the width, inside the marks, and the line fails. Edges, when
// kept, are stored only for runs of at least one pixel (an empty run merges
// its neighbours), so at most width + 1 of them.
#pragma once

#include "common/marks.h"
#include "mh/codereader.h"
#include "mh/codetab.h"
#include "mh/pairtab.h"

#include <algorithm>
#include <cstdint>

namespace tarvex {

// The pair table, the white run decode table and the mark bits in one block:
// the decode loop then needs one base register for all of them, which leaves
// a register for the mark word.
struct mhdecodeblock {
    uint16_t pairs[8192];
    uint16_t white[8192];
    uint64_t bits[64];
};

inline constexpr mhdecodeblock mhdectab = [] {
    mhdecodeblock b{};
    for (unsigned i = 0; i < 8192; i++) {
        b.pairs[i] = whitepairs[i];
        b.white[i] = whiterundec[i];
    }
    for (unsigned i = 0; i < 64; i++)
        b.bits[i] = markbit.e[i];
    return b;
}();

// What a line's code may hold between its code words, and what is kept.
struct mhrules {
    // Twelve-zero groups (fill) are skipped; else they fail the line.
    bool zeros;
    // EOL codes are skipped like twelve zeros; else they fail the line.
    bool eols;
    // At most `maxruns` runs; else no bound but the width.
    bool bounded;
    // The edges (run ends of runs of at least one pixel) are stored.
    bool edges;
    // The run ends are marked (else the line is only checked).
    bool marking = true;
};

// A line's runs, once decoded.
struct mhrowruns {
    uint64_t end; // where the runs reached: the width when the line is whole
    int32_t n;    // runs taken (1: a blank line, with no marks made)
    uint32_t edges;
};

// Decodes the runs of a line of `width` (> 0) pixels from `in` into
// `marks` (unless rules.marking is false; and, with rules.edges, the edges into `out`, width + 1
// entries), stopping once the width is filled, at a code that the rules do not take, or at the end
// of the input. The line is whole when r.end == width; otherwise it failed. Inlined whole, lambdas
// included, into each caller: the loop's state must stay in registers.
template <mhrules rules, int32_t maxruns = 0>
[[gnu::always_inline]] inline mhrowruns mhdecoderuns(codereader &in, uint64_t width,
                                                     codingmarks &marks, uint16_t *out) {
    const uint64_t end = width;
    uint64_t pos = 0; // where the next run begins
    int32_t n = 0;
    uint32_t ne = 0;
    uint64_t cur = 0; // the word being marked, kept in a register
    // A run from pos ends at `to`.
    auto add = [&](uint64_t to) __attribute__((always_inline)) {
        if constexpr (rules.marking) marks.markrun(pos, std::min(to, end), cur, mhdectab.bits);
        if constexpr (rules.edges) {
            if (to == pos && ne > 0)
                ne--;
            else
                out[ne++] = uint16_t(to);
        }
        pos = to;
        n++;
    };
    auto fail = [&]() __attribute__((always_inline)) {
        return mhrowruns{~0ull, n, ne};
    };
    // The code words of one run with table `tab` into `sum`: make-up codes
    // (and what the rules skip) until a terminating code. False on an
    // invalid code or a code word longer than the input left.
    auto readrun = [&](const uint16_t *tab, uint64_t &sum) __attribute__((always_inline)) {
        for (;;) {
            in.need13();
            const unsigned e = tab[in.peek13()];
            const unsigned v = e & 0xFFF;
            if (!in.consume(e >> 12)) return false;
            if (v < 64) {
                sum += v;
                return true;
            }
            if (v < rundeczeros)
                sum += v;
            else if (!(v == rundeczeros ? rules.zeros : v == rundeceol && rules.eols))
                return false;
        }
    };

    // The first white run, one code at a time: a line that it fills is
    // done without marks.
    {
        uint64_t sum = 0;
        if (!readrun(mhdectab.white, sum)) return fail();
        if (sum >= end) {
            if constexpr (rules.edges) out[ne++] = uint16_t(end);
            return {sum, 1, ne};
        }
        if (in.left <= 0) return fail();
        if constexpr (rules.marking) marks.clear(uint32_t(width));
        add(sum);
        goto black;
    }
    while (in.left > 0) {
        // The white run, to `white`. Fast path: its terminating code and the
        // black terminating code after it in the next 13 bits (also after
        // make-up codes), when both fit the input and the run bound and the
        // line is not filled after the white run.
        {
            uint64_t white = pos;
            for (;;) {
                in.need13();
                const unsigned w13 = in.peek13();
                if (const unsigned pe = mhdectab.pairs[w13]) {
                    const unsigned vw = pairwhite(pe), vb = pairblack(pe), len = pairlen(pe);
                    if (int64_t(len) <= in.left && (!rules.bounded || n + 2 <= maxruns) &&
                        white + vw < end) {
                        in.skip(len);
                        add(white + vw);
                        add(white + vw + vb);
                        if (pos >= end) return {pos, n, ne};
                        goto nextpair;
                    }
                }
                // One white code: make-up codes (and what the rules skip)
                // go on to the next code.
                const unsigned e = mhdectab.white[w13];
                const unsigned v = e & 0xFFF;
                if (!in.consume(e >> 12)) return fail();
                if (v < 64) {
                    white += v;
                    break;
                }
                if (v < rundeczeros)
                    white += v;
                else if (!(v == rundeczeros ? rules.zeros : v == rundeceol && rules.eols))
                    return fail();
            }
            if (rules.bounded && n == maxruns) return fail();
            add(white);
            if (pos >= end || in.left <= 0) return {pos, n, ne};
        }
    black:
        // The black run, one code at a time.
        {
            uint64_t sum = pos;
            if (!readrun(blackrundec, sum)) return fail();
            if (rules.bounded && n == maxruns) return fail();
            add(sum);
            if (pos >= end) return {pos, n, ne};
        }
    nextpair:;
    }
    return {pos, n, ne};
}

} // namespace tarvex
