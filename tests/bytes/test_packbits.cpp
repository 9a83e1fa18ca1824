// PackBits: penc and pdec on tables of the cases that decide the records,
// the capacity and input boundaries and what is left behind on -1, then
// round trips and the reference coder on random lines and real pages.
#include "bytes/bytetest.h"
#include "support/pages.h"
#include "tarvex.h"

#include <gtest/gtest.h>

using namespace bytetest;

// A header h up to 7F announces h + 1 literal bytes; from 81 on it means 257 - h copies, so FE is
// three and 81 is 128. A run of three or more gets its own record. A pair becomes a repeat at the
// line's start or after a run, but stays inside a literal that is already open, because leaving it
// would cost an extra header.
TEST(PackBitsEncode, RecordChoice) {
    // The distinct bytes contain no equal neighbours and no 80, so no repeat arises in them by
    // chance, and the pair of 80 appended in one case can't merge with the byte before it. There
    // the first 80 fills the literal to 128 and the second has to open a new record, 00 80.
    const bytes A{0x41}, B{0x42}, C{0x43}, D{0x44}, lit129 = distinct(129);
    const enccase cases[] = {
        {"ABC", cat({A, B, C}), hx("02 41 42 43"), 32},
        {"AA", cat({A, A}), hx("FF 41"), 16},
        {"AAA", cat({A, A, A}), hx("FE 41"), 16},
        {"pair inside literal", cat({B, A, A, C}), hx("03 42 41 41 43"), 40},
        {"pair ends literal", cat({B, A, A}), hx("02 42 41 41"), 32},
        {"two pairs inside literal", cat({A, B, B, C, C, D}), hx("05 41 42 42 43 43 44"), 56},
        {"pairs at line start", cat({A, A, B, B}), hx("FF 41 FF 42"), 32},
        {"pair after run", cat({A, A, A, B, B}), hx("FE 41 FF 42"), 32},
        {"single after pair", cat({A, A, B}), hx("FF 41 00 42"), 32},
        {"run ends literal", cat({B, C, C, C}), hx("00 42 FE 43"), 32},
        {"pairs after run", cat({A, A, A, B, B, C, C}), hx("FE 41 FF 42 FF 43"), 48},
        {"pair after single", cat({A, A, A, B, C, C}), hx("FE 41 02 42 43 43"), 48},
        {"run between", cat({B, A, A, A, C, C}), hx("00 42 FE 41 FF 43"), 48},
        {"long run rest 1 then pair", cat({rep(129, 0x41), B, B}), hx("81 41 00 41 FF 42"), 48},
        {"127 run", rep(127, 0x41), hx("82 41"), 16},
        {"128 run", rep(128, 0x41), hx("81 41"), 16},
        {"129 run", rep(129, 0x41), hx("81 41 00 41"), 32},
        {"130 run", rep(130, 0x41), hx("81 41 FF 41"), 32},
        {"256 run", rep(256, 0x41), hx("81 41 81 41"), 32},
        {"257 run", rep(257, 0x41), hx("81 41 81 41 00 41"), 48},
        {"128 literal", distinct(128), cat({hx("7F"), distinct(128)}), 1032},
        {"129 literal", lit129,
         cat({hx("7F"), part(lit129, 0, 128), hx("00"), part(lit129, 128, 129)}), 1048},
        {"pair split by full literal", cat({distinct(127), rep(2, 0x80)}),
         cat({hx("7F"), distinct(127), hx("80 00 80")}), 8 * 131},
        {"one byte", A, hx("00 41"), 16},
    };
    for (const auto &c : cases)
        checkenc(penc, c);
}

TEST(PackBitsEncode, LengthsOffsetsCapacity) {
    const bytes abc = hx("41 42 43");
    // Offset 13 adds its one whole skipped byte to the result, 8 + 32 = 40. A started byte of
    // capacity counts as room, so 25 bits take the four bytes of ABC and 24 don't. Records are
    // written whole or not at all, but one at a time: the 200 run needs 128 + 72 copies, and in 24
    // bits the first repeat stays and the second is missing.
    const enccase cases[] = {
        {"width 0", {}, {}, 0, unset, 0, 0, 0},
        {"width 0, offset 12", {}, {}, 8, unset, 12, 0, 0},
        {"negative width", abc, {}, 0, unset, 0, 0, -5},
        {"width 17", abc, hx("02 41 42 43"), 32, unset, 0, 0, 17},
        {"width 20", abc, hx("02 41 42 43"), 32, unset, 0, 0, 20},
        {"width 16", abc, hx("01 41 42"), 24, unset, 0, 0, 16},
        {"source offset 13", hx("42 43 44"), hx("02 42 43 44"), 32, unset, 0, 13, 24},
        {"destination offset 13", abc, hx("02 41 42 43"), 40, unset, 13},
        {"destination offset 16", abc, hx("02 41 42 43"), 48, unset, 16},
        {"room 25 bits", abc, hx("02 41 42 43"), 32, 25},
        {"room 32 bits", abc, hx("02 41 42 43"), 32, 32},
        {"too small 24 bits", abc, {}, -1, 24},
        {"capacity 0", abc, {}, -1, 0},
        {"negative capacity", abc, {}, -1, -8},
        {"literal after run too small", hx("41 41 41 42 43"), hx("FE 41"), -1, 16},
        {"second repeat too small", rep(200, 0x41), hx("81 41"), -1, 24},
        {"full literal then too small", distinct(129), cat({hx("7F"), part(distinct(129), 0, 128)}),
         -1, 8 * 130},
    };
    for (const auto &c : cases)
        checkenc(penc, c);
}

TEST(PackBitsDecode, Records) {
    // The header 80 is passed over but counts as used input, so 80 00 41 gives 24. Decoding stops
    // once the line is full and leaves later records unread. A record that is too long for the
    // line or cut off by the input writes none of its bytes: FC means five copies and fails on a
    // three-byte line, while records before it stay.
    const deccase cases[] = {
        {"no-op skipped", hx("80 00 41"), 8, 24, hx("41")},
        {"no-ops then repeat", hx("80 80 FE 11"), 24, 32, hx("11 11 11")},
        {"stops after the line", hx("00 77 FF 12"), 8, 16, hx("77")},
        {"width 9 needs 2 bytes", hx("FF 11"), 9, 16, hx("11 11")},
        {"width 0", {}, 0, 0, {}},
        {"width -7", {}, -7, 0, {}},
        {"width -8", hx("00 41"), -8, -1, {}},
        {"width INT32_MIN", hx("00 41"), INT32_MIN, -1, {}},
        {"copies past line", hx("FC 11"), 24, -1, {}},
        {"literal past line", hx("02 01 02 03"), 16, -1, {}},
        {"one-byte literal", hx("00 11 00 22"), 16, 32, hx("11 22")},
        {"literal byte missing", hx("01 11"), 16, -1, {}},
        {"partial byte not available", hx("01 11 22"), 16, -1, {}, 23},
        {"exactly available", hx("01 11 22"), 16, 24, hx("11 22")},
        {"input ends at header", hx("00 11"), 9, -1, hx("11")},
        {"repeat value missing", hx("00 77 FE"), 24, -1, hx("77")},
        {"earlier record stays", hx("00 77"), 24, -1, hx("77")},
        {"no input", {}, 8, -1, {}},
        {"negative available", hx("00 41"), 8, -1, {}, -16},
        {"width 17 literal", hx("02 01 02 03"), 17, 32, hx("01 02 03")},
        {"128 copies", hx("81 5A"), 1024, 16, rep(128, 0x5A)},
        {"128 literal", cat({hx("7F"), distinct(128)}), 1024, 1032, distinct(128)},
    };
    for (const auto &c : cases)
        checkdec(pdec, c);
}

TEST(PackBits, MatchesReferenceAndRoundTrips) {
    std::mt19937 rng(5);
    for (int t = 0; t < 3000; t++) {
        // Short lines cover the choice between literal and repeat; up to 700 bytes also reach the
        // limit of 128 per record.
        const size_t n = 1 + rng() % (t < 2000 ? 40 : 700);
        const bytes line = randomrunline(rng, n, t % 3 == 0);
        const bytes want = refpenc(line);
        // The room equals the reference's size, and the line starts 0 to 8 bytes into its source,
        // given in bits.
        const enccase c{"random",
                        line,
                        want,
                        int32_t(8 * want.size()),
                        int32_t(8 * want.size()),
                        0,
                        int32_t(8 * (rng() % 9))};
        checkenc(penc, c);
        // The coded line is now the input, and its full size must be used up to give the n bytes
        // back.
        const deccase d{"random", want, int32_t(8 * n), int32_t(8 * want.size()), line};
        checkdec(pdec, d);
        // Ends at the first mismatch and prints the line, since the table entry itself is just
        // called random.
        if (testing::Test::HasFailure()) FAIL() << "line " << show(line);
    }
}

TEST(PackBits, PageLinesRoundTrip) {
    for (const auto &pg : {testpages::letter(), testpages::halftone()}) {
        for (int32_t y = 0; y < pg.height; y++) {
            const bytes line(pg.row(y), pg.row(y) + pg.stride);
            // The reference works on whole bytes and knows no width, so it also covers the spare
            // bits of a row's last byte; penc gets the width and has to round up to the same
            // bytes.
            const bytes want = refpenc(line);
            checkenc(penc, {"page line", line, want, int32_t(8 * want.size()),
                            int32_t(8 * want.size()), 0, 0, pg.width});
            // The same width goes to the decoder, which must restore all stride bytes, the spare
            // bits included.
            checkdec(pdec, {"page line", want, pg.width, int32_t(8 * want.size()), line});
            if (testing::Test::HasFailure())
                FAIL() << "row " << y << " of a " << pg.width << "-wide page";
        }
    }
}
