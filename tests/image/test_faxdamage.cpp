// Damaged input: a table of damaged streams (a flipped bit in a 1D row and
// in a 2D row, a truncated strip, a missing EOL, garbage before the first
// EOL, end codes off and on byte boundaries), each decoded with every
// on_damage rule and damaged_rows_before_error of 0, 1 and no limit, with
// the rows, row flags, result and pixels expected; and the COPY rule row by
// row over consecutive damaged rows.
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
    {"mh_missing_eol",
     0,
     TARVEX_FAX_EOL,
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
