// What the byte encoders share on the output side: room and result sizes,
// the cursor their codes go through, with the room check and the few writes
// they are made of, and the set-up of one line around a coding function.
//
// Everything here is inline: the cursor lives in registers inside each
// encoder's loop, as a hand-written pointer and count would.
#pragma once

#include "bytes/bytescan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvex {

// ---- Room and result ----------------------------------------------------
//
// Worked out in 64 bits, like the line sizes.

// Output room of an encoder that writes from byte `first`, given `bytes`
// bytes of capacity. The result of a byte encoder is the bit position
// 8 * (first + written) as an int32_t; the room stops where that position
// would leave int32_t, so an output that could not be reported fails like any
// other output that does not fit. Never negative.
inline size_t outroom(int64_t bytes, int64_t first) {
    const int64_t limit = (INT32_MAX >> 3) - first;
    const int64_t room = bytes < limit ? bytes : limit;
    return room > 0 ? size_t(room) : 0;
}

// Capacity in bits rounded up to whole bytes: a partial byte still counts.
inline int64_t roundedroom(int32_t capacity) {
    return (int64_t(capacity) + 7) >> 3;
}

// The success result of a byte encoder.
inline int32_t endbits(int64_t first, size_t written) {
    return int32_t(8 * (first + int64_t(written)));
}

// ---- Output cursor ------------------------------------------------------
//
// Invariant: o <= room. Every put checks its whole code against room - o
// before any byte of it is written, so a code that does not fit leaves no
// byte of itself behind and the call reports false.
struct byteout {
    uint8_t *out;
    size_t room;
    size_t o = 0;

    bool fits(size_t size) const { return size <= room - o; }

    bool put1(uint8_t a) {
        if (o == room) return false;
        out[o++] = a;
        return true;
    }
    bool put2(uint8_t a, uint8_t b) {
        if (!fits(2)) return false;
        out[o] = a;
        out[o + 1] = b;
        o += 2;
        return true;
    }
    bool put3(uint8_t a, uint8_t b, uint8_t c) {
        if (!fits(3)) return false;
        out[o] = a;
        out[o + 1] = b;
        out[o + 2] = c;
        o += 3;
        return true;
    }

    // The header byte a, then the k bytes at p.
    bool putbytes(uint8_t a, const uint8_t *p, size_t k) {
        if (!fits(k + 1)) return false;
        out[o] = a;
        std::memcpy(out + o + 1, p, k);
        o += k + 1;
        return true;
    }
    // The header bytes a and b, then the k bytes at p.
    bool putbytes(uint8_t a, uint8_t b, const uint8_t *p, size_t k) {
        if (!fits(k + 2)) return false;
        out[o] = a;
        out[o + 1] = b;
        std::memcpy(out + o + 2, p, k);
        o += k + 2;
        return true;
    }
};

// ---- One line -----------------------------------------------------------
//
// The line is `len` bytes from byte srcoff >> 3 of src; its codes go to dst
// from byte dstoff >> 3, with `bytes` bytes of capacity (each encoder says
// how its capacity in bits becomes bytes). An empty line (len <= 0) codes to
// nothing. code(s, n, w) codes s[0, n), n >= 1, into w and returns false when
// the output does not fit, which makes the result -1.
using linecoder = bool (*)(const uint8_t *s, size_t n, byteout &w);

template <linecoder code>
inline int32_t encodeline(const uint8_t *src, int32_t srcoff, int64_t len, uint8_t *dst,
                          int32_t dstoff, int64_t bytes) {
    // Offsets are never negative, and the line ends at or before bit INT32_MAX.
    if (srcoff < 0 || dstoff < 0 || byteindex(srcoff) + len > (int64_t(INT32_MAX) + 1) / 8)
        return -1;
    const int64_t first = byteindex(dstoff);
    if (len <= 0) return endbits(first, 0);
    byteout w{dst + first, outroom(bytes, first)};
    if (!code(src + byteindex(srcoff), size_t(len), w)) return -1;
    return endbits(first, w.o);
}

} // namespace tarvex
