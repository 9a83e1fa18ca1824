// Shared test fixtures: real pages, random lines, and bit-level reference
// helpers that the fast code is checked against.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace testpages {

// A bilevel image as rows of packed bytes, MSB first, 1 = black (PBM order).
struct page {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0; // bytes per row: (width + 7) / 8
    std::vector<uint8_t> bits;
    const uint8_t *row(int32_t y) const { return bits.data() + size_t(y) * stride; }
    uint8_t *row(int32_t y) { return bits.data() + size_t(y) * stride; }
};

// Reads a binary (P4) PBM file; aborts the test program on error.
page loadpbm(const std::string &path);
// The shipped pages: the 1728-wide letter and the 603-wide halftone.
page letter();
page halftone();

// Bit k of a bit-addressed buffer, and setting it.
inline int getbit(const uint8_t *p, int64_t k) {
    return (p[k >> 3] >> (7 - (k & 7))) & 1;
}
inline void setbit(uint8_t *p, int64_t k, int v) {
    uint8_t m = uint8_t(0x80 >> (k & 7));
    p[k >> 3] = v ? uint8_t(p[k >> 3] | m) : uint8_t(p[k >> 3] & ~m);
}

// Runs of `width` pixels from bit `off`, white first, one pixel at a time.
std::vector<uint16_t> refruns(const uint8_t *p, int64_t off, int32_t width);

// A random line of `width` pixels with runs of random length up to
// `maxrun`, or with independent random pixels when maxrun is 0.
std::vector<uint8_t> randomline(std::mt19937 &rng, int32_t width, int32_t maxrun);

// A page of random lines, row y made by randomline with maxruns[y % size].
page randompage(std::mt19937 &rng, int32_t width, int32_t height,
                const std::vector<int32_t> &maxruns);

} // namespace testpages
