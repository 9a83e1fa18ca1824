// Contract checks of the fuzz targets: a broken promise aborts with the
// condition and place, so that libFuzzer keeps the input as a crasher and the
// replay driver fails its test.
#pragma once

#include <cstddef>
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
