// Bit-order reversal inside bytes.
#include "tarvex.h"

#include <gtest/gtest.h>

#include <vector>

using bytes = std::vector<uint8_t>;

// Offsets must fall on byte boundaries, but the width need not: width 9 converts two whole bytes
// and still returns 9. A refused call leaves all six destination bytes at EE.
TEST(Mirror, Cases) {
    const bytes src{0x01, 0x02, 0x80, 0xF0, 0x0F, 0x33};
    struct Case {
        int32_t soff, avail, doff, width, result;
        bytes after; // destination of 6 bytes, first filled with 0xEE
    } cases[] = {
        {0, 48, 0, 48, 48, {0x80, 0x40, 0x01, 0x0F, 0xF0, 0xCC}},
        {0, 48, 0, 9, 9, {0x80, 0x40, 0xEE, 0xEE, 0xEE, 0xEE}}, // last byte converted whole
        {8, 40, 16, 16, 16, {0xEE, 0xEE, 0x40, 0x01, 0xEE, 0xEE}},
        {0, 48, 0, 0, 0, bytes(6, 0xEE)},
        {0, 7, 0, 8, -1, bytes(6, 0xEE)}, // too few available bits
        {0, 8, 0, 8, 8, {0x80, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {4, 48, 0, 8, -1, bytes(6, 0xEE)}, // misaligned source
        {0, 48, 4, 8, -1, bytes(6, 0xEE)}, // misaligned destination
        {-8, 48, 0, 8, -1, bytes(6, 0xEE)}, // negative offsets: outside the buffers
        {0, 48, -8, 8, -1, bytes(6, 0xEE)},
        {0, 48, 0, -8, -1, bytes(6, 0xEE)}, // negative width
    };
    for (const auto &c : cases) {
        bytes dst(6, 0xEE);
        // mirror takes the width by address, so a copy is passed and checked afterwards for being
        // unchanged.
        const int32_t width = c.width;
        EXPECT_EQ(mirror(src.data(), c.soff, c.avail, dst.data(), c.doff, &width), c.result)
            << "width " << c.width;
        EXPECT_EQ(dst, c.after) << "width " << c.width;
        EXPECT_EQ(width, c.width);
    }
}

TEST(Mirror, InPlaceTwiceRestores) {
    bytes buf(256);
    // Each byte value occurs once, at the index equal to it, so the loop below can use i as the
    // original byte.
    for (int i = 0; i < 256; i++)
        buf[size_t(i)] = uint8_t(i);
    const bytes orig = buf;
    const int32_t width = 2048;
    // Source and destination are the same buffer, so mirror must read a byte before it overwrites
    // it.
    ASSERT_EQ(mirror(buf.data(), 0, 2048, buf.data(), 0, &width), 2048);
    EXPECT_NE(buf, orig);
    for (int i = 0; i < 256; i++) {
        // Bit b moves to bit 7 - b, worked out one bit at a time: 0x02 becomes 0x40.
        unsigned r = 0;
        for (int b = 0; b < 8; b++)
            r |= ((i >> b) & 1u) << (7 - b);
        ASSERT_EQ(buf[size_t(i)], r);
    }
    ASSERT_EQ(mirror(buf.data(), 0, 2048, buf.data(), 0, &width), 2048);
    EXPECT_EQ(buf, orig);
}

TEST(Mirror, NullDestinationIsRejected) {
    const uint8_t src[1] = {0x01};
    const int32_t width = 8;
    // The other arguments are valid, so the null pointer alone causes the -1; gdec, by contrast,
    // accepts one.
    EXPECT_EQ(mirror(src, 0, 8, nullptr, 0, &width), -1);
}
