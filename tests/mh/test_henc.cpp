// henc and henceol: exact output and results, capacity failures and what
// they leave behind, offsets, and the width bound.
#include "mh/coders.h"
#include "mhtest.h"
#include "tarvex.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace mhtest;

namespace {

using encoder = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t, int32_t);

const uint8_t line24[3] = {0x0F, 0xF0, 0x00}; // runs 4, 8, 12: 1011 000101 001000

} // namespace

TEST(Henc, CapacityExactAndOutputTooSmall) {
    struct {
        encoder enc;
        int32_t capacity;
        int32_t result;
        std::vector<uint8_t> dst; // destination after the call, from 0xEE bytes
    } cases[] = {
        {henc, 64, 16, {0xB1, 0x48, 0xEE, 0xEE, 0xEE}},
        {henc, 16, 16, {0xB1, 0x48, 0xEE, 0xEE, 0xEE}},
        {henc, 15, -1, {0xB1, 0xEE, 0xEE, 0xEE, 0xEE}},
        {henc, 8, -1, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {henc, 0, -1, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {henc, -5, -1, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {tarvex::henceol, 28, 28, {0xB1, 0x48, 0x00, 0x10, 0xEE}},
        {tarvex::henceol, 100, 28, {0xB1, 0x48, 0x00, 0x10, 0xEE}},
        {tarvex::henceol, 27, -1, {0xB1, 0x48, 0xEE, 0xEE, 0xEE}},
    };
    for (auto &c : cases) {
        std::vector<uint8_t> dst(5, 0xEE);
        EXPECT_EQ(c.enc(line24, 0, 24, dst.data(), 0, c.capacity), c.result)
            << "capacity " << c.capacity;
        EXPECT_EQ(dst, c.dst) << "capacity " << c.capacity;
    }
}

TEST(Henc, CodeWordsOfLines) {
    std::vector<uint8_t> alt(513, 0x55); // 4097 pixels from a black one: 4098 runs
    alt[0] = 0xD5;
    std::vector<uint8_t> black(400, 0xFF), white(400, 0x00);
    struct {
        const char *name;
        const uint8_t *src;
        int32_t width;
        std::vector<uint16_t> runs;
    } cases[] = {
        {"all black 3000", black.data(), 3000, {0, 3000}},
        {"all white 2560", white.data(), 2560, {2560}},
        {"all white 2624", white.data(), 2624, {2624}},
        {"starts black", line24 + 1, 8, {0, 4, 4}},
        {"alternating 4097", alt.data(), 4097, testpages::refruns(alt.data(), 0, 4097)},
    };
    for (auto &c : cases) {
        const std::string want = linebits(c.runs);
        for (int32_t dstoff : {0, 3, 13}) {
            std::vector<uint8_t> dst(2 + (dstoff + want.size() + 12) / 8, 0xA5);
            std::vector<uint8_t> expect = dst;
            for (size_t i = 0; i < want.size(); i++)
                testpages::setbit(expect.data(), dstoff + int64_t(i), want[i] == '1');
            for (int64_t k = dstoff + want.size(); k % 8; k++)
                testpages::setbit(expect.data(), k, 0); // the last byte is padded with 0 bits
            ASSERT_EQ(henc(c.src, 0, c.width, dst.data(), dstoff, 1 << 20), int32_t(want.size()))
                << c.name;
            EXPECT_EQ(dst, expect) << c.name << " at offset " << dstoff;
        }
    }
    // The code of the all-black line, spelled out.
    EXPECT_EQ(linebits({0, 3000}), "00110101"
                                   "000000011111"
                                   "000000110100"
                                   "000000101000");
}

TEST(Henc, EmptyWidthWritesBackTheOffsetByte) {
    for (int32_t width : {0, -3}) {
        uint8_t dst[3] = {0xFF, 0xFF, 0xFF};
        EXPECT_EQ(henc(line24, 0, width, dst, 13, 0), 0);
        EXPECT_EQ(dst[0], 0xFF);
        EXPECT_EQ(dst[1], 0xF8);
        EXPECT_EQ(dst[2], 0xFF);
        EXPECT_EQ(tarvex::henceol(line24, 0, width, dst, 0, 12), 12);
        EXPECT_EQ(dst[0], 0x00);
        EXPECT_EQ(dst[1], 0x10);
    }
}

TEST(Henc, LinesBeyondTheRunArrayRejectedWritingNothing) {
    // Any width up to 65,535 is coded when its runs fit the 4,098 of the run
    // array (a line of 4,097 pixels always does); a line that needs more,
    // or a width past 65,535, gives -1 and writes nothing. What is coded
    // decodes back with hdec.
    auto line = [](int32_t width, std::initializer_list<int32_t> blacks) {
        std::vector<uint8_t> px(size_t(width + 7) / 8 + 1, 0);
        for (int32_t x : blacks)
            testpages::setbit(px.data(), x, 1);
        return px;
    };
    // Pixels 0 to k - 1 alternating from black, and the last one's colour
    // to the end: k + 1 runs.
    auto alternating = [](int32_t width, int32_t k) {
        std::vector<uint8_t> px(size_t(width + 7) / 8 + 1, 0);
        for (int32_t x = 0; x < width; x++)
            testpages::setbit(px.data(), x, std::min(x, k - 1) % 2 == 0);
        return px;
    };
    // Colour changes at pixels 1, 16, 31, ...: 4,097 of them, 4,098 runs;
    // and one more on the last pixel.
    std::vector<uint8_t> sparse65535(8193, 0);
    for (int32_t x = 1; x < 65535; x++)
        testpages::setbit(sparse65535.data(), x, std::min((x - 1) / 15, 4096) % 2 == 0);
    std::vector<uint8_t> over65535 = sparse65535;
    testpages::setbit(over65535.data(), 65534, 0);
    struct {
        const char *name;
        std::vector<uint8_t> px;
        int32_t width;
        bool coded;
    } cases[] = {
        {"5100 pixels, 3 runs", line(5100, {2000, 2001, 2002}), 5100, true},
        {"4097 alternating from black: 4098 runs", alternating(4097, 4097), 4097, true},
        {"4098 alternating from black: 4099 runs", alternating(4098, 4098), 4098, false},
        {"9000 pixels, 4098 runs", alternating(9000, 4097), 9000, true},
        {"9000 pixels, 4099 runs", alternating(9000, 4098), 9000, false},
        {"65535 pixels, 4098 runs", sparse65535, 65535, true},
        {"65535 pixels, 4099 runs", over65535, 65535, false},
        {"65535 white", std::vector<uint8_t>(8193, 0), 65535, true},
        {"65535 black", std::vector<uint8_t>(8193, 0xFF), 65535, true},
        {"65536 white", std::vector<uint8_t>(8193, 0), 65536, false},
    };
    for (auto &c : cases) {
        const int32_t runs = int32_t(testpages::refruns(c.px.data(), 0, c.width).size());
        ASSERT_EQ(runs > 4098, !c.coded && c.width <= 65535) << c.name;
        for (encoder enc : {henc, tarvex::henceol}) {
            std::vector<uint8_t> dst(size_t(runs) * 4 + 4096, 0xEE);
            const int32_t r = enc(c.px.data(), 0, c.width, dst.data(), 3, int32_t(dst.size()) * 8);
            if (!c.coded) {
                EXPECT_EQ(r, -1) << c.name;
                EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 0xEE)) << c.name;
                continue;
            }
            ASSERT_GT(r, 0) << c.name;
            std::vector<uint8_t> back(c.px.size(), 0);
            EXPECT_EQ(hdec(dst.data(), 3, r, back.data(), 0, &c.width), enc == henc ? r : r - 12)
                << c.name;
            EXPECT_TRUE(samebits(back.data(), 0, c.px.data(), 0, c.width)) << c.name;
        }
    }
}

TEST(Henc, SourceOffsetOnlyMovesTheInput) {
    std::mt19937 rng(11);
    for (int iter = 0; iter < 200; iter++) {
        const int32_t width = 1 + int32_t(rng() % 3000);
        const int32_t srcoff = int32_t(rng() % 40), dstoff = int32_t(rng() % 40);
        std::vector<uint8_t> line = testpages::randomline(rng, width, iter % 2 ? 0 : 300);
        std::vector<uint8_t> shifted((srcoff + width + 7) / 8, uint8_t(rng()));
        for (int32_t i = 0; i < width; i++)
            testpages::setbit(shifted.data(), srcoff + i, testpages::getbit(line.data(), i));
        std::vector<uint8_t> a(2 * width + 16), b(2 * width + 16);
        const int32_t ra = henc(line.data(), 0, width, a.data(), 0, 1 << 20);
        const int32_t rb = henc(shifted.data(), srcoff, width, b.data(), dstoff, 1 << 20);
        ASSERT_EQ(ra, rb);
        ASSERT_EQ(ra, int32_t(linebits(testpages::refruns(line.data(), 0, width)).size()));
        ASSERT_TRUE(samebits(a.data(), 0, b.data(), dstoff, ra)) << "iteration " << iter;
    }
}

TEST(Henc, BlankLineShortcutSeesEveryPixelAndNothingOutside) {
    // Blank lines skip the run scan, so a single black pixel anywhere in the
    // line, at its first or last bit or across byte and block edges, must
    // still be found, and black pixels just outside the line ignored.
    for (int32_t width : {1, 7, 8, 9, 57, 64, 65, 300, 1728}) {
        for (int32_t srcoff : {0, 3, 7, 13}) {
            const std::vector<int32_t> blacks = {-1, 0, width / 2, width - 1};
            for (int32_t black : blacks) {
                // Every bit outside the line is black.
                std::vector<uint8_t> src((srcoff + width + 7) / 8 + 1, 0xFF);
                for (int32_t i = 0; i < width; i++)
                    testpages::setbit(src.data(), srcoff + i, i == black);
                const std::string want = linebits(testpages::refruns(src.data(), srcoff, width));
                std::vector<uint8_t> dst(want.size() / 8 + 2, 0);
                ASSERT_EQ(henc(src.data(), srcoff, width, dst.data(), 0, 1 << 16),
                          int32_t(want.size()))
                    << width << " " << srcoff << " " << black;
                EXPECT_EQ(dst, bitbytes(want, 0, 0, dst.size() - (want.size() + 7) / 8))
                    << width << " " << srcoff << " " << black;
            }
        }
    }
}
