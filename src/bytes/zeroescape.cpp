// Zero-escape runs (the MSP version 2 scan-line scheme): menc codes one line,
// mdec decodes one.
// 0x00, n, v is a run of n copies of v (n from 1 to 255); a first byte k from
// 1 to 255 is followed by k literal bytes. Runs shorter than 5 bytes travel
// as literal bytes.
//
// Why it is fast: runs are found by the word scanners, stretches of single
// bytes are taken in one step, and literal stretches are copied straight from
// the source (the bytes waiting for a stretch are always the source bytes
// just before the read position).
#include "bytes/byteout.h"
#include "bytes/bytescan.h"
#include "common/export.h"

#include <cstring>

namespace tarvex {
namespace {

constexpr size_t maxstretch = 255;
constexpr size_t maxrun = 255;
constexpr size_t minrun = 5;

// Literal stretches (1 to 255 bytes after their length) and runs go through
// the cursor, which checks each code whole before writing it.
bool zeroline(const uint8_t *s, size_t n, byteout &w) {
    auto stretch = [&](const uint8_t *p, size_t k) { return w.putbytes(uint8_t(k), p, k); };
    auto run = [&](size_t count, uint8_t v) { return w.put3(0x00, uint8_t(count), v); };

    // Literal bytes waiting for a stretch: s[i - lit, i).
    size_t lit = 0;
    size_t i = 0;
    while (i < n) {
        // Everything before the next run of two or more is literal, and so
        // is that run when it is shorter than 5.
        const size_t j = pairstart(s, i, n);
        const size_t e = j < n ? runend(s, j, n) : n;
        const bool isrun = e - j >= minrun;
        const size_t end = isrun ? j : e;
        lit += end - i;
        for (; lit >= maxstretch; lit -= maxstretch)
            if (!stretch(s + end - lit, maxstretch)) return false;
        if (isrun) {
            if (lit > 0 && !stretch(s + j - lit, lit)) return false;
            lit = 0;
            size_t r = e - j;
            for (; r >= maxrun; r -= maxrun)
                if (!run(maxrun, s[j])) return false;
            if (r > 0 && !run(r, s[j])) return false;
        }
        i = e;
    }
    return lit == 0 || stretch(s + n - lit, lit);
}

} // namespace
} // namespace tarvex

using namespace tarvex;

TARVEX_EXPORT int32_t menc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                           int32_t dstoff, int32_t capacity) noexcept {
    return encodeline<zeroline>(src, srcoff, linebytes(width), dst, dstoff, roundedroom(capacity));
}

TARVEX_EXPORT int32_t mdec(const uint8_t *src, int32_t /*srcoff*/, int32_t avail, uint8_t *dst,
                           int32_t /*dstoff*/, const int32_t *width) noexcept {
    const int64_t len = linebytes(*width);
    if (len == 0) return 0;
    if (len < 0) return -1;
    // Invariants: in <= have, out <= need; every code is checked against
    // both before it reads or writes a byte.
    const size_t need = size_t(len);
    const size_t have = avail > 0 ? size_t(avail) >> 3 : 0;
    size_t in = 0, out = 0;
    while (out < need) {
        if (in == have) return -1;
        const uint8_t h = src[in++];
        if (h == 0x00) {
            // Run: count, then value; a count of 0 makes nothing.
            if (have - in < 2) return -1;
            const size_t n = src[in];
            if (n > need - out) return -1;
            if (dst) fillrun(dst + out, src[in + 1], n);
            in += 2;
            out += n;
        } else {
            const size_t n = h;
            if (n > have - in || n > need - out) return -1;
            if (dst) std::memcpy(dst + out, src + in, n);
            in += n;
            out += n;
        }
    }
    return int32_t(8 * in);
}
