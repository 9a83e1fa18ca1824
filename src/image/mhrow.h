// Decoding one-dimensional (Modified Huffman) rows of any width up to
// 65,535 pixels over caller memory: the row is kept as edges (the positions
// where runs end, as the two-dimensional decoder keeps its lines, so the row
// can be the reference line of the next one).
//
// Why it is fast: a white run and the black run after it come from one
// lookup in the pair table whenever both are short, else one lookup per
// code word in the run decode tables; the window is a 64-bit word topped up
// every few code words; each run end is marked in the transition bitmap and
// the row painted once from it, 64 pixels per store; a blank row, the first
// run filling the width, is one fill. Rows that are no reference line (k =
// 0) store no edges.
//
// This is a second MH row decoder beside hdec's (mh/hdec.cpp), kept on
// purpose: one decoder for both, hdec's loop with the differences (fill and
// EOLs inside a line skipped or failing, the run bound, edges kept or not)
// as template parameters and inlined whole, measured per-line MH decode 5%
// slower (text-204x196 and dense-300, 0.95x) and this whole-image decode 7%
// to 12% slower on the text pages (0.93x text-204x196, 0.88x text-300),
// though 1% to 5% faster on the dense ones and the halftone (best of 4
// interleaved runs in one process, loaded machine). The differences: this
// one keeps edges, fails a row on twelve 0 bits or a run past the width at
// once, and marks in memory.
//
// Bounds: a row ends exactly at its width or fails; edges are stored only
// for runs of at least one pixel (an empty run merges its neighbours), so at
// most width + 1 of them, and two closing entries follow: the array's width
// + 3 entries. Twelve 0 bits, an EOL or an invalid code inside a row fail
// it: the image layer frames rows itself.
#pragma once

#include "common/marks.h"
#include "mh/codereader.h"
#include "mh/codetab.h"
#include "mh/pairtab.h"

#include <cstdint>

namespace tarvex::image {

// Decodes one row of `width` pixels from bit `srcoff` (avail bits) into
// edges `out` (width + 3 entries; only its first three entries on a blank
// row without `edges`, for rows no row is coded against) and, unless dst is
// null, paints it from bit 0 of dst. Returns the bits consumed, or -1.
template <bool edges = true>
inline int32_t mhrowdecode(const uint8_t *src, int32_t srcoff, int32_t avail, uint16_t *out,
                           uint32_t width, codingmarks &marks, uint8_t *dst) {
    codereader in;
    in.start(src, srcoff, avail);
    uint32_t pos = 0;
    uint32_t n = 0;
    // A run of `run` pixels ends at pos + run: an edge unless it is empty.
    auto add = [&](uint32_t run) {
        pos += run;
        marks.mark(pos, 1);
        if constexpr (edges) {
            if (run == 0 && n > 0)
                n--;
            else
                out[n++] = uint16_t(pos);
        }
    };
    // The code words of one run of the colour of `tab`; -1 for an invalid
    // code, a code past the input, or a run past the width.
    auto readrun = [&](const uint16_t *tab) -> int64_t {
        uint32_t run = 0;
        for (;;) {
            in.need13();
            const unsigned e = tab[in.peek13()];
            const unsigned v = e & 0xFFF;
            if (!in.consume(e >> 12)) return -1;
            if (v >= rundeczeros) return -1;
            run += v;
            if (pos + run > width) return -1;
            if (v < 64) return run;
        }
    };

    // The first white run: a row it fills is painted without marks.
    {
        const int64_t r = readrun(whiterundec);
        if (r < 0) return -1;
        if (uint32_t(r) == width) {
            out[0] = out[1] = out[2] = uint16_t(width);
            if (dst) codingmarks::paintwhite(dst, 0, width);
            return int32_t(int64_t(avail) - in.left);
        }
        marks.clear(width);
        add(uint32_t(r));
    }
    for (;;) {
        {
            const int64_t b = readrun(blackrundec);
            if (b < 0) return -1;
            add(uint32_t(b));
            if (pos == width) break;
        }
    white:
        // A white and black pair from one lookup when both are short and
        // the row goes on after the white run.
        in.need13();
        if (const unsigned pe = whitepairs[in.peek13()]) {
            const uint32_t vw = pairwhite(pe), vb = pairblack(pe), len = pairlen(pe);
            if (int64_t(len) <= in.left && pos + vw + vb <= width && pos + vw < width) {
                in.skip(len);
                add(vw);
                add(vb);
                if (pos == width) break;
                goto white;
            }
        }
        const int64_t w = readrun(whiterundec);
        if (w < 0) return -1;
        add(uint32_t(w));
        if (pos == width) break;
    }
    if constexpr (edges) {
        out[n] = uint16_t(width);
        out[n + 1] = uint16_t(width);
    }
    if (dst) marks.paint(dst, 0, width);
    return int32_t(int64_t(avail) - in.left);
}

} // namespace tarvex::image
