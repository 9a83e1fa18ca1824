// Count-byte runs: benc and bdec on tables of the code choices, the bit
// capacity that admits whole bytes only, the input boundaries and what is
// left behind on -1, then round trips and the reference coder.
#include "bytes/bytetest.h"
#include "support/pages.h"
#include "tarvex.h"

#include <gtest/gtest.h>

using namespace bytetest;

// A run of n bytes is coded as C0 + n and then the value, with n at most 63, the most that fits
// below 100 hex. A byte below C0 that stands alone is written as itself, but a lone C0 to FF needs
// a count of 1, since it would otherwise read as a count. A 64 run splits into 63 and 1, and that
// rest of 1 still gets its count: C1 41, not a bare 41.
TEST(CountByteEncode, Codes) {
    const enccase cases[] = {
        {"plain bytes", hx("41 42"), hx("41 42"), 16},
        {"count-valued single", hx("C5 42"), hx("C1 C5 42"), 24},
        {"pair of C0", hx("C0 C0"), hx("C2 C0"), 16},
        {"pair of plain", hx("41 41"), hx("C2 41"), 16},
        {"three FF", hx("FF FF FF"), hx("C3 FF"), 16},
        {"62 run", rep(62, 0x41), hx("FE 41"), 16},
        {"63 run", rep(63, 0x41), hx("FF 41"), 16},
        {"64 run", rep(64, 0x41), hx("FF 41 C1 41"), 32},
        {"65 run", rep(65, 0x41), hx("FF 41 C2 41"), 32},
        {"126 run", rep(126, 0x41), hx("FF 41 FF 41"), 32},
        {"127 run", rep(127, 0x41), hx("FF 41 FF 41 C1 41"), 48},
        {"189 run", rep(189, 0x41), hx("FF 41 FF 41 FF 41"), 48},
        {"190 run", rep(190, 0x41), hx("FF 41 FF 41 FF 41 C1 41"), 64},
        {"one plain byte", hx("41"), hx("41"), 8},
        {"one count-valued byte", hx("C7"), hx("C1 C7"), 16},
        {"mixed", hx("01 BF C0 02 02 FF 03"), hx("01 BF C1 C0 C2 02 C1 FF 03"), 72},
    };
    for (const auto &c : cases)
        checkenc(benc, c);
}

TEST(CountByteEncode, LengthsOffsetsCapacity) {
    // The fields after the result are capacity, destination offset, source offset and width, in
    // bits. The result includes the whole bytes skipped by the destination offset: 13 gives 8 + 16
    // = 24. A run goes out complete or not at all, even when it splits: the 64 run needs 32 bits
    // and writes nothing in 31.
    const enccase cases[] = {
        {"width 0", {}, {}, 0, unset, 0, 0, 0},
        {"width 0, offset 12", {}, {}, 8, unset, 12, 0, 0},
        {"destination offset 13", hx("41 42"), hx("41 42"), 24, unset, 13},
        {"source offset 9, width 9", hx("41 42"), hx("41 42"), 16, unset, 0, 9, 9},
        {"exact 16 bits", hx("41 42"), hx("41 42"), 16, 16},
        {"15 bits hold one byte", hx("41 42"), hx("41"), -1, 15},
        {"escape pair, then no room", hx("C5 42"), hx("C1 C5"), -1, 16},
        {"escape pair fits", hx("C5 42"), hx("C1 C5 42"), 24, 24},
        {"escape pair needs 16", hx("41 C5"), hx("41"), -1, 23},
        {"63 run in 16 bits", rep(63, 0x41), hx("FF 41"), 16, 16},
        {"64 run is one piece", rep(64, 0x41), {}, -1, 31},
        {"run after bytes", hx("01 02 41 41 41"), hx("01 02"), -1, 31},
        {"capacity 7", hx("41"), {}, -1, 7},
        {"negative capacity", hx("41"), {}, -1, -1},
        {"plain stretch cut by room", hx("01 02 03 04 05 06 07 08 09 0A 0B"),
         hx("01 02 03 04 05 06 07 08 09"), -1, 79},
    };
    for (const auto &c : cases)
        checkenc(benc, c);
}

TEST(CountByteDecode, Codes) {
    // The result is the input used, in bits, zero counts included: C0 99 yields no output but
    // takes 16 of the 32. A run that would pass the line's end fails before its first copy, while
    // bytes decoded earlier stay. A width of -7 rounds up to 0 bytes and succeeds; -9 gives -1.
    const deccase cases[] = {
        {"plain", hx("41 42"), 16, 16, hx("41 42")},
        {"zero count", hx("C0 99 41 42"), 16, 32, hx("41 42")},
        {"count-valued byte", hx("C1 C5 42"), 16, 24, hx("C5 42")},
        {"stops after the line", hx("C2 41 42 43"), 16, 16, hx("41 41")},
        {"three copies", hx("C3 41"), 24, 16, hx("41 41 41")},
        {"copies past line", hx("C3 41"), 16, -1, {}},
        {"value byte missing", hx("41 C2"), 24, -1, hx("41")},
        {"third byte not available", hx("41 42 43"), 24, -1, hx("41 42"), 16},
        {"partial byte not available", hx("41 42 43"), 24, -1, hx("41 42"), 23},
        {"all available", hx("41 42 43"), 24, 24, hx("41 42 43")},
        {"63 copies and one", hx("FF 41 C1 42"), 512, 32, cat({rep(63, 0x41), hx("42")})},
        {"width 0", {}, 0, 0, {}},
        {"width -7", {}, -7, 0, {}},
        {"width -9", hx("41"), -9, -1, {}},
        {"width 16 of pair", hx("C2 41 42"), 16, 16, hx("41 41")},
        {"no input", {}, 8, -1, {}},
        {"plain stretch longer than line", hx("01 02 03 04 05 06 07 08 09 0A"), 64, 64,
         hx("01 02 03 04 05 06 07 08")},
        {"plain stretch longer than input", hx("01 02 03 04 05 06 07 08 09 0A"), 96, -1,
         hx("01 02 03 04 05 06 07 08 09 0A")},
        {"only zero counts", hx("C0 11 C0 22"), 8, -1, {}},
    };
    for (const auto &c : cases)
        checkdec(bdec, c);
}

TEST(CountByte, MatchesReferenceAndRoundTrips) {
    std::mt19937 rng(6);
    for (int t = 0; t < 3000; t++) {
        // Lines of up to 40 bytes come first; the last 1000 go up to 700, which leaves room for
        // runs beyond the limit of 63.
        const size_t n = 1 + rng() % (t < 2000 ? 40 : 700);
        const bytes line = randomrunline(rng, n, t % 3 == 0);
        const bytes want = refbenc(line);
        // The capacity is exactly the reference's size, so a coder that needs one byte more fails.
        checkenc(benc, {"random", line, want, int32_t(8 * want.size()), int32_t(8 * want.size()), 0,
                        int32_t(8 * (rng() % 9))});
        checkdec(bdec, {"random", want, int32_t(8 * n), int32_t(8 * want.size()), line});
        // The check functions return nothing, so a mismatch is read from the test's state;
        // stopping here names the first bad line.
        if (testing::Test::HasFailure()) FAIL() << "line " << show(line);
    }
}

TEST(CountByte, PageLinesRoundTrip) {
    for (const auto &pg : {testpages::letter(), testpages::halftone()}) {
        for (int32_t y = 0; y < pg.height; y++) {
            const bytes line(pg.row(y), pg.row(y) + pg.stride);
            const bytes want = refbenc(line);
            // The width is the page's own and may end inside a byte, yet the whole last byte is
            // coded and must come back.
            checkenc(benc, {"page line", line, want, int32_t(8 * want.size()),
                            int32_t(8 * want.size()), 0, 0, pg.width});
            checkdec(bdec, {"page line", want, pg.width, int32_t(8 * want.size()), line});
            if (testing::Test::HasFailure())
                FAIL() << "row " << y << " of a " << pg.width << "-wide page";
        }
    }
}
