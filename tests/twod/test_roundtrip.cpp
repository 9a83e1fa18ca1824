// renc then rdec over whole images, pixel for pixel: real pages and pages
// made to hit the corners (lines that start black, all-white and all-black
// lines, lines alternating at every pixel, runs over 2,560 pixels, widths
// that are not a multiple of 8), at several source and destination bit
// offsets and line flags, each line decoded with all the stream's
// remaining bits and with exactly its own.
#include "twod/r2dtest.h"

#include <gtest/gtest.h>

#include <random>

using namespace r2dtest;
using namespace testpages;

namespace {

page blank(int32_t width, int32_t height) {
    page pg;
    pg.width = width;
    pg.height = height;
    pg.stride = (width + 7) / 8;
    pg.bits.assign(size_t(pg.stride) * size_t(height), 0);
    return pg;
}

void setrow(page &pg, int32_t y, const std::vector<uint8_t> &row) {
    std::copy(row.begin(), row.begin() + pg.stride, pg.row(y));
}

// Rows chosen to exercise every mode and the line ends: solid rows,
// alternating rows of both phases, random rows with short and long runs,
// and repeats of the row above.
page corners(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 rng(seed);
    page pg = blank(width, height);
    for (int32_t y = 0; y < height; y++) {
        std::vector<uint8_t> row(size_t(pg.stride), 0);
        switch (rng() % 9) {
        case 0: // all white
            break;
        case 1: // all black
            for (int32_t x = 0; x < width; x++)
                setbit(row.data(), x, 1);
            break;
        case 2: // alternating from black (width + 1 runs) or from white
        case 3: {
            const int32_t phase = int32_t(rng() & 1);
            for (int32_t x = 0; x < width; x++)
                setbit(row.data(), x, ((x + phase) & 1) == 0);
            break;
        }
        case 4:
            if (y > 0) { // same as the row above: all V0
                std::copy(pg.row(y - 1), pg.row(y - 1) + pg.stride, row.begin());
                break;
            }
            [[fallthrough]];
        case 5:
            row = randomline(rng, width, 0);
            break;
        case 6:
            row = randomline(rng, width, 8);
            break;
        default:
            row = randomline(rng, width, int32_t(rng() % 7000) + 1);
            break;
        }
        setrow(pg, y, row);
    }
    return pg;
}

void roundtrip(const page &pg, int32_t srcoff, int32_t dstoff, int32_t flag) {
    SCOPED_TRACE(testing::Message() << pg.width << "x" << pg.height << " srcoff " << srcoff
                                    << " dstoff " << dstoff << " flag " << flag);
    const stream s = encodepage(pg, srcoff, dstoff, flag);
    ASSERT_EQ(s.lens.size(), size_t(pg.height));

    // Every line given all the bits left in the stream.
    const decoded d =
        decodepage(s.bytes.data(), s.total, pg.width, pg.height, dstoff, srcoff, flag);
    ASSERT_EQ(d.results, s.lens);
    EXPECT_EQ(d.consumed, s.total);
    ASSERT_EQ(d.pg.bits, pg.bits);

    // Every line given exactly its own bits, from a buffer that ends with
    // the byte holding its last bit.
    int32_t width = pg.width;
    ASSERT_EQ(rdecinit(plainalloc, plainfree, pg.width), 0);
    int64_t pos = dstoff;
    std::vector<uint8_t> row(size_t(pg.stride));
    for (int32_t y = 0; y < pg.height; y++) {
        const int32_t n = s.lens[size_t(y)];
        std::vector<uint8_t> in(s.bytes.begin() + (pos >> 3),
                                s.bytes.begin() + ((pos + n + 7) >> 3));
        ASSERT_EQ(rdec(in.data(), int32_t(pos & 7), n, row.data(), 0, &width, y ? flag : 0), n)
            << "row " << y;
        ASSERT_TRUE(std::equal(row.begin(), row.end(), pg.row(y))) << "row " << y;
        pos += n;
    }
    rdecexit(plainfree);
}

} // namespace

TEST(RoundTrip, RealPages) {
    for (const page &pg : {letter(), halftone()})
        roundtrip(pg, 0, 0, 1);
}

TEST(RoundTrip, CornerPagesAtOffsets) {
    const struct {
        int32_t width, height;
    } sizes[] = {{1, 40}, {7, 40}, {8, 40}, {13, 60}, {603, 60}, {1728, 40}, {6000, 30}};
    const struct {
        int32_t srcoff, dstoff, flag;
    } places[] = {{0, 0, 1}, {3, 5, -1}, {13, 8, 7}, {16, 1, 1}};
    uint32_t seed = 1;
    for (const auto &sz : sizes)
        for (const auto &pl : places)
            roundtrip(corners(sz.width, sz.height, seed++), pl.srcoff, pl.dstoff, pl.flag);
}

// A page whose lines all differ from the line above in one random way
// (one run moved, added or removed), the case that makes real text pages
// mostly vertical and pass modes.
TEST(RoundTrip, SmallChangesBetweenLines) {
    std::mt19937 rng(9);
    page pg = blank(997, 400);
    std::vector<uint8_t> row = randomline(rng, pg.width, 40);
    for (int32_t y = 0; y < pg.height; y++) {
        for (int k = int(rng() % 4); k >= 0; k--) {
            const int32_t x = int32_t(rng() % uint32_t(pg.width));
            const int32_t len = int32_t(rng() % 6) + 1;
            const int v = int(rng() & 1);
            for (int32_t i = x; i < std::min(pg.width, x + len); i++)
                setbit(row.data(), i, v);
        }
        setrow(pg, y, row);
    }
    roundtrip(pg, 0, 0, 1);
    roundtrip(pg, 5, 3, 2);
}
