// Zero-escape runs: menc on tables of the code choices, the capacity
// boundaries and what is left behind on -1, then the reference coder on
// random lines and real pages.
#include "bytes/bytetest.h"
#include "support/pages.h"
#include "tarvex.h"

#include <gtest/gtest.h>

using namespace bytetest;

// A byte n from 01 to FF starts a stretch of n literal bytes, and 00 n v is a run of n bytes v. A
// run is coded as such from 5 bytes on; shorter ones join the stretch around them. The rest of a
// run cut at 255 stays a run whatever its length, so 256 bytes give 00 FF 41 00 01 41. A stretch
// is cut at 255 bytes even inside a short run: 253 bytes and four F0 become 253 + 2, then 2 more.
TEST(ZeroEscapeEncode, Codes) {
    const bytes lit256 = distinct(256);
    const enccase cases[] = {
        {"run of 5", rep(5, 0x41), hx("00 05 41"), 24},
        {"run of 4 is literal", rep(4, 0x41), hx("04 41 41 41 41"), 40},
        {"run inside literal", hx("42 41 41 41 41 41 43"), hx("01 42 00 05 41 01 43"), 56},
        {"two bytes", hx("41 42"), hx("02 41 42"), 24},
        {"short runs", hx("41 41 42 42 42 43 43 43 43"), hx("09 41 41 42 42 42 43 43 43 43"), 80},
        {"short run between runs", cat({rep(5, 0x41), rep(4, 0x42), rep(6, 0x43)}),
         hx("00 05 41 04 42 42 42 42 00 06 43"), 88},
        {"run of zeros", rep(7, 0x00), hx("00 07 00"), 24},
        {"254 run", rep(254, 0x41), hx("00 FE 41"), 24},
        {"255 run", rep(255, 0x41), hx("00 FF 41"), 24},
        {"256 run", rep(256, 0x41), hx("00 FF 41 00 01 41"), 48},
        {"259 run", rep(259, 0x41), hx("00 FF 41 00 04 41"), 48},
        {"260 run", rep(260, 0x41), hx("00 FF 41 00 05 41"), 48},
        {"510 run", rep(510, 0x41), hx("00 FF 41 00 FF 41"), 48},
        {"511 run", rep(511, 0x41), hx("00 FF 41 00 FF 41 00 01 41"), 72},
        {"255 literal", distinct(255), cat({hx("FF"), distinct(255)}), 2048},
        {"256 literal", lit256,
         cat({hx("FF"), part(lit256, 0, 255), hx("01"), part(lit256, 255, 256)}), 2064},
        {"short run split by full stretch", cat({distinct(253), rep(4, 0xF0)}),
         cat({hx("FF"), distinct(253), hx("F0 F0 02 F0 F0")}), 2072},
        {"one byte", hx("41"), hx("01 41"), 16},
    };
    for (const auto &c : cases)
        checkenc(menc, c);
}

// Room is rounded up to whole bytes: 25 bits hold the 4 bytes of 03 41 42 43, 24 bits do not. When
// a later code does not fit the result is -1, but the earlier ones stay. The result includes the
// destination offset rounded down to a byte, so 4 bytes at offset 13 give 8 + 32 = 40.
TEST(ZeroEscapeEncode, LengthsOffsetsCapacity) {
    // A 3-byte run code and a 3-byte stretch: 41 bits round up to the 6 bytes needed, while 40
    // bits are 5 and leave the run alone.
    const bytes runline = hx("41 41 41 41 41 42 43");
    // Splits into 255 + 45 bytes, hence the second count 2D and 256 + 46 = 302 bytes, or 2416
    // bits.
    const bytes lit300 = distinct(300);
    const enccase cases[] = {
        {"width 0", {}, {}, 0, unset, 0, 0, 0},
        {"width 0, offset 12", {}, {}, 8, unset, 12, 0, 0},
        {"source offset 8", hx("42 43 44 45"), hx("03 42 43 44"), 32, unset, 0, 8, 24},
        {"destination offset 13", hx("41 42 43"), hx("03 41 42 43"), 40, unset, 13},
        {"room 25 bits", hx("41 42 43"), hx("03 41 42 43"), 32, 25},
        {"room 24 bits", hx("41 42 43"), {}, -1, 24},
        {"room 41 bits", runline, hx("00 05 41 02 42 43"), 48, 41},
        {"room 40 bits", runline, hx("00 05 41"), -1, 40},
        {"room 24 bits after run", runline, hx("00 05 41"), -1, 24},
        {"300 literal exact", lit300,
         cat({hx("FF"), part(lit300, 0, 255), hx("2D"), part(lit300, 255, 300)}), 2416, 2416},
        {"300 literal, first stretch only", lit300, cat({hx("FF"), part(lit300, 0, 255)}), -1,
         8 * 256},
        {"300 literal, nothing fits", lit300, {}, -1, 8 * 255},
        {"second run code does not fit", rep(300, 0x41), hx("00 FF 41"), -1, 40},
        {"negative capacity", hx("41"), {}, -1, -1000},
    };
    for (const auto &c : cases)
        checkenc(menc, c);
}

TEST(ZeroEscape, MatchesReferenceAndRoundTrips) {
    std::mt19937 rng(8);
    for (int t = 0; t < 3000; t++) {
        // The longer lines, up to 1200 bytes, can hold several full stretches or runs of 255
        // bytes.
        const size_t n = 1 + rng() % (t < 2000 ? 40 : 1200);
        const bytes line = randomrunline(rng, n, t % 3 == 0);
        const bytes want = refmenc(line);
        // Room for the reference's code and no more, so menc must match it without needing slack
        // at the end.
        checkenc(menc, {"random", line, want, int32_t(8 * want.size()), int32_t(8 * want.size()), 0,
                        int32_t(8 * (rng() % 9))});
        // Exactly the coded bits are available, so mdec cannot look past the last code without
        // failing.
        checkdec(mdec, {"random", want, int32_t(8 * n), int32_t(8 * want.size()), line});
        if (testing::Test::HasFailure()) FAIL() << "line " << show(line);
    }
    for (const auto &pg : {testpages::letter(), testpages::halftone()}) {
        for (int32_t y = 0; y < pg.height; y++) {
            const bytes line(pg.row(y), pg.row(y) + pg.stride);
            const bytes want = refmenc(line);
            // The width here is the page's own pixel count, which need not be a multiple of 8.
            checkenc(menc, {"page line", line, want, int32_t(8 * want.size()),
                            int32_t(8 * want.size()), 0, 0, pg.width});
            checkdec(mdec, {"page line", want, pg.width, int32_t(8 * want.size()), line});
            if (testing::Test::HasFailure()) FAIL() << "row " << y;
        }
    }
}

// The byte after a run count is data even when it is 00, so 00 02 00 01 07 is two zeros and then a
// stretch of one byte. A count of 0 still takes its value byte, and 00 00 11 yields nothing for 3
// bytes. Decoding stops once the line is full and leaves later codes unread, but a code larger
// than the rest of the line gives -1. Width 0 succeeds with no input; a negative width fails even
// with good code.
TEST(ZeroEscapeDecode, Codes) {
    const deccase cases[] = {
        {"literal stretch", hx("02 41 42"), 16, 24, hx("41 42")},
        {"run", hx("00 05 FF"), 40, 24, rep(5, 0xFF)},
        {"255 run", hx("00 FF 11"), 255 * 8, 24, rep(255, 0x11)},
        {"zero-count run", hx("00 00 11 01 42"), 8, 40, hx("42")},
        {"run then stretch", hx("00 02 00 01 07"), 24, 40, hx("00 00 07")},
        {"stops after the line", hx("01 41 01 42"), 8, 16, hx("41")},
        {"run past the line", hx("00 03 11"), 16, -1, {}},
        {"stretch past the line", hx("03 41 42 43"), 16, -1, {}},
        {"stretch cut short", hx("03 41 42"), 24, -1, {}},
        {"run value missing", hx("00 02"), 16, -1, {}},
        {"run count missing", hx("00"), 16, -1, {}},
        {"partial byte not available", hx("01 41"), 8, -1, {}, 15},
        {"no input", {}, 8, -1, {}},
        {"width 0", {}, 0, 0, {}},
        {"width -9", hx("01 41"), -9, -1, {}},
    };
    for (const auto &c : cases)
        checkdec(mdec, c);
}
