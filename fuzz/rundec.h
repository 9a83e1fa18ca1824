// Checks shared by the targets of the run-based decoders (hdec, hdeceol,
// rdec): a decoded line must be painted whole, at any destination offset,
// and nothing else may change.
#pragma once

#include "check.h"
#include "guardbuf.h"

#include <cstdint>

namespace fuzzing {

// Byte with its first n bits (0 to 8) set.
inline uint8_t leadbits(int n) {
    return uint8_t(0xFF00u >> n);
}

inline int bitat(const uint8_t *p, int64_t k) {
    return (p[k >> 3] >> (7 - (k & 7))) & 1;
}

// Bytes of a destination for a line of `width` pixels at bit `off`.
inline size_t linebytes(int32_t off, int32_t width) {
    return (size_t(off) + size_t(width > 0 ? width : 0) + 7) / 8;
}

// A destination line placed against the guard page: `bytes` bytes of `fill`.
struct destline {
    guardbuf buf;
    int32_t off = 0;
    uint8_t fill = 0;
    uint8_t *place(int32_t offset, int32_t width, uint8_t f) {
        off = offset;
        fill = f;
        return buf.place(linebytes(offset, width), f);
    }
    // Every byte still the fill: a failed decoder painted nothing.
    bool untouched() const {
        for (size_t i = 0; i < buf.size(); i++)
            if (buf.data()[i] != fill) return false;
        return true;
    }
    // Bits outside the line still hold the fill.
    bool outsidekept(int32_t width) const {
        const int64_t end = int64_t(off) + (width > 0 ? width : 0);
        for (int64_t k = 0; k < int64_t(buf.size()) * 8; k++)
            if ((k < off || k >= end) && bitat(buf.data(), k) != bitat(&fill, k & 7)) return false;
        return true;
    }
};

// The same line in two destinations of opposite fills: every pixel was
// painted (the two agree) and only the line's pixels changed.
inline bool samepixels(const destline &a, const destline &b, int32_t width) {
    for (int32_t x = 0; x < width; x++)
        if (bitat(a.buf.data(), a.off + x) != bitat(b.buf.data(), b.off + x)) return false;
    return a.outsidekept(width) && b.outsidekept(width);
}

} // namespace fuzzing
