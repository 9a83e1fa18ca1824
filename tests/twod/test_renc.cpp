// The 2D encoder on lines whose code is known bit for bit: the choice of
// pass, vertical and horizontal mode, long runs, empty and full lines;
// then the capacity (exact fit, too small, retry) and the offsets.
#include "twod/r2dtest.h"

#include <gtest/gtest.h>

using namespace r2dtest;

namespace {

class Renc : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(rencinit(plainalloc, plainfree, 6000), 0); }
    void TearDown() override { rencexit(plainfree); }

    // Codes `runs` with the given flag and returns the code as a string,
    // or the failure result.
    static std::string code(const runs_t &runs, int32_t flag, int32_t capacity = 100000) {
        const auto src = line(runs);
        int32_t width = 0;
        for (uint16_t r : runs)
            width += r;
        std::vector<uint8_t> out(size_t(capacity / 8 + 2), 0);
        const int32_t n = renc(src.data(), 0, width, out.data(), 0, capacity, flag);
        if (n < 0) return std::to_string(n);
        return bitstr(out.data(), 0, n);
    }
};

std::string clean(const std::string &s) {
    std::string out;
    for (char c : s)
        if (c == '0' || c == '1') out += c;
    return out;
}

} // namespace

TEST_F(Renc, KnownCodes) {
    struct Case {
        const char *what;
        runs_t ref; // empty: first line of an image
        runs_t runs;
        std::string code;
    } cases[] = {
        {"all white", {}, {8}, "1"},
        {"all black", {}, {0, 8}, "001 00110101 000101"},
        {"one black run", {}, {4, 4, 8}, "001 1011 011 1"},
        {"pass over a run", {4, 4, 8}, {16}, "0001 1"},
        {"VL3", {6, 4, 6}, {3, 7, 6}, "0000010 1 1"},
        {"VL2", {6, 4, 6}, {4, 6, 6}, "000010 1 1"},
        {"VL1", {6, 4, 6}, {5, 5, 6}, "010 1 1"},
        {"V0", {6, 4, 6}, {6, 4, 6}, "1 1 1"},
        {"VR1", {6, 4, 6}, {7, 3, 6}, "011 1 1"},
        {"VR2", {6, 4, 6}, {8, 2, 6}, "000011 1 1"},
        {"VR3", {6, 4, 6}, {9, 1, 6}, "0000011 1 1"},
        {"alternating from black", {}, {0, 1, 1, 1, 1, 1}, "001 00110101 010 0000010 000010 010 1"},
        {"black run over 2560",
         {},
         {10, 5980, 10},
         "001 00111 000000011111 000000011111 0000001001101 000011001100 1"},
        {"width 0", {}, {}, "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.ref.empty()) {
            ASSERT_NE(code(c.ref, 0).front(), '-');
        }
        EXPECT_EQ(code(c.runs, c.ref.empty() ? 0 : 1), clean(c.code));
    }
}

// A line that alternates at every pixel from a black first pixel has
// w + 1 runs: such lines, as coding and as reference line, fit the arrays
// held for exactly w pixels.
TEST(RencFull, AlternatingLinesFitExactArrays) {
    for (int32_t w : {1, 2, 7, 8, 63, 64, 1001}) {
        SCOPED_TRACE(w);
        ASSERT_EQ(rencinit(plainalloc, plainfree, w), 0);
        runs_t black(size_t(w) + 1, 1), white(size_t(w), 1);
        black[0] = 0;
        std::vector<uint8_t> out(size_t(w) + 8);
        int32_t flag = 0;
        for (const runs_t *r : {&black, &white, &black}) {
            const auto src = line(*r);
            EXPECT_GT(renc(src.data(), 0, w, out.data(), 0, int32_t(out.size() * 8), flag), 0);
            flag = 1;
        }
        rencexit(plainfree);
    }
}

TEST_F(Renc, CapacityExactFitAndRetry) {
    const std::string want = clean("001 1011 011 1");
    const auto src = line({4, 4, 8});
    for (int32_t cap : {11, 10, 4, 0}) {
        SCOPED_TRACE(cap);
        std::vector<uint8_t> out(4, 0xEE);
        const int32_t n = renc(src.data(), 0, 16, out.data(), 0, cap, 0);
        if (cap >= 11) {
            EXPECT_EQ(n, 11);
            EXPECT_EQ(bitstr(out.data(), 0, 11), want);
        } else {
            EXPECT_EQ(n, -1);
            // Only bytes completed by code words that fit are written.
            EXPECT_EQ(out[1], 0xEE);
            if (cap < 8) {
                EXPECT_EQ(out[0], 0xEE);
            }
            // A retry with room codes the line against the same reference
            // line, whatever the flag.
            EXPECT_EQ(renc(src.data(), 0, 16, out.data(), 0, 11, 5), 11);
            EXPECT_EQ(bitstr(out.data(), 0, 11), want);
        }
        // The line now is the reference: the same line codes as V0 V0 V0.
        EXPECT_EQ(renc(src.data(), 0, 16, out.data(), 0, 3, 1), 3);
        EXPECT_EQ(bitstr(out.data(), 0, 3), "111");
    }
}

TEST_F(Renc, Offsets) {
    const std::string want = clean("001 1011 011 1");
    for (int32_t srcoff : {0, 5, 13}) {
        for (int32_t dstoff : {0, 3, 17}) {
            SCOPED_TRACE(testing::Message() << srcoff << " " << dstoff);
            const auto src = line({4, 4, 8}, srcoff);
            std::vector<uint8_t> out(6, 0xFF);
            ASSERT_EQ(renc(src.data(), srcoff, 16, out.data(), dstoff, 11, 0), 11);
            EXPECT_EQ(bitstr(out.data(), dstoff, 11), want);
            // Bits ahead of the offset keep their value; the rest of the
            // last byte written is 0 and later bytes are untouched.
            EXPECT_EQ(bitstr(out.data(), 0, dstoff), std::string(size_t(dstoff), '1'));
            const int32_t end = dstoff + 11, endbyte = (end + 7) / 8;
            EXPECT_EQ(bitstr(out.data(), end, endbyte * 8 - end),
                      std::string(size_t(endbyte * 8 - end), '0'));
            for (size_t i = size_t(endbyte); i < out.size(); i++)
                EXPECT_EQ(out[i], 0xFF);
        }
    }
}
