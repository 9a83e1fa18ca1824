// Count-byte runs (the PCX scheme): benc codes one line of bytes, bdec
// decodes one line. A byte of 0xC0 or more is a count byte (count in its low
// six bits) followed by the value; every other byte stands for itself.
//
// Why it is fast: both directions move stretches of plain bytes (below 0xC0)
// as one copy, found 8 bytes at a time, and fill counted runs with memset.
#include "bytes/byteout.h"
#include "bytes/bytescan.h"
#include "common/export.h"

#include <cstring>

namespace tarvex {
namespace {

constexpr uint64_t bytes80 = 0x8080808080808080u;

// Number of bytes from p[0] (at most n) that are below 0xC0 and so stand for
// themselves. A byte is 0xC0 or more when its two top bits are both set.
size_t plainbytes(const uint8_t *p, size_t n) {
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const uint64_t x = loadle64(p + k);
        const uint64_t counts = x & (x << 1) & bytes80;
        if (counts != 0) return k + firstbyte(counts);
    }
    while (k < n && p[k] < 0xC0)
        k++;
    return k;
}

constexpr size_t maxcount = 63;

bool countline(const uint8_t *s, size_t n, byteout &w) {
    size_t i = 0;
    while (i < n) {
        // s[i, j) are runs of one byte each: plain bytes travel as
        // themselves, the others as the count code 0xC1 and the byte.
        const size_t j = pairstart(s, i, n);
        if (w.fits(2 * (j - i))) {
            // Room for the worst case: no check per byte.
            for (; i < j; i++) {
                if (s[i] >= 0xC0) w.out[w.o++] = 0xC1;
                w.out[w.o++] = s[i];
            }
        }
        while (i < j) {
            const size_t k = plainbytes(s + i, j - i);
            if (!w.fits(k)) {
                // What fits is written, as far as the output goes.
                std::memcpy(w.out + w.o, s + i, w.room - w.o);
                return false;
            }
            std::memcpy(w.out + w.o, s + i, k);
            w.o += k;
            i += k;
            if (i < j) {
                if (!w.put2(0xC1, s[i])) return false;
                i++;
            }
        }
        if (j == n) break;
        // A run of two or more: codes of 63 from its start, the last one
        // with the rest of 1 to 63. The run is checked whole before any of
        // its codes is written.
        const size_t e = runend(s, j, n);
        const uint8_t v = s[j];
        const size_t r = e - j;
        const size_t full = (r - 1) / maxcount;
        if (!w.fits(2 * (full + 1))) return false;
        for (size_t q = 0; q < full; q++)
            w.put2(0xFF, v);
        w.put2(uint8_t(0xC0 + r - maxcount * full), v);
        i = e;
    }
    return true;
}

} // namespace
} // namespace tarvex

using namespace tarvex;

// The capacity is spent in bits, 8 per output byte: only whole bytes of it
// can be used.
TARVEX_EXPORT int32_t benc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                           int32_t dstoff, int32_t capacity) noexcept {
    return encodeline<countline>(src, srcoff, linebytes(width), dst, dstoff,
                                 int64_t(capacity) >> 3);
}

TARVEX_EXPORT int32_t bdec(const uint8_t *src, int32_t /*srcoff*/, int32_t avail, uint8_t *dst,
                           int32_t /*dstoff*/, const int32_t *width) noexcept {
    const int64_t len = linebytes(*width);
    if (len == 0) return 0;
    if (len < 0) return -1;
    // Invariants: in <= have, out <= need; plain stretches are cut to both
    // limits and a count code is checked against both before it is used.
    const size_t need = size_t(len);
    const size_t have = avail > 0 ? size_t(avail) >> 3 : 0;
    size_t in = 0, out = 0;
    while (out < need) {
        if (in == have) return -1;
        const uint8_t h = src[in];
        if (h < 0xC0) {
            const size_t limit = have - in < need - out ? have - in : need - out;
            const size_t k = plainbytes(src + in, limit);
            if (dst) std::memcpy(dst + out, src + in, k);
            in += k;
            out += k;
            continue;
        }
        in++;
        const size_t c = size_t(h) - 0xC0;
        if (in == have || c > need - out) return -1;
        if (dst) fillrun(dst + out, src[in], c);
        in++;
        out += c;
    }
    return int32_t(8 * in);
}
