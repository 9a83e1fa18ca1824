// Shared body of the one-dimensional decoder targets (hdec, hdeceol).
//
// Input: the source bit offset (0 to 16), the destination bit offset, the
// width (16 bits, signed, mostly below 4,200), flags (low 3 bits: unused bits
// at the end of the last source byte; the rest: the destination fill); the
// rest is the source from its pointer on, ending with the last available bit.
// Checks, for the decoder under test: the result and pixels of a plain
// reference decoder (refmh.h); results only from the allowed set; the
// line painted whole and nothing else changed, at two destination offsets
// over opposite fills; the destination untouched on failure; the same result
// with a null destination; the width only read. The hdeceol target also
// checks across the two decoders: a line that hdeceol accepts, hdec decodes
// to the same pixels, consuming no more bits.
#pragma once

#include "check.h"
#include "guardbuf.h"
#include "input.h"
#include "refmh.h"
#include "rundec.h"

#include "tarvex.h"

namespace fuzzing {

using mhdecoder = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t,
                              const int32_t *) noexcept;

// One decoder over the source; returns its result with the pixels in a.
inline int32_t mhcheck(mhdecoder dec, bool eol, const uint8_t *s, int32_t srcoff, int32_t avail,
                       const readonlyint &width, int32_t dstoff, uint8_t fill, destline &a,
                       destline &b) {
    const int32_t w = width.value();
    uint8_t *da = a.place(dstoff, w, fill);
    const int32_t r = dec(s, srcoff, avail, da, dstoff, width.ptr());
    FUZZ_CHECK(width.value() == w);
    if (eol)
        FUZZ_CHECK(r == -1 || (r == avail && r >= 0));
    else
        FUZZ_CHECK(r == -1 || (r >= 0 && r <= avail));
    FUZZ_CHECK(r >= 0 || a.untouched());
    const refline ref = refdecode(eol, s, srcoff, avail, w);
    FUZZ_CHECK(r == ref.result);
    if (r >= 0) {
        const std::vector<uint8_t> px = refpixels(ref);
        for (int32_t x = 0; x < w; x++)
            FUZZ_CHECK(bitat(da, dstoff + x) == px[size_t(x)]);
    }

    const int32_t dstoff2 = (dstoff + 13) % 41;
    uint8_t *db = b.place(dstoff2, w, uint8_t(~fill));
    FUZZ_CHECK(dec(s, srcoff, avail, db, dstoff2, width.ptr()) == r);
    FUZZ_CHECK(r >= 0 ? samepixels(a, b, w) : b.untouched());
    FUZZ_CHECK(dec(s, srcoff, avail, nullptr, dstoff, width.ptr()) == r);
    return r;
}

inline int runmhdecoder(bool eol, const uint8_t *data, size_t size) {
    static guardbuf src;
    static readonlyint width;
    static destline a, b, c, d;
    input in{data, size};
    const int32_t srcoff = in.u8() % 17;
    const int32_t dstoff = in.u8() % 41;
    const int32_t w = int16_t(in.u16()) % 4200;
    const uint8_t flags = in.u8();
    size_t n;
    const uint8_t *payload = in.take(size, &n);
    width.set(w);
    const uint8_t *s = src.placecopy(payload, n);
    const int32_t avail = int32_t(8 * n) - srcoff - (flags & 7);
    const uint8_t fill = uint8_t(flags >> 3) * 9u;

    if (!eol) {
        mhcheck(hdec, false, s, srcoff, avail, width, dstoff, fill, a, b);
        return 0;
    }
    const int32_t reol = mhcheck(hdeceol, true, s, srcoff, avail, width, dstoff, fill, a, b);
    const int32_t rplain = mhcheck(hdec, false, s, srcoff, avail, width, dstoff, fill, c, d);
    if (reol >= 0) {
        FUZZ_CHECK(rplain >= 0 && rplain <= reol);
        FUZZ_CHECK(samepixels(a, c, width.value()));
    }
    return 0;
}

} // namespace fuzzing
