// Shared helpers of the whole-image tests (faxtest.h).
#include "image/faxtest.h"

#include <gtest/gtest.h>

namespace faxtest {

// Joins the row coders and the whole-image calls for tests: frame builds a stream row by row and
// notes bit positions, decode runs the decoder on such a stream, encode runs the encoder, and
// samerow compares pixels. With k at 0 the rows are all one-dimensional, above 0 every k-th row
// is, and below 0 none is and no EOL is written.
framed frame(const testpages::page &pg, int32_t k, bool eob) {
    framed f;
    bytes line(size_t(pg.width) * 2 + 64);
    std::vector<uint8_t> mem(size_t(tarvex_ref_size(pg.width)));
    tarvex_ref *ref = tarvex_ref_init(mem.data(), int32_t(mem.size()), pg.width);
    EXPECT_NE(ref, nullptr);
    for (int32_t y = 0; y < pg.height; y++) {
        const bool oned = k == 0 || (k > 0 && y % k == 0);
        f.eol.push_back(f.s.n);
        if (k >= 0) f.s.put("000000000001");
        if (k > 0) f.s.put(oned);
        f.body.push_back(f.s.n);
        int32_t bits;
        if (oned) {
            bits = henc(pg.row(y), 0, pg.width, line.data(), 0, int32_t(line.size()) * 8);
            // henc does not take ref, so the row is stored here for a two-dimensional row that may
            // follow.
            EXPECT_EQ(tarvex_ref_set_pixels(ref, pg.row(y), 0), 0);
        } else {
            bits = tarvex_2d_enc(ref, pg.row(y), 0, line.data(), 0, int32_t(line.size()) * 8);
        }
        EXPECT_GT(bits, 0);
        f.s.append(line.data(), bits);
        f.end.push_back(f.s.n);
    }
    if (eob) {
        // Two EOL codes end a stream with negative k, six end the others; with positive k each
        // carries a tag bit of 1.
        for (int i = 0; i < (k < 0 ? 2 : 6); i++) {
            f.s.put("000000000001");
            if (k > 0) f.s.put(1);
        }
    }
    return f;
}

decoded decode(const tarvex_fax_params &p, const bitstream &s, int32_t maxrows, int32_t stride,
               int64_t srcoff) {
    decoded d;
    const int64_t ws = tarvex_fax_worksize(&p);
    EXPECT_GT(ws, 0);
    bytes work(size_t(ws > 0 ? ws : 1));
    // The fill values let a test recognise rows and flags that the decoder did not write.
    d.rows.assign(size_t(stride) * size_t(maxrows), 0x5A);
    d.flags.assign(size_t(maxrows), 0x77);
    d.res.size = sizeof d.res;
    d.status = tarvex_fax_decode(&p, s.b.data(), srcoff, s.n - srcoff, d.rows.data(), stride,
                                 maxrows, d.flags.data(), work.data(), ws, &d.res);
    return d;
}

bytes encode(const tarvex_fax_params &p, const uint8_t *src, int64_t stride, int32_t rows) {
    const int64_t bound = tarvex_fax_encode_bound(&p, rows);
    const int64_t ws = tarvex_fax_worksize(&p);
    EXPECT_GT(bound, 0);
    EXPECT_GT(ws, 0);
    // EXPECT does not stop the function, so return before a negative size is cast to size_t.
    if (bound <= 0 || ws <= 0) return {};
    bytes out(static_cast<size_t>(bound)), work(static_cast<size_t>(ws));
    const int64_t n = tarvex_fax_encode(&p, src, stride, rows, out.data(), bound, work.data(), ws);
    EXPECT_GE(n, 0) << tarvex_strerror(int32_t(n));
    EXPECT_LE(n, bound);
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

// Only the first width pixels count, so padding bits may differ.
bool samerow(const uint8_t *a, const uint8_t *b, int32_t width) {
    for (int32_t x = 0; x < width; x++)
        if (testpages::getbit(a, x) != testpages::getbit(b, x)) return false;
    return true;
}

} // namespace faxtest
