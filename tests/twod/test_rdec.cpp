// The 2D decoder on code whose meaning is known bit for bit: each mode,
// EOL codes and fill where they are skipped and where they end the line,
// input that runs out (-32767) or is invalid (-1), lines that no encoder
// writes, and what a failure leaves behind; then the null destination,
// offsets, and hostile input over exactly sized buffers.
#include "mh/codetab.h"
#include "twod/r2dtest.h"

#include <gtest/gtest.h>

#include <random>

using namespace r2dtest;
using namespace testpages;

namespace {

constexpr int32_t kShort = -32767;

class Rdec : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(rdecinit(plainalloc, plainfree, 6000), 0); }
    void TearDown() override { rdecexit(plainfree); }
};

std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; i++)
        out += s;
    return out;
}

} // namespace

// Each case is one image: its lines are decoded in order, the first with
// line flag 0, with `avail` bits (-1: the bits of the code). A failed line
// must leave the destination untouched; a successful one paints `runs`.
TEST_F(Rdec, KnownCodes) {
    struct step {
        std::string code;
        int32_t avail;
        int32_t result;
        runs_t runs;
    };
    struct Case {
        const char *what;
        int32_t width;
        std::vector<step> steps;
    };
    const std::string h440 = "001 1011 011";           // horizontal: white 4, black 4
    const std::string h00 = "001 00110101 0000110111"; // horizontal: white 0, black 0
    const Case cases[] = {
        {"V0 on white", 24, {{"1", -1, 1, {24}}}},
        {"VR1 past the width", 24, {{"011", -1, -1, {}}}},
        {"horizontal, then pass", 16, {{h440 + "1", -1, 11, {4, 4, 8}}, {"0001 1", -1, 5, {16}}}},
        {"one bit short, then retried",
         16,
         {{h440 + "1", 10, kShort, {}}, {h440 + "1", 11, 11, {4, 4, 8}}, {"0001 1", -1, 5, {16}}}},
        {"bits after the line not counted", 16, {{h440 + "1 0101", -1, 11, {4, 4, 8}}}},
        {"EOL in horizontal mode skipped",
         24,
         {{"001 000000000001 00111 00000111", -1, 28, {10, 14}}}},
        {"twelve 0 bits in horizontal mode skipped",
         24,
         {{"001 000000000000 00111 00000111", -1, 28, {10, 14}}}},
        {"twelve 0 bits between the runs skipped",
         24,
         {{"001 00111 000000000000 00000111", -1, 28, {10, 14}}}},
        {"EOL at the start", 16, {{"000000000001", -1, kShort, {}}}},
        {"EOL after modes", 16, {{h440 + "000000000001", -1, kShort, {}}}},
        {"invalid white code", 24, {{"001 000000001000", 15, -1, {}}}},
        {"invalid white code past the input", 24, {{"001 000000001000", 14, kShort, {}}}},
        {"runs past the width", 24, {{"001 0001000 0000100", -1, -1, {}}}},
        {"width 0", 0, {{"1", -1, 1, {}}}},
        {"no input", 16, {{"", 0, kShort, {}}}},
        // A white line under a white line is decoded from its first bit;
        // that bit still has to be available.
        {"V0 on white with no bits available, then retried",
         16,
         {{"1", 0, kShort, {}}, {"1", 1, 1, {16}}}},
        {"V0 on white under white", 16, {{"1", -1, 1, {16}}, {"1", -1, 1, {16}}}},
        // Lines that no encoder writes.
        {"vertical left of a0 at the start", 1, {{"000010", -1, -1, {}}}},
        {"vertical left of a0 in mid-line",
         16,
         {{"001 1011 010 1", -1, 11, {4, 1, 11}},
          {"1 000010", -1, -1, {}},
          {"1 1 1", -1, 3, {4, 1, 11}}}},
        {"pass to the width, then retried", 16, {{"0001", -1, -1, {}}, {"1", -1, 1, {16}}}},
        {"vertical codes making more than width + 1 runs", 1, {{"010 010 010 1", -1, -1, {}}}},
        // Empty runs from horizontal mode, as encoders coding it alone write
        // them, merge with their neighbours; the next line is decoded
        // against the merged line.
        {"horizontal only, ending in an empty run (26 a8 8e 1b 80)",
         2,
         {{"001 00110101 010 001 000111 0000110111 0000000", 40, 33, {0, 1, 1}},
          {"1 1 1", -1, 3, {0, 1, 1}}}},
        {"empty runs from horizontal mode merged",
         4,
         {{repeat(h00, 3) + "1", -1, 64, {4}}, {"1", -1, 1, {4}}}},
        {"an empty run inside the line",
         8,
         {{"001 0111 0000110111 001 1000 11 1", -1, 27, {5, 2, 1}}, {"1 1 1", -1, 3, {5, 2, 1}}}},
        {"an empty run after a pass",
         16,
         {{h440 + "1", -1, 11, {4, 4, 8}}, {"0001 001 00110101 0000110111 1", -1, 26, {16}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool first = true;
        for (const step &s : c.steps) {
            const auto in = bits(s.code);
            const int32_t avail = s.avail < 0 ? nbits(s.code) : s.avail;
            std::vector<uint8_t> out(size_t(c.width + 7) / 8 + 1, 0xEE);
            const int32_t n = rdec(in.data(), 0, avail, out.data(), 0, &c.width, first ? 0 : 1);
            EXPECT_EQ(n, s.result) << s.code;
            if (n < 0) {
                EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xEE));
            } else {
                const auto want = line(s.runs);
                EXPECT_EQ(bitstr(out.data(), 0, c.width), bitstr(want.data(), 0, c.width));
                EXPECT_EQ(bitstr(out.data(), c.width, int64_t(out.size()) * 8 - c.width),
                          bitstr(std::vector<uint8_t>(out.size(), 0xEE).data(), c.width,
                                 int64_t(out.size()) * 8 - c.width));
            }
            first = false;
        }
    }
}

TEST_F(Rdec, NullDestinationDecodesAndKeepsTheLine) {
    int32_t width = 16;
    const auto a = bits("001 1011 011 1"), b = bits("0001 1");
    EXPECT_EQ(rdec(a.data(), 0, 11, nullptr, 0, &width, 0), 11);
    std::vector<uint8_t> out(2, 0xFF);
    EXPECT_EQ(rdec(b.data(), 0, 5, out.data(), 0, &width, 1), 5);
    EXPECT_EQ(out, std::vector<uint8_t>(2, 0x00));
    EXPECT_EQ(width, 16);
}

// Source offsets locate the first code bit; destination offsets the first
// pixel, every other bit of the destination keeping its value. The input
// buffers end with the byte holding the last code bit.
TEST_F(Rdec, Offsets) {
    const std::string code = "001 1011 011 1";
    const auto want = line({4, 4, 8});
    for (int32_t srcoff : {0, 7, 13, 16}) {
        for (int32_t dstoff : {0, 9, 31}) {
            SCOPED_TRACE(testing::Message() << srcoff << " " << dstoff);
            int32_t width = 16;
            const auto in = bits(code, srcoff, 0xFF);
            std::vector<uint8_t> out(8, 0x5A);
            ASSERT_EQ(rdec(in.data(), srcoff, 11, out.data(), dstoff, &width, 0), 11);
            std::string expect = bitstr(std::vector<uint8_t>(8, 0x5A).data(), 0, 64);
            expect.replace(size_t(dstoff), 16, bitstr(want.data(), 0, 16));
            EXPECT_EQ(bitstr(out.data(), 0, 64), expect);
        }
    }
}

// Random bytes as code, over buffers sized to the last available bit and
// destinations sized to the line: whatever the result, nothing outside is
// read or written (the sanitizers watch), failures paint nothing, and a
// success paints exactly the line and counts no more bits than it had.
TEST(RdecHostile, RandomInputStaysInBounds) {
    std::mt19937 rng(4);
    for (int32_t width : {0, 1, 5, 16, 37, 200}) {
        ASSERT_EQ(rdecinit(plainalloc, plainfree, width), 0);
        int succeeded = 0;
        for (int image = 0; image < 300; image++) {
            for (int y = 0; y < 8; y++) {
                const int32_t srcoff = int32_t(rng() % 8), dstoff = int32_t(rng() % 8);
                const int32_t avail = int32_t(rng() % 200);
                std::vector<uint8_t> in(size_t(srcoff + avail + 7) / 8);
                // Mostly 1 bits (V0) with some structure, so that lines
                // often get far.
                for (auto &b : in)
                    b = uint8_t(rng() & rng() ? rng() | rng() : rng());
                std::vector<uint8_t> out(size_t(dstoff + width + 7) / 8, 0xC3);
                const auto before = out;
                const int32_t n =
                    rdec(in.data(), srcoff, avail, out.data(), dstoff, &width, y == 0 ? 0 : 1);
                if (n < 0) {
                    ASSERT_TRUE(n == -1 || n == kShort) << n;
                    ASSERT_EQ(out, before);
                } else {
                    succeeded++;
                    ASSERT_LE(n, avail);
                    ASSERT_EQ(bitstr(out.data(), 0, dstoff), bitstr(before.data(), 0, dstoff));
                    const int64_t end = dstoff + width;
                    ASSERT_EQ(bitstr(out.data(), end, int64_t(out.size()) * 8 - end),
                              bitstr(before.data(), end, int64_t(out.size()) * 8 - end));
                }
            }
        }
        EXPECT_GT(succeeded, 0) << width;
        rdecexit(plainfree);
    }
}

// ---------------------------------------------------------------------------
// A plain model of the decoder: bits read one at a time (0 past the input
// buffer), mode code words matched as strings, b1 and b2 found by walking
// the reference runs from the start of the line for every a0. rdec must
// agree with it on every input: the result, the runs and so the reference
// line for the next line.
// ---------------------------------------------------------------------------
namespace {

struct model {
    runs_t ref; // runs of the reference line, then two 0 entries

    void start(int32_t width) { ref = {uint16_t(width), 0, 0}; }

    // b1 and b2 for a0 of the given colour, by the run walk from the start.
    void findb(uint32_t a0, int colour, uint32_t &b1, uint32_t &b2) const {
        uint32_t t = 0;
        size_t j = 0;
        int c = 0;
        while (t + ref[j] <= a0) {
            t += ref[j++];
            c ^= 1;
        }
        if (c == colour) {
            b1 = t + ref[j];
            b2 = b1 + ref[j + 1];
        } else {
            b1 = t + ref[j] + ref[j + 1];
            b2 = b1 + ref[j + 2];
        }
    }

    int32_t decode(const std::vector<uint8_t> &in, int64_t off, int32_t avail, int32_t width,
                   runs_t &runs) {
        int64_t used = 0;
        auto bit = [&](int64_t k) {
            const int64_t p = off + k;
            return size_t(p >> 3) < in.size() ? getbit(in.data(), p) : 0;
        };
        auto peek = [&](int n) {
            unsigned v = 0;
            for (int i = 0; i < n; i++)
                v = (v << 1) | unsigned(bit(used + i));
            return v;
        };
        runs.clear();
        const uint32_t w = uint32_t(width);
        uint32_t a0 = 0, pending = 0, b1 = ref[0], b2 = b1 + ref[1];
        int colour = 0;
        for (;;) {
            static const struct {
                unsigned code;
                int len;
                int mode; // a1 - b1, or pass / horizontal
            } modes[] = {{0b1, 1, 0},       {0b011, 3, 1},      {0b010, 3, -1},
                         {0b001, 3, 99},    {0b0001, 4, -1000}, {0b000011, 6, 2},
                         {0b000010, 6, -2}, {0b0000011, 7, 3},  {0b0000010, 7, -3}};
            int mode = 12345;
            int len = 0;
            for (const auto &m : modes) {
                if (peek(m.len) == m.code) {
                    mode = m.mode;
                    len = m.len;
                    break;
                }
            }
            if (mode == 12345 || used + len > avail) return kShort;
            used += len;
            if (mode == 99) {
                uint64_t r[2];
                for (int i = 0; i < 2; i++) {
                    const uint16_t *tab = (colour ^ i) ? tarvex::blackrundec : tarvex::whiterundec;
                    r[i] = 0;
                    for (;;) {
                        const unsigned e = tab[peek(13)], v = e & 0xFFF;
                        if (used + (e >> 12) > avail) return kShort;
                        used += e >> 12;
                        if (v == 4095) return -1;
                        if (v < 4000) r[i] += v;
                        if (v <= 63) break;
                    }
                }
                const uint64_t mid = a0 + std::min<uint64_t>(r[0], 1u << 30);
                const uint64_t end = mid + std::min<uint64_t>(r[1], 1u << 30);
                if (end > w) return -1;
                // Each run's end is stored unless it is where the run before
                // ended: that empty run goes, and the run before it joins the
                // run after it; an empty run at the end of the line is not
                // stored.
                for (const uint64_t e : {mid, end}) {
                    uint64_t sum = 0;
                    for (uint16_t r : runs)
                        sum += r;
                    if (runs.empty() || e != sum)
                        runs.push_back(uint16_t(e - sum));
                    else if (e < w)
                        runs.pop_back();
                }
                a0 = uint32_t(end);
                pending = a0;
                for (uint16_t r : runs)
                    pending -= r;
            } else if (mode == -1000) {
                pending += b2 - a0;
                a0 = b2;
                if (a0 >= w) return -1;
            } else {
                const int64_t a1 = int64_t(b1) + mode;
                if (a1 < int64_t(a0)) return -1;
                runs.push_back(uint16_t(uint32_t(a1) - a0 + pending));
                pending = 0;
                a0 = uint32_t(a1);
                colour ^= 1;
            }
            if (a0 > w || runs.size() > size_t(w) + 1) return -1;
            if (a0 == w) break;
            findb(a0, colour, b1, b2);
        }
        ref = runs;
        ref.push_back(0);
        ref.push_back(0);
        return int32_t(used);
    }
};

} // namespace

TEST(RdecHostile, AgreesWithPlainModel) {
    std::mt19937 rng(11);
    for (int32_t width : {0, 3, 9, 64, 300}) {
        SCOPED_TRACE(width);
        ASSERT_EQ(rdecinit(plainalloc, plainfree, width), 0);
        model m;
        for (int image = 0; image < 300; image++) {
            for (int y = 0; y < 10; y++) {
                if (y == 0) m.start(width);
                const int32_t srcoff = int32_t(rng() % 16);
                const int32_t avail = int32_t(rng() % 300);
                std::vector<uint8_t> in(size_t(srcoff + avail + 7) / 8);
                // Biased towards short vertical codes so that lines often
                // complete, with horizontal and pass codes among them.
                for (auto &b : in)
                    b = uint8_t(rng() % 3 ? rng() | rng() | 0x91 : rng());
                runs_t want;
                const int32_t expect = m.decode(in, srcoff, avail, width, want);
                std::vector<uint8_t> out(size_t(width + 7) / 8 + 1, 0);
                const int32_t n =
                    rdec(in.data(), srcoff, avail, out.data(), 0, &width, y == 0 ? 0 : 1);
                ASSERT_EQ(n, expect) << "image " << image << " line " << y;
                if (n >= 0) {
                    const auto pix = line(want);
                    ASSERT_EQ(bitstr(out.data(), 0, width), bitstr(pix.data(), 0, width));
                }
            }
        }
        rdecexit(plainfree);
    }
}
