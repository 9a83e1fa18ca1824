// Solid runs and bit strings: genc on tables of the code choices, the
// capacity boundaries and what is left behind on -1, then the reference
// coder on random lines and real pages.
#include "bytes/bytetest.h"
#include "support/pages.h"
#include "tarvex.h"

#include <gtest/gtest.h>

using namespace bytetest;

namespace {

// gdec with the pattern length P and no replication count, in the decoders'
// common form.
template <int32_t P>
int32_t gdecpattern(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                    int32_t dstoff, const int32_t *width) {
    // P is a template argument so that gdecpattern<1> and gdecpattern<2> are plain functions with
    // the same six parameters as mdec, and checkdec can call them all alike.
    return gdec(src, srcoff, avail, dst, dstoff, width, P, nullptr);
}

} // namespace

// The rows pin genc's code: 01 to 7F is a run of that many 00 bytes, 81 to FF a run of FF bytes
// counted by the low seven bits, and 80 n a string of n bytes as they are. Two equal 00 or FF
// bytes are enough to end a string, even where that costs more: 12 00 00 34 takes 7 bytes split
// and would take 6 as one string. Other repeated bytes, such as 55 55 55, stay in the string.
TEST(SolidRunEncode, Codes) {
    // One byte more than one full string and than two: 128 is 127 + 1 and 255 is 127 + 127 + 1, so
    // both end in a string of a single byte.
    const bytes lit128 = distinct(128), lit255 = distinct(255);
    // The last number is genc's result in bits. What is left of a run after 127 bytes stays a run
    // even at one byte: 128 white bytes give 7F 01, though a lone 00 is coded as the string 80 01
    // 00.
    const enccase cases[] = {
        {"white run", rep(5, 0x00), hx("05"), 8},
        {"black run", rep(5, 0xFF), hx("85"), 8},
        {"single grey", hx("55"), hx("80 01 55"), 24},
        {"single white", hx("00"), hx("80 01 00"), 24},
        {"single black", hx("FF"), hx("80 01 FF"), 24},
        {"white pair", hx("00 00"), hx("02"), 8},
        {"black pair", hx("FF FF"), hx("82"), 8},
        {"grey pair is literal", hx("55 55"), hx("80 02 55 55"), 32},
        {"80 pair is literal", hx("80 80"), hx("80 02 80 80"), 32},
        {"grey triple is literal", hx("55 55 55"), hx("80 03 55 55 55"), 40},
        {"lone white inside", hx("12 00 34"), hx("80 03 12 00 34"), 40},
        {"white pair splits", hx("12 00 00 34"), hx("80 01 12 02 80 01 34"), 56},
        {"black run splits", hx("12 FF FF FF 34"), hx("80 01 12 83 80 01 34"), 56},
        {"white then black singles", hx("00 FF"), hx("80 02 00 FF"), 32},
        {"white pair, lone black", hx("00 00 FF"), hx("02 80 01 FF"), 32},
        {"lone white, black pair", hx("00 FF FF"), hx("80 01 00 82"), 32},
        {"mixed", hx("00 00 11 22 FF FF FF 33"), hx("02 80 02 11 22 83 80 01 33"), 72},
        {"127 white", rep(127, 0x00), hx("7F"), 8},
        {"128 white", rep(128, 0x00), hx("7F 01"), 16},
        {"253 white", rep(253, 0x00), hx("7F 7E"), 16},
        {"254 white", rep(254, 0x00), hx("7F 7F"), 16},
        {"255 white", rep(255, 0x00), hx("7F 7F 01"), 24},
        {"128 black", rep(128, 0xFF), hx("FF 81"), 16},
        {"254 black", rep(254, 0xFF), hx("FF FF"), 16},
        {"255 black", rep(255, 0xFF), hx("FF FF 81"), 24},
        {"126 literal", distinct(126), cat({hx("80 7E"), distinct(126)}), 8 * 128},
        {"127 literal", distinct(127), cat({hx("80 7F"), distinct(127)}), 8 * 129},
        {"128 literal", lit128,
         cat({hx("80 7F"), part(lit128, 0, 127), hx("80 01"), part(lit128, 127, 128)}), 8 * 132},
        {"255 literal", lit255,
         cat({hx("80 7F"), part(lit255, 0, 127), hx("80 7F"), part(lit255, 127, 254), hx("80 01"),
              part(lit255, 254, 255)}),
         8 * 261},
        {"full string then run", cat({distinct(127), rep(3, 0x00)}),
         cat({hx("80 7F"), distinct(127), hx("03")}), 8 * 130},
    };
    for (const auto &c : cases)
        checkenc(genc, c);
}

// A code is written whole or not at all, and on -1 the codes that did fit stay in the destination.
// The capacity is rounded up to bytes and counted from the first byte written, while the result
// counts from the start of the destination: at offset 16, seven bytes fit in 56 bits and give 72.
// Offset 12 is rounded down to 8, so eight bytes give 8 + 64 = 72. A width is rounded up, so width
// 9 codes two bytes.
TEST(SolidRunEncode, LengthsOffsetsCapacity) {
    // Codes to a 4-byte string and a 1-byte run, 40 bits in all: with 32 bits of room the string
    // alone goes out, with 24 nothing does.
    const bytes line = hx("11 22 00 00 00");
    const enccase cases[] = {
        {"exact 40 bits", line, hx("80 02 11 22 03"), 40, 40},
        {"run code does not fit", line, hx("80 02 11 22"), -1, 32},
        {"string does not fit", line, {}, -1, 24},
        {"second string does not fit", distinct(128),
         cat({hx("80 7F"), part(distinct(128), 0, 127)}), -1, 1048},
        {"both strings fit", distinct(128),
         cat({hx("80 7F"), part(distinct(128), 0, 127), hx("80 01"),
              part(distinct(128), 127, 128)}),
         1056, 1056},
        {"long run cut by room", rep(200, 0xFF), hx("FF"), -1, 8},
        {"36 bits allow 5 bytes", hx("01 02 03"), hx("80 03 01 02 03"), 40, 36},
        {"capacity 0", hx("00 00"), {}, -1, 0},
        {"negative capacity", hx("00 00"), {}, -1, -100},
        {"room counts from first byte", hx("01 02 03 04 05"), hx("80 05 01 02 03 04 05"), 72, 56,
         16},
        {"room from first byte too small", hx("01 02 03 04 05"), {}, -1, 48, 16},
        {"destination offset 12", hx("11 00 00 00 22 33"), hx("80 01 11 03 80 02 22 33"), 72, unset,
         12},
        {"destination offset 7", hx("00 00"), hx("02"), 8, unset, 7},
        {"source offset 9, width 16", hx("00 00"), hx("02"), 8, unset, 0, 9, 16},
        {"width 9", hx("00 00 00"), hx("02"), 8, unset, 0, 0, 9},
        {"width 1", hx("00 00"), hx("80 01 00"), 24, unset, 0, 0, 1},
        {"width 0", {}, {}, 0, unset, 0, 0, 0},
        {"width 0, offset 12", {}, {}, 8, unset, 12, 0, 0},
    };
    for (const auto &c : cases)
        checkenc(genc, c);
}

TEST(SolidRun, MatchesReferenceAndRoundTrips) {
    std::mt19937 rng(7);
    for (int t = 0; t < 3000; t++) {
        // Lengths up to 40 bytes try many short mixes; the last 1000 lines, up to 700 bytes, leave
        // room for runs and strings beyond the 127-byte limit.
        const size_t n = 1 + rng() % (t < 2000 ? 40 : 700);
        const bytes line = randomrunline(rng, n, t % 3 == 0);
        const bytes want = refgenc(line);
        // The capacity is exactly the size of the expected code, so an encoder that asks for one
        // spare byte fails here. The source offset varies from 0 to 64 bits in whole bytes.
        checkenc(genc, {"random", line, want, int32_t(8 * want.size()), int32_t(8 * want.size()), 0,
                        int32_t(8 * (rng() % 9))});
        // The decoder gets the reference's code, not genc's output, so matching mistakes in genc
        // and gdec cannot cancel out.
        checkdec(gdecpattern<1>, {"random", want, int32_t(8 * n), int32_t(8 * want.size()), line});
        // Stops at the first bad line and prints it, since one fault would otherwise fail on
        // thousands of lines.
        if (testing::Test::HasFailure()) FAIL() << "line " << show(line);
    }
    for (const auto &pg : {testpages::letter(), testpages::halftone()}) {
        for (int32_t y = 0; y < pg.height; y++) {
            // The reference codes the full stride while genc is given the width in pixels, so the
            // two agree only if a row has no padding beyond the byte of its last pixel.
            const bytes line(pg.row(y), pg.row(y) + pg.stride);
            const bytes want = refgenc(line);
            checkenc(genc, {"page line", line, want, int32_t(8 * want.size()),
                            int32_t(8 * want.size()), 0, 0, pg.width});
            checkdec(gdecpattern<2>, {"page line", want, pg.width, int32_t(8 * want.size()), line});
            if (testing::Test::HasFailure()) FAIL() << "row " << y;
        }
    }
}

// A good decode returns the bits consumed, not the pixels made: 01 80 01 77 81 fills 24 pixels
// from 40 bits. A code that would cross the end of the line is refused, not clipped. Available
// bits are rounded down, unlike genc's capacity: 23 bits are two bytes, so the string in 80 01 41
// lacks its data. 00 00 5A is an empty pattern run, but 00 00 FF n is a replication record, which
// yields no pixels.
TEST(SolidRunDecode, Codes) {
    const deccase cases[] = {
        {"white run", hx("03"), 24, 8, hx("00 00 00")},
        {"black run", hx("82"), 16, 8, hx("FF FF")},
        {"127 black", hx("FF"), 127 * 8, 8, rep(127, 0xFF)},
        {"bit string", hx("80 02 12 34"), 16, 32, hx("12 34")},
        {"empty bit string", hx("80 00 81"), 8, 24, hx("FF")},
        {"pattern run", hx("00 03 5A"), 24, 24, hx("5A 5A 5A")},
        {"zero pattern run", hx("00 00 5A 01"), 8, 32, hx("00")},
        {"mixed", hx("01 80 01 77 81"), 24, 40, hx("00 77 FF")},
        {"stops after the line", hx("01 81"), 8, 8, hx("00")},
        {"run past the line", hx("03"), 16, -1, {}},
        {"string past the line", hx("80 03 01 02 03"), 16, -1, {}},
        {"pattern past the line", hx("00 03 5A"), 16, -1, {}},
        {"string cut short", hx("80 03 01 02"), 24, -1, {}},
        {"string count missing", hx("80"), 8, -1, {}},
        {"pattern missing", hx("00 02"), 16, -1, {}},
        {"partial byte not available", hx("80 01 41"), 8, -1, {}, 23},
        {"no input", {}, 8, -1, {}},
        {"width 0", {}, 0, 0, {}},
        {"width -9", {}, -9, -1, {}},
        {"record alone is no line", hx("00 00 FF 04"), 8, -1, {}},
    };
    for (const auto &c : cases)
        checkdec(gdecpattern<1>, c);
    // The count is in patterns, not bytes: 00 02 AA 55 makes 4 bytes, which fills 32 pixels but
    // overruns a line of 24.
    const deccase pattern2[] = {
        {"two-byte pattern", hx("00 02 AA 55"), 32, 32, hx("AA 55 AA 55")},
        {"odd end of pattern", hx("00 02 AA 55"), 24, -1, {}},
        {"pattern cut short", hx("00 02 AA"), 32, -1, {}},
    };
    for (const auto &c : pattern2)
        checkdec(gdecpattern<2>, c);
}

// The record 00 00 FF 05 comes first, then 82 and 80 01 3C make the three bytes of the line, so
// all 8 bytes, 64 bits, are consumed.
TEST(SolidRunDecode, ReplicationRecordAndPatternLength) {
    const bytes in = hx("00 00 FF 05 82 80 01 3C");
    const int32_t width = 24;
    uint8_t out[3] = {};
    int32_t repeat = 0;
    EXPECT_EQ(gdec(in.data(), 0, int32_t(8 * in.size()), out, 0, &width, 1, &repeat), 64);
    EXPECT_EQ(repeat, 5);
    EXPECT_TRUE(bytes(out, out + 3) == hx("FF FF 3C"));
    // Starts after the record and passes no destination: the code is still measured, and the count
    // goes back to 1 instead of keeping the 5 of the call before.
    EXPECT_EQ(gdec(in.data() + 4, 0, 32, nullptr, 0, &width, 1, &repeat), 32);
    EXPECT_EQ(repeat, 1);
    // Without a place for the count the record is still skipped and still counted in the result.
    EXPECT_EQ(gdec(in.data(), 0, 64, nullptr, 0, &width, 1, nullptr), 64);
    // The input holds a count of 5, so a count still at 1 shows that a bad pattern length is
    // refused without storing it.
    for (const int32_t patlen : {0, -1, INT32_MIN}) {
        EXPECT_EQ(gdec(in.data(), 0, 64, out, 0, &width, patlen, &repeat), -1);
        EXPECT_EQ(repeat, 1);
    }
    // A pattern as long as the whole input is refused, not read past.
    const bytes big = hx("00 01 AA");
    // One pattern would fill far more than these 8 pixels, and adding INT32_MAX to the 2 bytes
    // already read would overflow 32 bits.
    const int32_t w8 = 8;
    EXPECT_EQ(gdec(big.data(), 0, 24, out, 0, &w8, INT32_MAX, nullptr), -1);
}
