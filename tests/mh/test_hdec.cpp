// hdec and hdeceol: results on well-formed, short, overlong and invalid
// input, EOL and fill handling, offsets, the null destination, the run
// array bound, and reads confined to the available bits.
#include "mhtest.h"
#include "tarvex.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

using namespace mhtest;

namespace {

using decoder = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t, const int32_t *);

// 30 white, 20 black, 50 white: 27 bits.
const std::string line100 = "00000011"
                            "00001101000"
                            "01010011";

struct outcome {
    int32_t hdec, hdeceol;
};

// Decodes `bits` with both decoders into a destination of 0xA5 bytes and
// checks that a success paints exactly the expected pixels.
void check(const std::string &bits, int32_t avail, int32_t width, outcome want,
           const std::vector<uint16_t> &runs, const char *name) {
    const std::vector<uint8_t> src = bitbytes(bits);
    decoder decs[2] = {hdec, hdeceol};
    int32_t wants[2] = {want.hdec, want.hdeceol};
    for (int d = 0; d < 2; d++) {
        std::vector<uint8_t> dst(20, 0xA5);
        const int32_t w = width;
        EXPECT_EQ(decs[d](src.data(), 0, avail, dst.data(), 0, &w), wants[d])
            << name << (d ? " hdeceol" : " hdec");
        EXPECT_EQ(w, width);
        std::vector<uint8_t> expect(20, 0xA5);
        if (wants[d] >= 0) arl2bf(expect.data(), 0, runs.data(), int32_t(runs.size()));
        EXPECT_EQ(dst, expect) << name << (d ? " hdeceol" : " hdec");
    }
}

} // namespace

TEST(Hdec, LineEndsAndFailures) {
    const std::vector<uint16_t> r100 = {30, 20, 50};
    const std::string any100 = std::string(50, '1') + std::string(50, '0');
    struct {
        const char *name;
        std::string bits;
        int32_t avail, width;
        outcome want;
    } cases[] = {
        {"exact", line100, 27, 100, {27, 27}},
        {"input exhausted", line100, 26, 100, {-1, -1}},
        {"runs overshoot the width", line100, 27, 99, {-1, -1}},
        {"width not filled", line100, 27, 101, {-1, -1}},
        {"negative width", line100, 27, -4, {-1, -1}},
        {"negative available bits", line100, -1, 100, {-1, -1}},
        {"EOL after the line", line100 + eolbits, 39, 100, {27, 39}},
        {"EOL and anything after", line100 + eolbits + any100, 139, 100, {27, 139}},
        {"fill, then EOL", line100 + std::string(24, '0') + eolbits + "1", 64, 100, {27, 64}},
        {"another line's code after", line100 + "00000011", 35, 100, {27, -1}},
        {"empty run after the line", line100 + "0000110111", 37, 100, {27, 37}},
        {"EOL ahead of the line", eolbits + line100, 39, 100, {39, -1}},
        {"fill inside a run",
         "00000011" + std::string(12, '0') +
             "00001101000"
             "01010011",
         39,
         100,
         {39, 39}},
        {"invalid white code", "0000000010000", 13, 100, {-1, -1}},
        {"make-up code then EOL fills the width",
         "00000011"
         "00001101000"
         "11011" +
             eolbits,
         36,
         114,
         {-1, -1}},
        {"make-up code then EOL overshoots",
         "00000011"
         "00001101000"
         "11011" +
             eolbits,
         36,
         100,
         {-1, -1}},
        {"invalid black code",
         "1000"
         "000000000100",
         16,
         100,
         {-1, -1}},
        {"code reaches past the input", "00110101", 7, 0, {0, -1}},
    };
    for (auto &c : cases)
        check(c.bits, c.avail, c.width, c.want, c.width == 100 ? r100 : std::vector<uint16_t>{},
              c.name);
}

TEST(Hdec, LineEndingInsideAPairOfShortCodes) {
    // 30 white, 20 black, 2 white (0111); then a black 2 (11) that a lookup
    // of two codes at once would take along.
    const std::string line52 = "00000011"
                               "00001101000"
                               "0111";
    const std::vector<uint16_t> r52 = {30, 20, 2};
    check(line52 + "11", 25, 52, {23, -1}, r52, "black code after the line");
    check(line52 + "11", 25, 54, {25, 25}, {30, 20, 2, 2}, "black code inside the line");
    check(line52 + "0000110111", 33, 52, {23, 33}, r52, "empty black run after the line");
}

// The bits of bytes, most significant first.
std::string bytebits(std::initializer_list<uint8_t> bytes) {
    std::string s;
    for (uint8_t b : bytes)
        for (int i = 7; i >= 0; i--)
            s += (b >> i) & 1 ? '1' : '0';
    return s;
}

TEST(Hdec, FillAheadOfAnEol) {
    // Where fill may stand (ahead of a line's first code word, and for
    // hdeceol after its last), eleven or more 0 bits and a 1 are one EOL.
    // hdec steps over it; in hdeceol it ends the line. Between code words
    // twelve 0 bits stay a skipped group.
    const std::vector<uint16_t> r100 = {30, 20, 50};
    const std::string fill3 = "000";
    struct {
        const char *name;
        std::string bits;
        int32_t avail, width;
        outcome want;
        std::vector<uint16_t> runs;
    } cases[] = {
        // 1 fill bit, EOL, white 5, black 1.
        {"00 0e 20", bytebits({0x00, 0x0e, 0x20}), 24, 6, {20, -1}, {5, 1}},
        // 2 fill bits, EOL, white 1.
        {"00 04 70", bytebits({0x00, 0x04, 0x70}), 24, 1, {20, -1}, {1}},
        {"one fill bit ahead", "0" + eolbits + line100, 40, 100, {40, -1}, r100},
        {"a byte of fill ahead", std::string(8, '0') + eolbits + line100, 47, 100, {47, -1}, r100},
        {"twelve 0 bits ahead", std::string(12, '0') + eolbits + line100, 51, 100, {51, -1}, r100},
        {"fill, EOL, fill, EOL ahead",
         fill3 + eolbits + "0000000" + eolbits + line100,
         61,
         100,
         {61, -1},
         r100},
        {"fill to the end, no EOL", std::string(20, '0'), 20, 100, {-1, -1}, r100},
        {"three fill bits after", line100 + fill3 + eolbits, 42, 100, {27, 42}, r100},
        {"a bit of fill, EOL, then anything",
         line100 + "0" + eolbits + "1111",
         44,
         100,
         {27, 44},
         r100},
        {"empty runs, then fill and EOL",
         line100 + "0000110111" + "00110101" + "00000" + eolbits,
         62,
         100,
         {27, 62},
         r100},
        {"0 bits to the end after", line100 + std::string(12, '0'), 39, 100, {27, -1}, r100},
        {"empty line: fill and EOL", fill3 + eolbits, 15, 0, {0, 15}, {}},
    };
    for (auto &c : cases)
        check(c.bits, c.avail, c.width, c.want, c.runs, c.name);
}

TEST(Hdec, EmptyWidth) {
    const std::vector<uint16_t> none;
    struct {
        const char *name;
        std::string bits;
        int32_t avail;
        outcome want;
    } cases[] = {
        {"no input", "", 0, {0, 0}},
        {"EOL", eolbits, 12, {0, 12}},
        {"run of one pixel", "000111", 6, {0, -1}},
        {"empty white run", "00110101", 8, {0, 8}},
        {"fill then EOL", std::string(12, '0') + eolbits, 24, {0, 24}},
    };
    for (auto &c : cases)
        check(c.bits, c.avail, 0, c.want, none, c.name);
}

TEST(Hdec, OffsetsAndNullDestination) {
    const int32_t width = 100;
    for (int32_t srcoff = 0; srcoff <= 16; srcoff++) {
        const std::vector<uint8_t> src = bitbytes(line100, srcoff, srcoff & 1);
        for (decoder dec : {hdec, hdeceol}) {
            EXPECT_EQ(dec(src.data(), srcoff, 27, nullptr, 0, &width), 27) << srcoff;
            for (int32_t dstoff : {0, 5, 31, 64}) {
                std::vector<uint8_t> dst(30, 0xA5), expect(30, 0xA5);
                const uint16_t runs[3] = {30, 20, 50};
                arl2bf(expect.data(), dstoff, runs, 3);
                EXPECT_EQ(dec(src.data(), srcoff, 27, dst.data(), dstoff, &width), 27);
                EXPECT_EQ(dst, expect) << "srcoff " << srcoff << " dstoff " << dstoff;
            }
        }
    }
    // Offset 5 over 0xA5 bytes: 10100 kept, then the line, the last byte's tail kept.
    std::vector<uint8_t> dst(15, 0xA5);
    const std::vector<uint8_t> src = bitbytes(line100);
    ASSERT_EQ(hdec(src.data(), 0, 27, dst.data(), 5, &width), 27);
    EXPECT_EQ(dst[0], 0xA0);
    EXPECT_EQ(dst[4], 0x1F);  // 30 white from bit 5: bits 35 to 39 black
    EXPECT_EQ(dst[13], 0x25); // the line ends at bit 105: the tail 0100101 kept
    EXPECT_EQ(dst[14], 0xA5);
    // A negative source offset is refused, painting nothing.
    for (decoder dec : {hdec, hdeceol}) {
        std::vector<uint8_t> untouched(15, 0xA5);
        EXPECT_EQ(dec(src.data(), -1, 27, untouched.data(), 0, &width), -1);
        EXPECT_EQ(untouched, std::vector<uint8_t>(15, 0xA5));
    }
}

TEST(Hdec, TooManyRunsRejected) {
    // A 10-pixel line reached through 2,500 pairs of empty runs: 5,001 runs.
    std::string empties;
    for (int i = 0; i < 2500; i++)
        empties += runbits(0, 0) + runbits(1, 0);
    const std::string bits = empties + runbits(0, 10);
    const std::vector<uint8_t> src = bitbytes(bits);
    std::vector<uint8_t> dst(4, 0xA5);
    const int32_t width = 10;
    for (decoder dec : {hdec, hdeceol})
        EXPECT_EQ(dec(src.data(), 0, int32_t(bits.size()), dst.data(), 0, &width), -1);
    EXPECT_EQ(dst, std::vector<uint8_t>(4, 0xA5));
    // Pairs of short codes (white 2, black 2) up to the bound and past it.
    for (int pairs : {2049, 2050}) {
        std::string p;
        for (int i = 0; i < pairs; i++)
            p += "0111"
                 "11";
        const std::vector<uint8_t> s = bitbytes(p);
        const int32_t w = 4 * pairs;
        for (decoder dec : {hdec, hdeceol})
            EXPECT_EQ(dec(s.data(), 0, int32_t(p.size()), nullptr, 0, &w),
                      pairs == 2049 ? int32_t(p.size()) : -1)
                << pairs << " pairs";
        // One more white run after 2,049 pairs is the 4,099th.
        const std::string q = p.substr(0, 6 * 2049) + "0111";
        const std::vector<uint8_t> s2 = bitbytes(q);
        const int32_t w2 = 4 * 2049 + 2;
        EXPECT_EQ(hdec(s2.data(), 0, int32_t(q.size()), nullptr, 0, &w2), -1);
    }
    // After a complete line, empty runs up to the bound are still taken.
    std::string tail = runbits(0, 10);
    for (int i = 1; i < 4098; i++)
        tail += runbits(i & 1, 0);
    const std::vector<uint8_t> src2 = bitbytes(tail);
    EXPECT_EQ(hdeceol(src2.data(), 0, int32_t(tail.size()), dst.data(), 0, &width),
              int32_t(tail.size()));
    const std::string over = tail + runbits(0, 0);
    const std::vector<uint8_t> src3 = bitbytes(over);
    EXPECT_EQ(hdeceol(src3.data(), 0, int32_t(over.size()), dst.data(), 0, &width), -1);
}

TEST(Hdec, OverreadNothingLoadedWithoutAvailableBits) {
    // The pointer is one past a heap block: with no bits available nothing
    // may be loaded, whatever the offset.
    std::unique_ptr<uint8_t[]> block(new uint8_t[1]{0});
    const int32_t zero = 0, one = 1;
    for (int32_t srcoff : {0, 5, 16}) {
        EXPECT_EQ(hdeceol(block.get() + 1, srcoff, 0, nullptr, 0, &zero), 0);
        EXPECT_EQ(hdeceol(block.get() + 1, srcoff, 0, nullptr, 0, &one), -1);
        EXPECT_EQ(hdec(block.get() + 1, srcoff, 0, nullptr, 0, &one), -1);
        EXPECT_EQ(hdec(nullptr, srcoff, 64, nullptr, 0, &zero), 0);
    }
}

TEST(Hdec, OverreadNoByteAfterTheLastAvailableBit) {
    // Each code sits at the very end of its own heap block, so a load of any
    // later byte is caught by the address sanitizer; a differing result
    // would show that bits past the input were looked at.
    const std::vector<uint16_t> r100 = {30, 20, 50};
    for (int32_t srcoff = 0; srcoff <= 16; srcoff++)
        for (int32_t cut : {0, 1, 5, 14}) {
            const std::vector<uint8_t> bytes = bitbytes(line100, srcoff, 1);
            const int32_t avail = 27 - cut;
            const size_t n = size_t((srcoff + avail + 7) / 8);
            for (int pad = 0; pad < 2; pad++) {
                std::unique_ptr<uint8_t[]> block(new uint8_t[n]);
                std::copy(bytes.begin(), bytes.begin() + n, block.get());
                if (pad && (srcoff + avail) % 8) // later bits in the last byte set
                    block[n - 1] |= uint8_t(0xFF >> ((srcoff + avail) % 8));
                const int32_t width = 100;
                for (decoder dec : {hdec, hdeceol}) {
                    EXPECT_EQ(dec(block.get(), srcoff, avail, nullptr, 0, &width), cut ? -1 : 27);
                }
            }
        }
}

TEST(Hdec, WideLinesPaintedWholeOnEitherSideOfTheMarkBitmap) {
    // Lines are painted from a local bitmap of run ends: widths around
    // 4,096 and 8,192 pixels and the 64-pixel words, at destination offsets
    // that move the line across word and byte edges, with long runs and
    // short ones; hdec must paint exactly the line, as arl2bf paints its
    // runs, and keep every bit around it.
    std::mt19937 rng(11);
    for (int32_t width : {4095, 4096, 4097, 4152, 8183, 8184, 8185, 9000}) {
        for (int32_t dstoff : {0, 3, 7, 61}) {
            std::vector<uint16_t> runs;
            for (int32_t left = width; left > 0;) {
                const int32_t r = std::min<int32_t>(left, int32_t(rng() % (rng() % 2 ? 9 : 3000)));
                runs.push_back(uint16_t(r));
                left -= r;
            }
            const std::string bits = linebits(runs);
            const std::vector<uint8_t> src = bitbytes(bits);
            for (decoder dec : {hdec, hdeceol}) {
                std::vector<uint8_t> dst((dstoff + width) / 8 + 3, 0x5A), expect = dst;
                arl2bf(expect.data(), dstoff, runs.data(), int32_t(runs.size()));
                ASSERT_EQ(dec(src.data(), 0, int32_t(bits.size()), dst.data(), dstoff, &width),
                          int32_t(bits.size()))
                    << width << " at " << dstoff;
                EXPECT_EQ(dst, expect) << width << " at " << dstoff;
            }
        }
    }
}

TEST(Hdec, WidestLinePaintedAndWiderRefused) {
    // Runs are 16-bit, so 65,535 pixels is the widest line: it decodes at
    // any destination offset, its last mark at the end of the bitmap, while
    // one pixel more is refused with nothing written.
    const std::vector<uint16_t> runs = {3, 65531, 1};
    const std::string bits = linebits(runs);
    const std::vector<uint8_t> src = bitbytes(bits);
    for (int32_t width : {65535, 65536})
        for (int32_t dstoff : {0, 7})
            for (decoder dec : {hdec, hdeceol}) {
                std::vector<uint8_t> dst((dstoff + width) / 8 + 2, 0x5A), expect = dst;
                if (width == 65535) arl2bf(expect.data(), dstoff, runs.data(), 3);
                EXPECT_EQ(dec(src.data(), 0, int32_t(bits.size()), dst.data(), dstoff, &width),
                          width == 65535 ? int32_t(bits.size()) : -1)
                    << width << " at " << dstoff;
                EXPECT_EQ(dst, expect) << width << " at " << dstoff;
            }
}
