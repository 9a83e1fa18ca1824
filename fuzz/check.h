// Contract checks of the fuzz targets: a broken promise aborts with the
// condition and place, so that libFuzzer keeps the input as a crasher and the
// replay driver fails its test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "contract broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__);      \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// memcmp that also takes empty (possibly null) spans.
inline bool samebytes(const void *a, const void *b, size_t n) {
    return n == 0 || __builtin_memcmp(a, b, n) == 0;
}

// Rows of a bitmap equal in their first `columns` bits (padding ignored).
inline bool samerows(const uint8_t *a, const uint8_t *b, int64_t stride, int32_t columns,
                     int32_t rows) {
    const size_t rowbytes = size_t(columns + 7) / 8;
    const uint8_t last = uint8_t(0xFF00 >> (columns % 8 ? columns % 8 : 8));
    for (int32_t y = 0; y < rows; y++) {
        const uint8_t *p = a + size_t(y) * size_t(stride), *q = b + size_t(y) * size_t(stride);
        if (!samebytes(p, q, rowbytes - 1) || ((p[rowbytes - 1] ^ q[rowbytes - 1]) & last))
            return false;
    }
    return true;
}
