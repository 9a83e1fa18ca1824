// Work arrays and images of both 2D directions: what rencinit/rdecinit
// request and release, in which order, what a failed request leaves, and
// that lines are refused (without touching anything) when no arrays are
// held or the width does not fit them.
#include "twod/r2dtest.h"

#include <gtest/gtest.h>

using namespace r2dtest;

namespace {

// The width 16 line 4 white, 4 black, 8 white, and its code against an
// all-white line and against itself.
const runs_t lineA = {4, 4, 8};
const std::string codeA = "001 1011 011 1";
const std::string codeAA = "1 1 1";

struct direction {
    const char *name;
    int32_t (*init)(tarvex_alloc_fn, tarvex_free_fn, int32_t);
    void (*exit)(tarvex_free_fn);
    // Codes or decodes lineA at the given width; returns the result and
    // leaves the output (code or pixels) in out, which starts as 0xEE bytes.
    int32_t (*lineA)(int32_t width, int32_t flag, std::vector<uint8_t> &out);
};

int32_t encodeA(int32_t width, int32_t flag, std::vector<uint8_t> &out) {
    const auto src = line(lineA);
    std::vector<uint8_t> wide(64, 0); // wider lines: lineA then white
    std::copy(src.begin(), src.end(), wide.begin());
    out.assign(16, 0xEE);
    return renc(wide.data(), 0, width, out.data(), 0, 128, flag);
}

int32_t decodeA(int32_t width, int32_t flag, std::vector<uint8_t> &out) {
    const auto code = bits(codeA);
    out.assign(16, 0xEE);
    return rdec(code.data(), 0, nbits(codeA), out.data(), 0, &width, flag);
}

void PrintTo(const direction &d, std::ostream *os) {
    *os << d.name;
}

const direction directions[] = {
    {"encoder", rencinit, rencexit, encodeA},
    {"decoder", rdecinit, rdecexit, decodeA},
};

class Lifecycle : public testing::TestWithParam<direction> {
  protected:
    void TearDown() override { GetParam().exit(plainfree); }
};

} // namespace

TEST_P(Lifecycle, ArraysRequestedOnceAndReleasedInOrder) {
    const direction &d = GetParam();
    resetlog();
    EXPECT_EQ(d.init(logalloc, logfree, 100), 0);
    EXPECT_EQ(d.init(logalloc, logfree, 200), 0); // held arrays are kept
    EXPECT_EQ(alog.sizes, (std::vector<int32_t>{206, 206}));
    d.exit(logfree);
    EXPECT_EQ(alog.released, alog.given);
    d.exit(logfree); // nothing held: no call
    EXPECT_EQ(alog.released.size(), 2u);
}

TEST_P(Lifecycle, FailedRequestLeavesNothingHeld) {
    const direction &d = GetParam();
    for (int failat : {0, 1}) {
        SCOPED_TRACE(failat);
        resetlog(failat);
        EXPECT_EQ(d.init(logalloc, logfree, 16), -1);
        // The second array is not requested after the first failed; the
        // first is handed back when the second fails.
        EXPECT_EQ(alog.sizes.size(), size_t(failat + 1));
        EXPECT_EQ(alog.released,
                  failat == 1 ? std::vector<void *>{alog.given[0]} : std::vector<void *>{});
        std::vector<uint8_t> out;
        EXPECT_EQ(d.lineA(16, 0, out), -1);
        EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
        resetlog();
        EXPECT_EQ(d.init(logalloc, logfree, 16), 0);
        EXPECT_EQ(alog.sizes.size(), 2u);
        EXPECT_GT(d.lineA(16, 0, out), 0);
        d.exit(logfree);
    }
}

TEST_P(Lifecycle, NoArraysHeldRefusesLines) {
    const direction &d = GetParam();
    ASSERT_EQ(d.init(plainalloc, plainfree, 16), 0);
    d.exit(plainfree);
    for (int32_t flag : {0, 1}) {
        std::vector<uint8_t> out;
        EXPECT_EQ(d.lineA(16, flag, out), -1);
        EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
    }
}

TEST_P(Lifecycle, WidthBeyondArraysRefused) {
    const direction &d = GetParam();
    ASSERT_EQ(d.init(plainalloc, plainfree, 16), 0);
    ASSERT_EQ(d.init(plainalloc, plainfree, 100), 0); // requests nothing
    std::vector<uint8_t> out;
    EXPECT_EQ(d.lineA(17, 0, out), -1);
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
    EXPECT_GT(d.lineA(16, 0, out), 0);
    // Within an image every line has the image's width.
    EXPECT_EQ(d.lineA(15, 1, out), -1);
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
}

TEST_P(Lifecycle, WidthOutsideRunRangeRequestsNothing) {
    const direction &d = GetParam();
    for (int32_t width : {-1, 65536, INT32_MAX}) {
        resetlog();
        EXPECT_EQ(d.init(logalloc, logfree, width), -1) << width;
        EXPECT_TRUE(alog.sizes.empty());
    }
    resetlog();
    EXPECT_EQ(d.init(logalloc, logfree, 65535), 0);
    EXPECT_EQ(alog.sizes, (std::vector<int32_t>{131076, 131076}));
    d.exit(logfree);
}

INSTANTIATE_TEST_SUITE_P(Both, Lifecycle, testing::ValuesIn(directions),
                         [](const auto &info) { return std::string(info.param.name); });

// After exit and a new init the next line starts an image against an
// all-white reference line even with a non-zero line flag.
TEST(ExitEndsImage, EncoderStartsAgainstWhite) {
    std::vector<uint8_t> out;
    ASSERT_EQ(rencinit(plainalloc, plainfree, 16), 0);
    ASSERT_EQ(encodeA(16, 0, out), nbits(codeA));
    ASSERT_EQ(encodeA(16, 1, out), nbits(codeAA)); // against itself
    rencexit(plainfree);
    ASSERT_EQ(rencinit(plainalloc, plainfree, 16), 0);
    EXPECT_EQ(encodeA(16, 1, out), nbits(codeA));
    EXPECT_EQ(bitstr(out.data(), 0, nbits(codeA)), bitstr(bits(codeA).data(), 0, nbits(codeA)));
    rencexit(plainfree);
}

TEST(ExitEndsImage, DecoderStartsAgainstWhite) {
    int32_t width = 16;
    std::vector<uint8_t> out;
    ASSERT_EQ(rdecinit(plainalloc, plainfree, 16), 0);
    ASSERT_EQ(decodeA(16, 0, out), nbits(codeA));
    rdecexit(plainfree);
    ASSERT_EQ(rdecinit(plainalloc, plainfree, 16), 0);
    // "1" is V0: against all white a complete white line; against lineA
    // it would need more modes.
    const auto code = bits("1");
    std::vector<uint8_t> pixels(2, 0xFF);
    EXPECT_EQ(rdec(code.data(), 0, 1, pixels.data(), 0, &width, 1), 1);
    EXPECT_EQ(pixels, std::vector<uint8_t>(2, 0x00));
    rdecexit(plainfree);
}

// An init while the arrays are held does nothing, whatever its width: a
// non-zero line flag goes on with the image under way.
TEST(InitWhileHeld, EncoderGoesOnWithTheImage) {
    std::vector<uint8_t> out;
    ASSERT_EQ(rencinit(plainalloc, plainfree, 16), 0);
    ASSERT_EQ(encodeA(16, 0, out), nbits(codeA));
    for (int32_t width : {16, 100, -1, 65536}) {
        SCOPED_TRACE(width);
        ASSERT_EQ(rencinit(plainalloc, plainfree, width), 0);
        EXPECT_EQ(encodeA(16, 1, out), nbits(codeAA)); // against lineA
        EXPECT_EQ(bitstr(out.data(), 0, nbits(codeAA)),
                  bitstr(bits(codeAA).data(), 0, nbits(codeAA)));
    }
    rencexit(plainfree);
}

TEST(InitWhileHeld, DecoderGoesOnWithTheImage) {
    int32_t width = 16;
    std::vector<uint8_t> out;
    ASSERT_EQ(rdecinit(plainalloc, plainfree, 16), 0);
    ASSERT_EQ(decodeA(16, 0, out), nbits(codeA));
    for (int32_t w : {16, 100, -1, 65536}) {
        SCOPED_TRACE(w);
        ASSERT_EQ(rdecinit(plainalloc, plainfree, w), 0);
        // Against lineA, V0 V0 V0 is lineA again (against white the first
        // V0 alone would be a complete white line).
        const auto code = bits(codeAA);
        std::vector<uint8_t> pixels(2, 0xEE);
        EXPECT_EQ(rdec(code.data(), 0, nbits(codeAA), pixels.data(), 0, &width, 1), nbits(codeAA));
        EXPECT_EQ(pixels, line(lineA));
    }
    rdecexit(plainfree);
}
