// The whole-image parameter calls: tarvex_fax_params_init,
// tarvex_fax_params_tiff, tarvex_fax_worksize, tarvex_fax_encode_bound and
// tarvex_strerror.
//
// The encode bound, and why no image exceeds it. A row costs its framing
// plus its code:
//  - framing: an EOL (12 bits, 13 with the tag bit of k > 0) where rows have
//    EOLs, and before it at most 7 fill bits (15 with WORDALIGN); without
//    EOLs, at most 7 (15) alignment bits with BYTEALIGN (WORDALIGN).
//  - a one-dimensional row of w pixels: its runs alternate white, black,
//    white... and only the first (white) may be empty. Every run of r >= 1
//    pixels costs at most 4.5 r bits, except a white run of 1 pixel (6
//    bits); a white run of 1 that is not the last run is followed by a black
//    run of r >= 1 pixels, which costs at most 4.5 r - 1.5 bits (3 bits for
//    r = 1, at most 12 bits for r >= 2; make-up codes add at most 13 bits per
//    64 pixels), so the pair stays within 4.5 bits a pixel. The empty white
//    run costs 8 bits and a last white run of 1 pixel 1.5 more than its
//    share: at most 4.5 w + 9.5 bits. The worst row reaches 4.5 w + 8: it
//    starts black and alternates single pixels (white 0, then black 1 and
//    white 1 over and over).
//  - a two-dimensional row of w pixels: count a0 from -1 (before the first
//    pixel) to w, w + 1 steps in all, and charge each mode 19/3 bits a
//    step. Mode costs: V0 1, VR1 and VL1 3, VR2 and VL2 6, VR3 and VL3 7,
//    pass 4, horizontal 3 + code(r1) + code(r2). A pass moves a0 by at
//    least 2 (to b2 > b1 > a0); VRn by at least n + 1 (a1 = b1 + n, b1 >
//    a0); every other vertical mode by at least 1. A horizontal mode moves
//    a0 by r1 + r2 and, away from the row's ends, r1, r2 >= 1 and 3 +
//    code(r1) + code(r2) <= 6 (r1 + r2) (white 1 is 6 bits, black 1 is 3,
//    every other short code at most 6 r - 3 bits, make-up codes at most 13
//    bits per 64 pixels). So every mode is within its charge but a VL3
//    that moves a0 by 1 (7 bits, 2/3 over), and only one in the row's
//    first step (r1 = 0 after a0 = -1: at most 4/3 over, as 3 + 8 + 3 bits
//    for 2 steps) or its last (a1 = w, r2 = 0, but then r1 >= 5 since a1 -
//    b1 > 3 and b1 > a0: within).
//    A VL3 that moves a0 by 1, from a0 of colour c, means b1 = a0 + 4 and
//    no change to the other colour on the reference line in (a0, a0 + 4).
//    The next mode starts at a0 + 1 with b1' of colour c: at a0 + 2 or a0
//    + 3, or past a0 + 4. A second such VL3 needs b1' = a0 + 5; a third
//    is then impossible (b1'' = a0 + 4, which VL3 cannot reach from a0 +
//    2), and the mode after two of them moves a0 at least 1 for 3 bits
//    (VL1), 2 for 1 (V0), 3 for 4 (pass), or is horizontal with r1 >= 6:
//    at least 4/3 under its charge. After a single one, VL2 by 1 is
//    impossible (b1' is not a0 + 4) and every other mode is at least 2/3
//    under its charge (horizontal with two 1-pixel runs, 12 bits for 2
//    steps, exactly). So each run of such VL3 modes is paid for by the mode
//    after it, but a run at the row's end, at most 4/3 bits: a row costs
//    at most 19 (w + 1) / 3 + 4/3 + 4/3 = (19 w + 27) / 3 bits. The worst
//    rows come close: VL3 then a horizontal mode of two 1-pixel runs, over
//    and over (19 bits per 3 pixels), under a reference line made for it;
//    under a white line (the first row) alternate pixels, 6 bits a pixel.
//    Consecutive rows cannot all be that costly (a row with many changes
//    makes the next one cheap): searching every pair of rows of up to 12
//    pixels, the costliest images average about 4.1 bits a pixel a row, so
//    for many rows this bound is about 1.5 times what an image can reach.
//  - the end: EOFB (24 bits, alignment ahead) for k < 0, RTC (6 EOLs with
//    their tag bits, fill ahead of each) for k >= 0, with TARVEX_FAX_EOB;
//    aligned rows without EOLs pad the end to the boundary; then at most 7
//    bits of padding in the last byte.
// With k > 0 the image has ceil(rows / k) one-dimensional rows at most.
#include "common/export.h"
#include "image/faxcommon.h"

using namespace tarvex;
using namespace tarvex::image;

TARVEX_EXPORT void tarvex_fax_params_init(tarvex_fax_params *p, int32_t k,
                                          int32_t columns) noexcept {
    if (!p) return;
    *p = tarvex_fax_params{};
    p->size = int32_t(sizeof(tarvex_fax_params));
    p->k = k;
    p->columns = columns;
    p->on_damage = TARVEX_DAMAGE_WHITE;
}

TARVEX_EXPORT int32_t tarvex_fax_params_tiff(tarvex_fax_params *p, int32_t compression,
                                             uint32_t t4t6options, int32_t fillorder,
                                             int32_t photometric, int32_t width,
                                             int32_t rows) noexcept {
    if (!p) return TARVEX_E_PARAM;
    tarvex_fax_params q;
    tarvex_fax_params_init(&q, 0, width);
    q.rows = rows;
    switch (compression) {
    case 2: // Modified Huffman rows, each starting on a byte boundary
        q.flags |= TARVEX_FAX_BYTEALIGN;
        break;
    case 32771: // the same on 16-bit boundaries
        q.flags |= TARVEX_FAX_WORDALIGN;
        break;
    case 3: // T4Options: bit 0 two-dimensional, bit 1 uncompressed, bit 2 fill
        if (t4t6options & 2) return TARVEX_E_PARAM;
        q.flags |= TARVEX_FAX_EOL;
        if (t4t6options & 1) q.k = 4;
        if (t4t6options & 4) q.flags |= TARVEX_FAX_FILLBITS;
        break;
    case 4: // T6Options: bit 1 uncompressed; libtiff ends strips with EOFB
        if (t4t6options & 2) return TARVEX_E_PARAM;
        q.k = -1;
        q.flags |= TARVEX_FAX_EOB;
        break;
    default:
        return TARVEX_E_PARAM;
    }
    if (fillorder == 2)
        q.flags |= TARVEX_FAX_LSB2MSB;
    else if (fillorder != 0 && fillorder != 1)
        return TARVEX_E_PARAM;
    if (photometric == 1)
        q.flags |= TARVEX_FAX_BLACKIS0;
    else if (photometric != 0)
        return TARVEX_E_PARAM;
    if (!validparams(&q)) return TARVEX_E_PARAM;
    *p = q;
    return 0;
}

TARVEX_EXPORT int64_t tarvex_fax_worksize(const tarvex_fax_params *p) noexcept {
    if (!validparams(p)) return TARVEX_E_PARAM;
    // The same whatever the flags, so that one block serves every variant of
    // an image: the decoder's window of reversed input and the encoder's
    // inverted row share the space after the two line arrays.
    const int64_t extra = windowbytes(p->columns) > rowbytes(p->columns) + 8
                              ? windowbytes(p->columns)
                              : rowbytes(p->columns) + 8;
    return 8 + 2 * linebytes(p->columns) + extra;
}

TARVEX_EXPORT int64_t tarvex_fax_encode_bound(const tarvex_fax_params *p, int32_t rows) noexcept {
    if (!validparams(p) || rows < 0) return TARVEX_E_PARAM;
    const uint32_t f = p->flags;
    const bool eol = p->k > 0 || (f & TARVEX_FAX_EOL);
    const int64_t m = fillmodulus(f, eol);
    const int64_t fill = m ? m - 1 : 0;
    const int64_t head = fill + (eol ? 12 + (p->k > 0) : 0);
    int64_t n1 = 0, n2 = 0; // one- and two-dimensional rows
    if (p->k < 0)
        n2 = rows;
    else if (p->k == 0)
        n1 = rows;
    else {
        n1 = (int64_t(rows) + p->k - 1) / p->k;
        n2 = rows - n1;
    }
    int64_t bits = int64_t(rows) * head + n1 * mhrowbits(p->columns) + n2 * r2drowbits(p->columns);
    if (f & TARVEX_FAX_EOB) bits += p->k < 0 ? fill + 24 : 6 * (fill + 12 + (p->k > 0));
    if (!eol) bits += fill; // aligned rows without EOLs end on the boundary
    return (bits + 7) / 8;
}

TARVEX_EXPORT const char *tarvex_strerror(int32_t code) noexcept {
    switch (code) {
    case 0:
        return "success";
    case 1:
        return "decoded, with damaged rows repaired";
    case -1:
        return "invalid or exhausted input, or output beyond the capacity";
    case TARVEX_E_PARAM:
        return "invalid parameters";
    case TARVEX_E_WORK:
        return "work memory too small";
    case TARVEX_E_ROOM:
        return "output capacity too small";
    case TARVEX_E_DATA:
        return "damaged data beyond the tolerated rows, or no row decoded";
    case -32767:
        return "input ran out, or an EOL stands where a mode code is expected";
    default:
        return "unknown result code";
    }
}
