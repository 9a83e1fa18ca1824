// tarvex_fax_encode_bound: no image exceeds it (every 8-pixel two-row
// image and every 12-pixel row exhaustively; real and random pages in every
// scheme, with the bound as the capacity, which never runs out), and the
// worst rows come within 10% of it.
#include "image/faxcommon.h"
#include "image/faxtest.h"

#include <gtest/gtest.h>

#include <random>

using namespace faxtest;
using namespace testpages;

namespace {

struct scheme {
    const char *name;
    int32_t k;
    uint32_t flags;
};

const scheme schemes[] = {
    {"g4", -1, 0},
    {"g4_eofb", -1, TARVEX_FAX_EOB},
    {"g4_bytealign", -1, TARVEX_FAX_BYTEALIGN | TARVEX_FAX_EOB},
    {"g4_eol", -1, TARVEX_FAX_EOL},
    {"mh", 0, 0},
    {"mh_eol", 0, TARVEX_FAX_EOL},
    {"mh_eol_fill_rtc", 0, TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS | TARVEX_FAX_EOB},
    {"mh_bytealign", 0, TARVEX_FAX_BYTEALIGN},
    {"mh_wordalign", 0, TARVEX_FAX_WORDALIGN},
    {"mh_eol_wordalign_rtc", 0, TARVEX_FAX_EOL | TARVEX_FAX_WORDALIGN | TARVEX_FAX_EOB},
    {"mixed2", 2, TARVEX_FAX_EOL},
    {"mixed4_fill_rtc", 4, TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS | TARVEX_FAX_EOB},
    {"mixed1_bytealign", 1, TARVEX_FAX_EOL | TARVEX_FAX_BYTEALIGN},
    {"mixed3_lsb_blackis0", 3, TARVEX_FAX_EOL | TARVEX_FAX_LSB2MSB | TARVEX_FAX_BLACKIS0},
};

tarvex_fax_params params(const scheme &s, int32_t width) {
    tarvex_fax_params p;
    tarvex_fax_params_init(&p, s.k, width);
    p.flags = s.flags;
    return p;
}

// Coded size of the rows, checked against the bound; the bound as the
// capacity must always do.
int64_t coded(const tarvex_fax_params &p, const uint8_t *src, int64_t stride, int32_t rows,
              bytes &out, bytes &work) {
    const int64_t bound = tarvex_fax_encode_bound(&p, rows);
    const int64_t ws = tarvex_fax_worksize(&p);
    if (out.size() < size_t(bound)) out.resize(size_t(bound));
    if (work.size() < size_t(ws)) work.resize(size_t(ws));
    const int64_t n = tarvex_fax_encode(&p, src, stride, rows, out.data(), bound, work.data(), ws);
    EXPECT_GE(n, 0) << tarvex_strerror(int32_t(n));
    EXPECT_LE(n, bound);
    return n;
}

class Bound : public testing::TestWithParam<scheme> {};

// Real pages and random pages (sparse, busy, pixel noise rows, wide rows).
TEST_P(Bound, NoPageExceedsIt) {
    std::mt19937 rng(12);
    std::vector<page> pages = {letter(), halftone()};
    for (int32_t w : {1, 7, 64, 1728, 4100, 65535})
        pages.push_back(randompage(rng, w, w > 5000 ? 3 : 40, {w, 40, 3, 0, 1, 9000}));
    bytes out, work;
    for (const page &pg : pages) {
        SCOPED_TRACE("width " + std::to_string(pg.width));
        coded(params(GetParam(), pg.width), pg.bits.data(), pg.stride, pg.height, out, work);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, Bound, testing::ValuesIn(schemes),
                         [](const testing::TestParamInfo<scheme> &i) { return i.param.name; });

// Every two-row image of 8 pixels in T.6 (the second row under every
// possible reference line), and every row of 12 pixels in MH.
TEST(BoundExhaustive, EverySmallImage) {
    bytes out, work;
    tarvex_fax_params g4;
    tarvex_fax_params_init(&g4, -1, 8);
    int64_t most = 0;
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++) {
            const uint8_t img[2] = {uint8_t(a), uint8_t(b)};
            most = std::max(most, coded(g4, img, 1, 2, out, work));
        }
    EXPECT_GT(most, 0);
    tarvex_fax_params mh;
    tarvex_fax_params_init(&mh, 0, 12);
    for (int a = 0; a < 4096; a++) {
        const uint8_t row[2] = {uint8_t(a >> 4), uint8_t(a << 4)};
        coded(mh, row, 2, 1, out, work);
    }
}

// The costliest rows known reach at least 90% of the bound: for MH, a row
// that starts black and alternates single pixels, in every framing and over
// many rows; for a two-dimensional row, alternating pixels under a
// reference line of 3-pixel runs (VL3 then a horizontal mode of two 1-pixel
// runs, over and over), and alternating pixels as the first row of a T.6
// image.
TEST(BoundTight, WorstRowsFillNinetyPercent) {
    const int32_t w = 1728;
    page alt;
    alt.width = w;
    alt.height = 50;
    alt.stride = (w + 7) / 8;
    alt.bits.assign(size_t(alt.stride) * 50, 0xAA);
    bytes out, work;
    for (const scheme &s : schemes) {
        if (s.k != 0) continue;
        SCOPED_TRACE(s.name);
        const tarvex_fax_params p = params(s, w);
        const int64_t n = coded(p, alt.bits.data(), alt.stride, alt.height, out, work);
        EXPECT_GE(double(n), 0.9 * double(tarvex_fax_encode_bound(&p, alt.height)));
    }
    for (const scheme &s : schemes) {
        if (s.k == 0) continue;
        SCOPED_TRACE(s.name);
        // One row: coded in one dimension for k > 0, against white for k < 0.
        const tarvex_fax_params p = params(s, w);
        const int64_t n = coded(p, alt.bits.data(), alt.stride, 1, out, work);
        EXPECT_GE(double(n), 0.9 * double(tarvex_fax_encode_bound(&p, 1)));
    }

    // The two-dimensional row alone, under its worst reference line.
    std::vector<uint8_t> mem(size_t(tarvex_ref_size(w)));
    tarvex_ref *r = tarvex_ref_init(mem.data(), int32_t(mem.size()), w);
    ASSERT_NE(r, nullptr);
    bytes ref(static_cast<size_t>(alt.stride)), line(static_cast<size_t>(w));
    int32_t most = 0;
    for (int32_t shift = 0; shift < 6; shift++) {
        std::fill(ref.begin(), ref.end(), 0);
        for (int32_t x = 0; x < w; x++)
            setbit(ref.data(), x, ((x + shift) / 3) & 1);
        for (uint8_t phase : {uint8_t(0xAA), uint8_t(0x55)}) {
            const bytes row(size_t(alt.stride), phase);
            ASSERT_EQ(tarvex_ref_set_pixels(r, ref.data(), 0), 0);
            most = std::max(most, tarvex_2d_enc(r, row.data(), 0, line.data(), 0, w * 8));
        }
    }
    EXPECT_LE(most, tarvex::image::r2drowbits(w));
    EXPECT_GE(double(most), 0.9 * double(tarvex::image::r2drowbits(w)));
}

} // namespace
