// Decoding one-dimensional (Modified Huffman) rows of any width up to
// 65,535 pixels for the whole-image decoder, by the row decoder hdec shares
// (mh/rowdecode.h): the row may be kept as edges (the positions where runs
// end, as the two-dimensional decoder keeps its lines, so the row can be
// the reference line of the next one), and is painted once from its marks.
//
// Bounds: a row ends exactly at its width or fails; at most width + 1
// edges, and two closing entries follow: the array's width + 3 entries.
// Twelve 0 bits, an EOL or an invalid code inside a row fail it: the image
// layer frames rows itself.
#pragma once

#include "common/marks.h"
#include "mh/codereader.h"
#include "mh/rowdecode.h"

#include <cstdint>

namespace tarvex::image {

// Any row end will do.
struct anyend {
    bool operator()(int32_t) const { return true; }
};

// A row's runs: the bits they took (-1 when the row failed), their number
// and the edges stored.
struct mhrow {
    int32_t bits;
    int32_t n;
    uint32_t edges;
};

// The runs of one row, marked (with `marking`) and, with `edges`, kept as
// edges in `out`. Out of line, each form on its own and apart from what the
// caller checks afterwards: the decode loop needs every register (inlined
// into a caller holding several forms and a row-end check, it spilled its
// state, and whole-image G3 decoding ran at half the speed of hdec).
template <bool edges, bool marking>
[[gnu::noinline]] mhrow decoderowruns(const uint8_t *src, int32_t srcoff, int32_t avail,
                                      uint16_t *out, uint32_t width, codingmarks &marks) {
    codereader in;
    in.start(src, srcoff, avail);
    constexpr mhrules rules = {false, false, false, edges, marking};
    const mhrowruns r = mhdecoderuns<rules>(in, width, marks, out);
    if (r.end != width) return {-1, 0, 0};
    return {int32_t(int64_t(avail) - in.left), r.n, r.edges};
}

// Decodes one row of `width` pixels from bit `srcoff` (avail bits) into
// edges `out` (width + 3 entries; only its first three entries on a blank
// row without `edges`, for rows no row is coded against) and, unless dst is
// null, paints it from bit 0 of dst. `accept` is shown the bits the row
// took before anything is stored or painted, and may refuse them (the row's
// code must be followed by an EOL, say). Without `marking` the row is only
// checked: no marks, no paint. Returns the bits consumed, or -1. Out of
// line too: the whole-image decoder's own loop keeps its registers.
template <bool edges = true, bool marking = true, class Accept = anyend>
[[gnu::noinline]] int32_t mhrowdecode(const uint8_t *src, int32_t srcoff, int32_t avail,
                                      uint16_t *out, uint32_t width, codingmarks &marks,
                                      uint8_t *dst, Accept accept = {}) {
    const mhrow r = decoderowruns<edges, marking>(src, srcoff, avail, out, width, marks);
    if (r.bits < 0 || !accept(r.bits)) return -1;
    if (r.n == 1) {
        // A blank row: painted without marks.
        out[0] = out[1] = out[2] = uint16_t(width);
        if (marking && dst) codingmarks::paintwhite(dst, 0, width);
    } else {
        if constexpr (edges) out[r.edges] = out[r.edges + 1] = uint16_t(width);
        if (marking && dst) marks.paint(dst, 0, width);
    }
    return r.bits;
}

} // namespace tarvex::image
