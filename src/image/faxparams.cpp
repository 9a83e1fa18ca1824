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
//    pixel) to w. A vertical mode (at most 7 bits) moves a0 by at least 1, a
//    pass mode (4 bits) by at least 2, a horizontal mode by its two runs r1
//    + r2 >= 2 (>= 1 at the start, where r1 may be 0, plus the one step
//    from -1; at the end r2 may be 0, but then r1 >= 5) for 3 + code(r1) +
//    code(r2) <= 7 (r1 + r2) bits. So a row costs at most 7 (w + 1) bits. No
//    image reaches it: the worst row known costs 6.3 bits a pixel (VL3 then
//    a horizontal mode of two 1-pixel runs, over and over, under a line
//    whose changes are 3 pixels apart) and the row under it far less.
//  - the end: EOFB (24 bits) for k < 0, RTC (6 EOLs with their tag bits,
//    fill ahead) for k >= 0, with TARVEX_FAX_EOB; then at most 7 bits of
//    padding in the last byte.
// With k > 0 the image has ceil(rows / k) one-dimensional rows at most.
#include "frame/export.h"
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
    int64_t bits = int64_t(rows) * head + n1 * mhrowbits(p->columns) +
                   n2 * r2drowbits(p->columns);
    if (f & TARVEX_FAX_EOB) bits += p->k < 0 ? fill + 24 : 6 * (fill + 12 + (p->k > 0));
    return (bits + 7) / 8 + 1;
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
