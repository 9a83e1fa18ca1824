// Splits a fuzz input into call parameters and payload. Parameters are read
// from the front; reading past the end gives zeros, so every input, however
// short, is a valid test case.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

struct input {
    const uint8_t *p;
    size_t n;

    uint8_t u8() {
        if (n == 0) return 0;
        n--;
        return *p++;
    }
    // High byte first; the two reads are sequenced (the operands of | are not).
    uint16_t u16() {
        const uint8_t hi = u8();
        return uint16_t(hi << 8 | u8());
    }
    // The next k bytes (fewer when the input is shorter).
    const uint8_t *take(size_t k, size_t *got) {
        *got = k < n ? k : n;
        const uint8_t *q = p;
        p += *got;
        n -= *got;
        return q;
    }
};

} // namespace fuzzing
