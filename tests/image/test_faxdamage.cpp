// Damaged input: a table of damaged streams (a flipped bit in a 1D row and
// in a 2D row, a truncated strip, a missing EOL, garbage before the first
// EOL, end codes off and on byte boundaries, eleven 0 bits inside a row,
// an empty run from a vertical code, both forms of aligned rows with EOLs),
// each decoded with every on_damage rule and damaged_rows_before_error of
// 0, 1 and no limit, with the rows, row flags, result and pixels expected;
// a table of streams with every result written out (damage that once
// decoded as clean rows, missing rows, rows left as they were); and the
// COPY rule row by row over consecutive damaged rows.
#include "image/faxtest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace faxtest;
using namespace testpages;

namespace {

constexpr int32_t width = 48;

struct damagecase {
    const char *name;
    int32_t k;
    uint32_t flags;
    int32_t height;
    // Makes the damaged stream from the clean one.
    std::function<bitstream(const framed &)> damage;
    std::vector<int32_t> damaged; // rows repaired
    bool ends;                    // decoding ends at the first damaged row
    int32_t end;                  // how a decode that reaches the end ends
    int64_t srcoff = 0;
};

bitstream flip(const framed &f, int32_t row, int64_t bit) {
    bitstream s = f.s;
    s.flip(f.body[size_t(row)] + bit);
    return s;
}

// The stream with bits [from, to) replaced by `bits` ("0101 ...").
bitstream replaced(const bitstream &s, int64_t from, int64_t to, const char *bits) {
    bitstream o = s.cut(from);
    o.put(bits);
    const bitstream rest = s.without(0, to);
    o.append(rest.b.data(), rest.n);
    return o;
}

// The rows of `f` framed again with EOL + byte alignment in one of the two
// forms writers use: fill before each EOL so that the row's code (after its
// tag bit) starts on a byte, or so that the EOL does; then RTC.
bitstream realigned(const framed &f, int32_t k, bool eolaligned) {
    bitstream s;
    for (size_t y = 0; y < f.body.size(); y++) {
        const int64_t head = 12 + (k > 0 ? 1 : 0);
        while ((s.n + (eolaligned ? 0 : head)) % 8)
            s.put(0);
        const bitstream code = f.s.without(0, f.eol[y]);
        s.append(code.b.data(), f.end[y] - f.eol[y]);
    }
    s.align(8);
    for (int i = 0; i < 6; i++) {
        s.put("000000000001");
        if (k > 0) s.put(1);
    }
    return s;
}

const damagecase cases[] = {
    // Modified Huffman rows with EOLs, RTC at the end.
    {"mh_flip",
     0,
     TARVEX_FAX_EOL,
     6,
     [](const framed &f) { return flip(f, 2, 3); },
     {2},
     false,
     TARVEX_END_EOB},
    {"mh_truncated",
     0,
     TARVEX_FAX_EOL,
     6,
     [](const framed &f) { return f.s.cut(f.body[4] + 5); },
     {4},
     true,
     TARVEX_END_EOB},
    // Without TARVEX_FAX_EOL a row without its EOL is still read.
    {"mh_missing_eol",
     0,
     0,
     6,
     [](const framed &f) { return f.s.without(f.eol[3], f.body[3]); },
     {},
     false,
     TARVEX_END_EOB},
    {"mh_garbage_first",
     0,
     TARVEX_FAX_EOL,
     6,
     [](const framed &f) {
         bitstream s;
         s.put("1011 0110 1110 01");
         s.append(f.s.b.data(), f.s.n);
         return s;
     },
     {},
     false,
     TARVEX_END_EOB},
    // Both forms of aligned rows with EOLs.
    {"mh_aligned_rows",
     0,
     TARVEX_FAX_EOL | TARVEX_FAX_BYTEALIGN,
     6,
     [](const framed &f) { return realigned(f, 0, false); },
     {},
     false,
     TARVEX_END_EOB},
    {"mh_aligned_eols",
     0,
     TARVEX_FAX_EOL | TARVEX_FAX_BYTEALIGN,
     6,
     [](const framed &f) { return realigned(f, 0, true); },
     {},
     false,
     TARVEX_END_EOB},
    // Mixed rows, k = 2: rows 0, 2, 4 one-dimensional.
    {"mixed_flip_1d",
     2,
     TARVEX_FAX_EOL,
     5,
     [](const framed &f) { return flip(f, 4, 2); },
     {4},
     false,
     TARVEX_END_EOB},
    {"mixed_flip_2d",
     2,
     TARVEX_FAX_EOL,
     6,
     [](const framed &f) { return flip(f, 3, 0); },
     {3},
     false,
     TARVEX_END_EOB},
    {"mixed_truncated",
     2,
     TARVEX_FAX_EOL,
     6,
     [](const framed &f) { return f.s.cut(f.body[5] + 3); },
     {5},
     true,
     TARVEX_END_EOB},
    {"mixed_garbage_first",
     2,
     TARVEX_FAX_EOL,
     6,
     [](const framed &f) {
         bitstream s;
         s.put("1101 0011 1");
         s.append(f.s.b.data(), f.s.n);
         return s;
     },
     {},
     false,
     TARVEX_END_EOB},
    {"mixed_aligned_rows",
     2,
     TARVEX_FAX_EOL | TARVEX_FAX_BYTEALIGN,
     6,
     [](const framed &f) { return realigned(f, 2, false); },
     {},
     false,
     TARVEX_END_EOB},
    {"mixed_aligned_eols",
     2,
     TARVEX_FAX_EOL | TARVEX_FAX_BYTEALIGN,
     6,
     [](const framed &f) { return realigned(f, 2, true); },
     {},
     false,
     TARVEX_END_EOB},
    // Row 1 (2D, under row 0's black pixels 0 and 1): V0 puts a1 at 0, a
    // row that begins black, then VL2 puts the next change at 0 again
    // (an empty black run); H(W5, B3) V0 then end the row as it should.
    {"mixed_empty_run",
     2,
     TARVEX_FAX_EOL,
     6,
     [](const framed &f) { return replaced(f.s, f.body[1], f.end[1], "1 000010 001 1100 10 1"); },
     {1},
     false,
     TARVEX_END_EOB},
    // T.6: nothing to resume at.
    {"g4_flip", -1, 0, 6, [](const framed &f) { return flip(f, 2, 0); }, {2}, true, TARVEX_END_EOB},
    {"g4_truncated",
     -1,
     0,
     6,
     [](const framed &f) { return f.s.cut(f.body[4] + 4); },
     {4},
     true,
     TARVEX_END_EOB},
    // EOFB across a byte boundary: the stream read from bit 3 of its first
    // byte, so that no code lines up with the bytes.
    {"g4_eofb_split",
     -1,
     0,
     6,
     [](const framed &f) {
         bitstream s;
         s.put("101");
         s.append(f.s.b.data(), f.s.n);
         return s;
     },
     {},
     false,
     TARVEX_END_EOB,
     3},
    // Byte-aligned rows: EOFB on the boundary, as our encoder writes it,
    // and EOFB straight after the last row's code.
    {"g4_aligned_eofb",
     -1,
     TARVEX_FAX_BYTEALIGN,
     6,
     [](const framed &f) {
         bitstream s;
         for (size_t y = 0; y < f.body.size(); y++) {
             s.align(8);
             s.append(bitstream(f.s.without(0, f.body[y])).b.data(), f.end[y] - f.body[y]);
         }
         s.align(8);
         s.put("000000000001 000000000001");
         return s;
     },
     {},
     false,
     TARVEX_END_EOB},
    // Row 2 as H(W5, B3) V0 with twelve 0 bits after the H: cut there.
    {"g4_aligned_zeros_in_horizontal",
     -1,
     TARVEX_FAX_BYTEALIGN,
     6,
     [](const framed &f) {
         bitstream s;
         for (size_t y = 0; y < f.body.size(); y++) {
             s.align(8);
             if (y == 2)
                 s.put("001 000000000000 1100 10 1");
             else
                 s.append(bitstream(f.s.without(0, f.body[y])).b.data(), f.end[y] - f.body[y]);
         }
         s.align(8);
         s.put("000000000001 000000000001");
         return s;
     },
     {2},
     true,
     TARVEX_END_EOB},
    {"g4_unaligned_eofb",
     -1,
     TARVEX_FAX_BYTEALIGN,
     6,
     [](const framed &f) {
         bitstream s;
         for (size_t y = 0; y < f.body.size(); y++) {
             s.align(8);
             s.append(bitstream(f.s.without(0, f.body[y])).b.data(), f.end[y] - f.body[y]);
         }
         s.put("000000000001 000000000001");
         return s;
     },
     {},
     false,
     TARVEX_END_EOB},
};

class Damage : public testing::TestWithParam<damagecase> {};

TEST_P(Damage, RowsFlagsAndResultForEveryRule) {
    const damagecase &c = GetParam();
    const page pg = rowsfixture(width, c.height);
    const framed f = frame(pg, c.k, true);
    const bitstream s = c.damage(f);
    for (int32_t rule : {TARVEX_DAMAGE_WHITE, TARVEX_DAMAGE_COPY, TARVEX_DAMAGE_STOP}) {
        for (int32_t limit : {0, 1, -1}) {
            SCOPED_TRACE("on_damage " + std::to_string(rule) + " limit " + std::to_string(limit));
            tarvex_fax_params p;
            tarvex_fax_params_init(&p, c.k, width);
            p.flags = c.flags;
            p.on_damage = rule;
            p.damaged_rows_before_error = limit;
            const decoded d = decode(p, s, c.height + 2, pg.stride, c.srcoff);

            // What is expected: damage at row first; limit 0 refuses it,
            // STOP keeps the rows before it, WHITE and COPY repair it and
            // go on unless the data cannot be resumed.
            const bool clean = c.damaged.empty();
            const int32_t first = clean ? -1 : c.damaged[0];
            int32_t rows = c.height, status = 0, end = c.end;
            std::vector<int32_t> repaired = c.damaged;
            if (!clean && limit == 0) {
                status = TARVEX_E_DATA;
                rows = first;
                repaired.clear();
                end = TARVEX_END_DAMAGE;
            } else if (!clean && rule == TARVEX_DAMAGE_STOP) {
                status = 1;
                rows = first;
                repaired.clear();
                end = TARVEX_END_DAMAGE;
            } else if (!clean) {
                status = 1;
                if (c.ends) {
                    rows = first + 1;
                    end = TARVEX_END_DAMAGE;
                }
            }
            EXPECT_EQ(d.status, status) << tarvex_strerror(d.status);
            EXPECT_EQ(d.res.rows, rows);
            EXPECT_EQ(d.res.end, end);
            EXPECT_EQ(d.res.first_damaged, first);
            if (status >= 0 && rule != TARVEX_DAMAGE_STOP) {
                EXPECT_EQ(d.res.damaged_rows, int32_t(repaired.size()));
                EXPECT_EQ(d.res.damaged_run, repaired.empty() ? 0 : 1);
            }
            if (clean) {
                EXPECT_EQ(d.res.bits, s.n - c.srcoff);
            }
            for (int32_t y = 0; y < rows; y++) {
                SCOPED_TRACE("row " + std::to_string(y));
                const bool bad = std::find(repaired.begin(), repaired.end(), y) != repaired.end();
                EXPECT_EQ(d.flags[size_t(y)], bad ? 1 : 0);
                const uint8_t *got = d.rows.data() + size_t(y) * size_t(pg.stride);
                if (!bad) {
                    EXPECT_TRUE(samerow(got, pg.row(y), width));
                } else if (rule == TARVEX_DAMAGE_COPY && y > 0) {
                    EXPECT_TRUE(samerow(got, pg.row(y - 1), width));
                } else {
                    const bytes white(size_t(pg.stride), 0);
                    EXPECT_TRUE(samerow(got, white.data(), width));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Damage, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<damagecase> &i) { return i.param.name; });

// Streams with every result written out: the bytes (hex) or a stream made
// from the rows fixture, the parameters, and the result, row count,
// repaired rows, end and each row's pixels ('#' black, '.' white, "40."
// forty white). Rows at and past the count must keep the 0x5A they held
// when decoding stops at damage (STOP or the limit).
struct fixture {
    const char *name;
    const char *hex; // or null, and `make`
    std::function<bitstream()> make;
    int32_t k;
    uint32_t flags;
    int32_t columns, rows, maxrows;
    int32_t on_damage, limit;
    int32_t status, gotrows;
    const char *repaired; // one digit a row: its row flag
    int32_t end;
    std::vector<const char *> pixels;
};

bitstream fromhex(const char *hex) {
    bitstream s;
    for (const char *h = hex; *h; h++) {
        if (*h == ' ') continue;
        const int v = std::stoi(std::string(h, 2), nullptr, 16);
        for (int b = 7; b >= 0; b--)
            s.put((v >> b) & 1);
        h++;
    }
    return s;
}

std::string expand(const char *row) {
    std::string o;
    for (const char *c = row; *c;) {
        int n = 0;
        while (*c >= '0' && *c <= '9')
            n = n * 10 + (*c++ - '0');
        o.append(size_t(n ? n : 1), *c++);
    }
    return o;
}

// Rows fixture rows of 48 pixels: framed as k says, with changes.
framed rows48(int32_t k) {
    return frame(rowsfixture(48, 6), k, false);
}

// MH rows with EOLs, row 3's EOL taken out.
bitstream row3eolmissing() {
    const framed f = rows48(0);
    return f.s.without(f.eol[3], f.body[3]);
}

// Mixed rows (k = 2) with EOLs, row 3's EOL and tag bit taken out: row 3
// is two-dimensional, coded against row 2.
bitstream mixedrow3eolmissing() {
    const framed f = rows48(2);
    return f.s.without(f.eol[3], f.body[3]);
}

// G4 rows cut after row 3.
bitstream g4cutafterrow3() {
    const framed f = rows48(-1);
    return f.s.cut(f.end[3]);
}

const fixture fixtures[] = {
    // H mode, thirteen 0 bits, then W2 B1 V0: the row is cut.
    {"g4_zeros_in_horizontal",
     "20 00 ea",
     {},
     -1,
     0,
     16,
     0,
     1,
     TARVEX_DAMAGE_WHITE,
     -1,
     TARVEX_E_DATA,
     1,
     "1",
     TARVEX_END_DAMAGE,
     {"16."}},
    // Zero bytes inserted mid-strip.
    {"g4_zero_bytes",
     "98 00 00 00 51 e5 d4",
     {},
     -1,
     0,
     8,
     0,
     8,
     TARVEX_DAMAGE_WHITE,
     -1,
     1,
     2,
     "01",
     TARVEX_END_DAMAGE,
     {"8.", "8."}},
    // Row 1's H mode cut by row 2's EOL; row 2 ends with the input.
    {"mixed_horizontal_cut_by_eol",
     "00 1d 40 02 20 03 1c",
     {},
     4,
     TARVEX_FAX_EOL,
     16,
     3,
     3,
     TARVEX_DAMAGE_WHITE,
     -1,
     1,
     3,
     "011",
     TARVEX_END_DAMAGE,
     {"16.", "16.", "16."}},
    // B4 / W4 W4 / B4: the surplus W4 is no row of its own.
    {"mh_two_rows_between_eols",
     "00 13 56 00 37 60 02 6a c0",
     {},
     0,
     TARVEX_FAX_EOL,
     4,
     3,
     3,
     TARVEX_DAMAGE_WHITE,
     -1,
     1,
     3,
     "010",
     TARVEX_END_ROWS,
     {"####", "....", "####"}},
    // A vertical code puts a1 at a0 in row 0.
    {"g4_empty_run",
     "64 15 5d d2 74 d1",
     {},
     -1,
     TARVEX_FAX_LSB2MSB,
     30,
     0,
     4,
     TARVEX_DAMAGE_WHITE,
     -1,
     TARVEX_E_DATA,
     1,
     "1",
     TARVEX_END_DAMAGE,
     {"30."}},
    // The input ends after two of three rows.
    {"mixed_rows_missing",
     "00 18 f0 65 b2 0a 00 0d 80 00",
     {},
     4,
     TARVEX_FAX_EOL | TARVEX_FAX_LSB2MSB,
     4097,
     3,
     3,
     TARVEX_DAMAGE_WHITE,
     -1,
     1,
     3,
     "001",
     TARVEX_END_INPUT,
     {"4096.#", "4096.#", "4097."}},
    // A row that decodes but lacks the EOL after it, met with STOP: left
    // as it was.
    {"mixed_stop_unpainted",
     "40 19",
     {},
     2,
     TARVEX_FAX_EOL,
     43,
     0,
     3,
     TARVEX_DAMAGE_STOP,
     -1,
     TARVEX_E_DATA,
     0,
     "",
     TARVEX_END_DAMAGE,
     {}},
    // Row 3's EOL missing with TARVEX_FAX_EOL: rows 2 and 3 are one damaged
    // row, and the rows after it follow.
    {"mh_eol_required",
     nullptr,
     row3eolmissing,
     0,
     TARVEX_FAX_EOL,
     48,
     0,
     6,
     TARVEX_DAMAGE_WHITE,
     -1,
     1,
     5,
     "00100",
     TARVEX_END_INPUT,
     {"2#46.", "5.3#40.", "48.", "20.6#22.", "25.7#16."}},
    // The same with mixed rows: row 2 (one-dimensional) runs on into row 3's
    // code, and the reference line of the row after it is white.
    {"mixed_eol_required",
     nullptr,
     mixedrow3eolmissing,
     2,
     TARVEX_FAX_EOL,
     48,
     0,
     6,
     TARVEX_DAMAGE_WHITE,
     -1,
     1,
     5,
     "00100",
     TARVEX_END_INPUT,
     {"2#46.", "5.3#40.", "48.", "20.6#22.", "25.7#16."}},
    // Byte-aligned one-dimensional rows without EOLs (TIFF Compression 2):
    // B8, then W2 cut by twelve 0 bits. Nothing to resume at.
    {"rle_zeros_in_row",
     "35 14 70 00 58",
     {},
     0,
     TARVEX_FAX_BYTEALIGN,
     8,
     0,
     4,
     TARVEX_DAMAGE_WHITE,
     -1,
     1,
     2,
     "01",
     TARVEX_END_DAMAGE,
     {"8#", "8."}},
    // The same met with STOP and with a limit of none: rows 2 and later
    // as they were.
    {"mh_eol_required_stop",
     nullptr,
     row3eolmissing,
     0,
     TARVEX_FAX_EOL,
     48,
     0,
     6,
     TARVEX_DAMAGE_STOP,
     -1,
     1,
     2,
     "00",
     TARVEX_END_DAMAGE,
     {"2#46.", "5.3#40."}},
    {"mh_eol_required_limit",
     nullptr,
     row3eolmissing,
     0,
     TARVEX_FAX_EOL,
     48,
     0,
     6,
     TARVEX_DAMAGE_WHITE,
     0,
     TARVEX_E_DATA,
     2,
     "00",
     TARVEX_END_DAMAGE,
     {"2#46.", "5.3#40."}},
    // G4 cut after row 3 with six rows expected: rows 4 and 5 are damaged
    // rows, the first a copy of row 3, the second white.
    {"g4_rows_missing",
     nullptr,
     g4cutafterrow3,
     -1,
     0,
     48,
     6,
     8,
     TARVEX_DAMAGE_COPY,
     -1,
     1,
     6,
     "000011",
     TARVEX_END_INPUT,
     {"2#46.", "5.3#40.", "5.3#40.", "15.5#28.", "15.5#28.", "48."}},
    // The same with a limit of one row: the second missing row is beyond it.
    {"g4_rows_missing_limit",
     nullptr,
     g4cutafterrow3,
     -1,
     0,
     48,
     6,
     8,
     TARVEX_DAMAGE_WHITE,
     1,
     TARVEX_E_DATA,
     5,
     "00001",
     TARVEX_END_DAMAGE,
     {"2#46.", "5.3#40.", "5.3#40.", "15.5#28.", "48."}},
};

class Fixture : public testing::TestWithParam<fixture> {};

TEST_P(Fixture, ResultRowsAndPixels) {
    const fixture &c = GetParam();
    const bitstream s = c.hex ? fromhex(c.hex) : c.make();
    tarvex_fax_params p;
    tarvex_fax_params_init(&p, c.k, c.columns);
    p.flags = c.flags;
    p.rows = c.rows;
    p.on_damage = c.on_damage;
    p.damaged_rows_before_error = c.limit;
    const int32_t stride = (c.columns + 7) / 8;
    const decoded d = decode(p, s, c.maxrows, stride);
    EXPECT_EQ(d.status, c.status) << tarvex_strerror(d.status);
    EXPECT_EQ(d.res.rows, c.gotrows);
    EXPECT_EQ(d.res.end, c.end);
    const std::string flags(c.repaired);
    ASSERT_EQ(flags.size(), size_t(c.gotrows));
    ASSERT_EQ(c.pixels.size(), size_t(c.gotrows));
    int32_t repaired = 0, first = -1;
    for (int32_t y = 0; y < c.gotrows; y++) {
        SCOPED_TRACE("row " + std::to_string(y));
        EXPECT_EQ(d.flags[size_t(y)], flags[size_t(y)] - '0');
        if (flags[size_t(y)] == '1') {
            repaired++;
            if (first < 0) first = y;
        }
        const std::string want = expand(c.pixels[size_t(y)]);
        ASSERT_EQ(want.size(), size_t(c.columns));
        std::string got;
        for (int32_t x = 0; x < c.columns; x++)
            got += testpages::getbit(d.rows.data() + size_t(y) * size_t(stride), x) ? '#' : '.';
        EXPECT_EQ(got, want);
    }
    // A row that stopped decoding is not produced, and the rows from it on
    // hold what they held.
    const bool stopped = c.end == TARVEX_END_DAMAGE &&
                         (c.status == TARVEX_E_DATA || c.on_damage == TARVEX_DAMAGE_STOP);
    if (!stopped) {
        EXPECT_EQ(d.res.damaged_rows, repaired);
        EXPECT_EQ(d.res.first_damaged, first);
    } else {
        for (size_t i = size_t(c.gotrows) * size_t(stride); i < d.rows.size(); i++)
            ASSERT_EQ(d.rows[i], 0x5A) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, Fixture, testing::ValuesIn(fixtures),
                         [](const testing::TestParamInfo<fixture> &i) { return i.param.name; });

// The COPY rule row by row: of two consecutive damaged rows the first is
// the row before it, the second (whose row before was not good) white; the
// rows after them decode again, and the limit counts the run of two.
TEST(DamageCopy, SecondOfTwoDamagedRowsIsWhite) {
    const page pg = rowsfixture(width, 7);
    const framed f = frame(pg, 0, false);
    bitstream s = f.s;
    // Rows 3 and 4: their first code word (a white run) replaced by twelve
    // bits that are no code word at all... but keep the EOLs.
    s.flip(f.body[3] + 1);
    s.flip(f.body[4] + 1);
    tarvex_fax_params p;
    tarvex_fax_params_init(&p, 0, width);
    p.flags = TARVEX_FAX_EOL;
    p.on_damage = TARVEX_DAMAGE_COPY;
    p.damaged_rows_before_error = -1;
    const decoded d = decode(p, s, 7, pg.stride);
    ASSERT_EQ(d.status, 1);
    EXPECT_EQ(d.res.rows, 7);
    EXPECT_EQ(d.res.damaged_rows, 2);
    EXPECT_EQ(d.res.damaged_run, 2);
    EXPECT_EQ(d.res.first_damaged, 3);
    const bytes white(size_t(pg.stride), 0);
    const uint8_t *want[7] = {pg.row(0),    pg.row(1), pg.row(2), pg.row(2),
                              white.data(), pg.row(5), pg.row(6)};
    for (int32_t y = 0; y < 7; y++) {
        EXPECT_TRUE(samerow(d.rows.data() + size_t(y) * size_t(pg.stride), want[y], width)) << y;
        EXPECT_EQ(d.flags[size_t(y)], y == 3 || y == 4 ? 1 : 0) << y;
    }
    // A limit of one row: the second one is beyond it; the rows up to it
    // stay painted and counted.
    p.damaged_rows_before_error = 1;
    const decoded e = decode(p, s, 7, pg.stride);
    EXPECT_EQ(e.status, TARVEX_E_DATA);
    EXPECT_EQ(e.res.rows, 4);
    EXPECT_EQ(e.res.end, TARVEX_END_DAMAGE);
    EXPECT_TRUE(samerow(e.rows.data() + 3 * size_t(pg.stride), pg.row(2), width));
}

} // namespace
