// Run conversion: arunlen scans pixel lines into runs, arl2bf paints runs
// back. Checked against bit-by-bit references on fixed cases, random lines
// at random offsets and the lines of real pages, with buffers sized exactly
// to the line's bytes so that the sanitizers catch any access beyond them.
#include "support/pages.h"
#include "common/runtabs.h"
#include "tarvex.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

using namespace testpages;
using runs_t = std::vector<uint16_t>;

namespace {

// Exactly `n` bytes on the heap, so an access past them is reported.
std::unique_ptr<uint8_t[]> exact(const std::vector<uint8_t> &bytes) {
    auto p = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), p.get());
    return p;
}

runs_t scan(const std::vector<uint8_t> &bytes, int32_t off, int32_t width) {
    auto buf = exact(bytes);
    runs_t runs(size_t(std::max(width, 0)) + 2, 0xBEEF);
    int32_t n = arunlen(buf.get(), off, width, runs.data());
    EXPECT_EQ(runs[size_t(n)], 0xBEEF) << "entry past the last run written";
    runs.resize(size_t(n));
    return runs;
}

} // namespace

TEST(Scanner, FixedLines) {
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t off, width;
        runs_t runs;
    } cases[] = {
        {{0x00, 0x00}, 0, 16, {16}},
        {{0xFF, 0xFF}, 0, 16, {0, 16}},
        {{0x0F, 0xF0}, 0, 16, {4, 8, 4}},
        {{0x0F, 0xF0}, 4, 5, {0, 5}}, // starts black, ends inside the run
        {{0x80, 0x01}, 1, 14, {14}},  // masked pixels never count
        {{0x80, 0x01}, 0, 16, {0, 1, 14, 1}},
        {{0xFF}, 7, 1, {0, 1}},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, 0, 72, {71, 1}},
        {{0xAA}, 0, 8, {0, 1, 1, 1, 1, 1, 1, 1, 1}}, // width + 1 runs
    };
    for (const auto &c : cases)
        EXPECT_EQ(scan(c.bytes, c.off, c.width), c.runs) << "off " << c.off << " width " << c.width;
}

TEST(Scanner, NoWidthWritesNothing) {
    std::vector<uint8_t> line{0xFF};
    uint16_t runs[2] = {7, 7};
    EXPECT_EQ(arunlen(line.data(), 0, 0, runs), 0);
    EXPECT_EQ(arunlen(line.data(), 0, -5, runs), 0);
    EXPECT_EQ(runs[0], 7);
}

TEST(Scanner, OddPointerAndFarOffset) {
    std::mt19937 rng(1);
    auto line = randomline(rng, 3000, 40);
    std::vector<uint8_t> shifted(line.size() + 1001);
    // The same pixels one byte further on, addressed from an odd pointer and
    // from a bit offset of 8000 bits.
    std::copy(line.begin(), line.end(), shifted.begin() + 1001);
    auto want = refruns(line.data(), 0, 3000);
    runs_t got(3001);
    got.resize(size_t(arunlen(shifted.data() + 1, 8000, 3000, got.data())));
    EXPECT_EQ(got, want);
}

// The scanner's word search must give the reference tables' answers; every
// 16-bit unit scanned as a line of its own, in both colours.
TEST(Scanner, AgreesWithUnitTables) {
    for (uint32_t u = 0; u < 65536; u += 1) {
        const uint8_t bytes[2] = {uint8_t(u >> 8), uint8_t(u)};
        uint16_t runs[17];
        int32_t n = arunlen(bytes, 0, 16, runs);
        ASSERT_GE(n, 1);
        // The first white run is the unit's leading zeros; when the line
        // starts black the second entry is its leading ones.
        ASSERT_EQ(runs[0], tarvex::lzeros[u]) << u;
        if (runs[0] == 0) {
            ASSERT_EQ(runs[1], tarvex::lones[u]) << u;
        }
    }
}

TEST(Painter, FixedCases) {
    struct Case {
        std::vector<uint8_t> before;
        int32_t off;
        runs_t runs;
        std::vector<uint8_t> after;
    } cases[] = {
        {{0x00, 0x00}, 13, {0, 1}, {0x00, 0x04}},
        {{0xFF, 0xFF, 0xFF}, 6, {3, 2}, {0xFC, 0x7F, 0xFF}},
        {std::vector<uint8_t>(10, 0x00),
         30,
         {0, 40},
         {0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0x00}},
        {{0xFF, 0xFF}, 4, {5}, {0xF0, 0x7F}}, // one white run only
        {{0x5A}, 3, {0, 0, 0}, {0x5A}},       // nothing painted
    };
    for (const auto &c : cases) {
        auto buf = c.before;
        arl2bf(buf.data(), c.off, c.runs.data(), int32_t(c.runs.size()));
        EXPECT_EQ(buf, c.after) << "off " << c.off;
    }
}

TEST(Painter, CountOneAndZero) {
    std::vector<uint8_t> buf{0xFF, 0xFF};
    runs_t runs{3, 5};
    EXPECT_EQ(arl2bf(buf.data(), 0, runs.data(), 1), 0);
    EXPECT_EQ(buf, (std::vector<uint8_t>{0x1F, 0xFF}));
    EXPECT_EQ(arl2bf(buf.data(), 0, runs.data(), 0), 0);
    EXPECT_EQ(arl2bf(buf.data(), 0, runs.data(), -3), 0);
    EXPECT_EQ(buf, (std::vector<uint8_t>{0x1F, 0xFF}));
}

// Scan a line at one offset, paint it at another into a buffer that holds
// exactly the painted bytes and is pre-filled with noise: the span matches
// the line and every other bit keeps its value.
namespace {

void roundtrip(const std::vector<uint8_t> &src, int32_t soff, int32_t width, int32_t doff,
               std::mt19937 &rng) {
    auto sbuf = exact(std::vector<uint8_t>(src.begin(), src.begin() + (soff + width + 7) / 8));
    runs_t runs(size_t(width) + 1);
    int32_t n = arunlen(sbuf.get(), soff, width, runs.data());
    runs.resize(size_t(n));
    ASSERT_EQ(runs, refruns(src.data(), soff, width)) << "soff " << soff << " width " << width;

    // The painter is handed the pointer of the first painted byte, with the
    // offset inside it, so that the buffer is exactly the painted bytes.
    const int32_t lead = doff & 7;
    std::vector<uint8_t> noise(size_t((lead + width + 7) / 8));
    for (auto &b : noise)
        b = uint8_t(rng());
    auto dbuf = exact(noise);
    arl2bf(dbuf.get(), lead, runs.data(), n);
    for (int64_t k = 0; k < int64_t(noise.size()) * 8; k++) {
        int want = (k >= lead && k < lead + width) ? getbit(src.data(), soff + k - lead)
                                                   : getbit(noise.data(), k);
        ASSERT_EQ(getbit(dbuf.get(), k), want)
            << "bit " << k << " soff " << soff << " doff " << doff << " width " << width;
    }
}

} // namespace

TEST(RunsRoundTrip, RandomLinesAtRandomOffsets) {
    std::mt19937 rng(42);
    for (int iter = 0; iter < 3000; iter++) {
        int32_t width = int32_t(1 + rng() % (iter < 2000 ? 200 : 5000));
        int32_t soff = int32_t(rng() % 64);
        int32_t doff = int32_t(rng() % 64);
        int32_t maxrun = int32_t(rng() % 4 == 0 ? 0 : 1 + rng() % 300);
        auto line = randomline(rng, soff + width, maxrun);
        roundtrip(line, soff, width, doff, rng);
    }
}

TEST(RunsRoundTrip, LongRunsAndSolidLines) {
    std::mt19937 rng(7);
    for (int32_t width : {1, 7, 8, 9, 63, 64, 65, 127, 128, 129, 4097, 65535}) {
        for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
            std::vector<uint8_t> line(size_t(width / 8 + 9), fill);
            for (int32_t soff : {0, 3, 8})
                roundtrip(line, soff, width, int32_t(rng() % 16), rng);
        }
    }
}

TEST(RunsRoundTrip, RealPages) {
    std::mt19937 rng(3);
    for (const page &pg : {letter(), halftone()}) {
        for (int32_t y = 0; y < pg.height; y += 7) {
            std::vector<uint8_t> line(pg.row(y), pg.row(y) + pg.stride);
            roundtrip(line, 0, pg.width, int32_t(rng() % 32), rng);
        }
    }
}
