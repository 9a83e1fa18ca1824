// Arguments at the ends of the int32_t range: sizes are worked out without
// wrapping (the sanitizer build reports any signed overflow), and an output
// whose end position would not fit the int32_t result fails instead of
// returning a wrapped count.
#include "bytes/bytetest.h"
#include "bytes/escapebyte.h"
#include "tarvex.h"

#include <gtest/gtest.h>

using namespace bytetest;

namespace {

struct encoder {
    const char *name;
    encfn fn;
};
const encoder encoders[] = {
    {"penc", penc}, {"benc", benc}, {"genc", genc}, {"menc", menc}, {"senc", senc}};

} // namespace

TEST(ByteLimits, EncoderResultOverflowFails) {
    const bytes line = hx("00 00 41 42");
    for (const auto &e : encoders) {
        SCOPED_TRACE(e.name);
        sencreset();
        // Output from byte 268435455 on: any byte written would end at bit
        // 2^31, past INT32_MAX. Nothing may be written there.
        uint8_t dst[1] = {untouched};
        EXPECT_EQ(e.fn(line.data(), 0, 32, dst, INT32_MAX - 7, INT32_MAX), -1);
        // Width 0 still reports the skipped bytes, which do fit.
        EXPECT_EQ(e.fn(line.data(), 0, 0, dst, INT32_MAX, INT32_MAX), INT32_MAX - 7);
        EXPECT_EQ(dst[0], untouched);
    }
    sencreset();
}

TEST(ByteLimits, CapacityAtMaximum) {
    const bytes line = hx("00 00 41 42");
    for (const auto &e : encoders) {
        SCOPED_TRACE(e.name);
        sencreset();
        bytes dst(16, untouched);
        EXPECT_GT(e.fn(line.data(), 0, 32, dst.data(), 0, INT32_MAX), 0);
    }
    sencreset();
    bytes dst(4, untouched);
    tarvex::sencpending = {3, 0x44};
    EXPECT_EQ(sencflush(dst.data(), INT32_MAX, 0), 24);
    EXPECT_EQ(dst, hx("80 02 44 EE"));
    sencreset();
}

TEST(ByteLimits, DecoderWidthAtMaximum) {
    // A line of 2^28 bytes: the input runs out after the first record, which
    // is written; then -1.
    const int32_t width = INT32_MAX;
    const bytes packed = hx("FF 41");
    bytes dst(2, untouched);
    EXPECT_EQ(pdec(packed.data(), 0, 16, dst.data(), 0, &width), -1);
    EXPECT_EQ(dst, hx("41 41"));
    const bytes counted = hx("C2 41");
    dst.assign(2, untouched);
    EXPECT_EQ(bdec(counted.data(), 0, 16, dst.data(), 0, &width), -1);
    EXPECT_EQ(dst, hx("41 41"));
    const bytes solid = hx("82");
    dst.assign(2, untouched);
    EXPECT_EQ(gdec(solid.data(), 0, 8, dst.data(), 0, &width, 1, nullptr), -1);
    EXPECT_EQ(dst, hx("FF FF"));
    const bytes zero = hx("00 02 41");
    dst.assign(2, untouched);
    EXPECT_EQ(mdec(zero.data(), 0, 24, dst.data(), 0, &width), -1);
    EXPECT_EQ(dst, hx("41 41"));
    const bytes escaped = hx("80 01 41");
    dst.assign(2, untouched);
    EXPECT_EQ(sdecstream(escaped.data(), 0, 24, dst.data(), 0, &width), -1);
    EXPECT_EQ(dst, hx("41 41"));
}
