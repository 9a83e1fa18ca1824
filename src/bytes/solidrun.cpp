// Solid runs and bit strings (the GEM IMG scheme): genc codes one line,
// gdec decodes one. Runs of two or more all-white (0x00) or all-black (0xFF)
// bytes become one-byte codes, colour in bit 7 and length in bits 0 to 6;
// every other byte goes into a literal string 0x80, n, then n bytes (n from
// 1 to 127). The decoder also takes the pattern runs other writers use
// (0x00, n, then a pattern of the file's pattern length, n times) and the
// vertical replication record 00 00 FF n ahead of a line, whose count it
// hands to the caller.
//
// Why it is fast: the next solid run is found 8 bytes at a time, and literal
// strings are copied straight from the source (the bytes waiting for a
// string are always the source bytes just before the read position).
#include "bytes/byteout.h"
#include "bytes/bytescan.h"
#include "common/export.h"

#include <cstring>

namespace tarvex {
namespace {

// First k >= i with p[k] == p[k + 1], p[k] being 0x00 or 0xFF, and k + 1 < n:
// where the next solid run starts; n when there is none.
size_t solidstart(const uint8_t *p, size_t i, size_t n) {
    size_t k = i;
    for (; k + 9 <= n; k += 8) {
        const uint64_t a = loadle64(p + k);
        const uint64_t same = zerobytes(a ^ loadle64(p + k + 1));
        const uint64_t solid = zerobytes(a) | zerobytes(~a);
        if ((same & solid) != 0) return k + firstbyte(same & solid);
    }
    for (; k + 1 < n; k++)
        if (p[k] == p[k + 1] && (p[k] == 0x00 || p[k] == 0xFF)) return k;
    return n;
}

constexpr size_t maxstring = 127;
constexpr size_t maxsolid = 127;

bool solidline(const uint8_t *s, size_t n, byteout &w) {
    // Literal string of the k bytes (1 to 127) at p.
    auto string = [&](const uint8_t *p, size_t k) { return w.putbytes(0x80, uint8_t(k), p, k); };

    // Literal bytes waiting for a string: s[i - lit, i).
    size_t lit = 0;
    size_t i = 0;
    while (i < n) {
        const size_t j = solidstart(s, i, n);
        lit += j - i;
        for (; lit >= maxstring; lit -= maxstring)
            if (!string(s + j - lit, maxstring)) return false;
        if (j == n) break;
        if (lit > 0 && !string(s + j - lit, lit)) return false;
        lit = 0;
        const size_t e = runend(s, j, n);
        const uint8_t colour = s[j] & 0x80;
        size_t r = e - j;
        for (; r > maxsolid - 1; r -= maxsolid)
            if (!w.put1(uint8_t(colour | maxsolid))) return false;
        if (r > 0 && !w.put1(uint8_t(colour | r))) return false;
        i = e;
    }
    return lit == 0 || string(s + n - lit, lit);
}

} // namespace
} // namespace tarvex

using namespace tarvex;

TARVEX_EXPORT int32_t genc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                           int32_t dstoff, int32_t capacity) noexcept {
    return encodeline<solidline>(src, srcoff, linebytes(width), dst, dstoff, roundedroom(capacity));
}

TARVEX_EXPORT int32_t gdec(const uint8_t *src, int32_t /*srcoff*/, int32_t avail, uint8_t *dst,
                           int32_t /*dstoff*/, const int32_t *width, int32_t patlen,
                           int32_t *repeat) noexcept {
    const int64_t len = linebytes(*width);
    if (repeat) *repeat = 1;
    if (len < 0 || patlen < 1) return -1;
    // Invariants: in <= have, out <= need; every code is checked against
    // both before it reads or writes a byte.
    const size_t need = size_t(len);
    const size_t have = avail > 0 ? size_t(avail) >> 3 : 0;
    const size_t pattern = size_t(patlen);
    size_t in = 0, out = 0;
    if (have >= 4 && src[0] == 0x00 && src[1] == 0x00 && src[2] == 0xFF) {
        if (repeat) *repeat = src[3];
        in = 4;
    }
    while (out < need) {
        if (in == have) return -1;
        const uint8_t h = src[in++];
        if (h == 0x00) {
            // Pattern run: n copies of the next patlen bytes.
            if (in == have || pattern > have - in - 1) return -1;
            const size_t n = src[in++];
            if (n * pattern > need - out) return -1;
            if (dst) {
                if (pattern == 1) {
                    fillrun(dst + out, src[in], n);
                } else {
                    for (size_t k = 0; k < n; k++)
                        std::memcpy(dst + out + k * pattern, src + in, pattern);
                }
            }
            in += pattern;
            out += n * pattern;
        } else if (h == 0x80) {
            // Bit string: n literal bytes.
            if (in == have) return -1;
            const size_t n = src[in++];
            if (n > have - in || n > need - out) return -1;
            if (dst) std::memcpy(dst + out, src + in, n);
            in += n;
            out += n;
        } else {
            // Solid run: colour in bit 7, 1 to 127 bytes.
            const size_t n = h & 0x7F;
            if (n > need - out) return -1;
            if (dst) std::memset(dst + out, (h & 0x80) ? 0xFF : 0x00, n);
            out += n;
        }
    }
    return int32_t(8 * in);
}
