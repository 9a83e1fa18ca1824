// PackBits: penc packs one line of bytes into literal and repeat records,
// pdec unpacks one line's records.
//
// Why it is fast: the encoder works on whole runs found by the word scanners,
// never byte by byte. A stretch of bytes that all differ from their
// neighbours is taken in one step, and a literal record is copied straight
// from the source: the bytes waiting for a literal record are always the
// source bytes just before the read position, so no literal buffer is kept.
// The decoder copies and fills whole records with memcpy and memset.
#include "bytes/byteout.h"
#include "bytes/bytescan.h"
#include "common/export.h"

#include <cstring>

namespace tarvex {
namespace {

constexpr size_t maxrecord = 128;

// Every record is written through the cursor, which checks its whole size
// first: a record that does not fit leaves no byte of itself behind.
bool packline(const uint8_t *s, size_t n, byteout &w) {
    // Literal bytes waiting for a record: s[i - lit, i). afterrun is the
    // mode: no single byte since the last run of three or more (or since the
    // line began), and then lit is 0.
    size_t lit = 0;
    bool afterrun = true;
    // Literal record of the k bytes (1 to 128) at p.
    auto literal = [&](const uint8_t *p, size_t k) { return w.putbytes(uint8_t(k - 1), p, k); };
    auto takeliteral = [&](size_t i, size_t k) {
        lit += k;
        for (; lit >= maxrecord; lit -= maxrecord)
            if (!literal(s + i + k - lit, maxrecord)) return false;
        return true;
    };

    size_t i = 0;
    while (i < n) {
        // s[i, j) are runs of one byte each.
        const size_t j = pairstart(s, i, n);
        if (j > i) {
            afterrun = false;
            if (!takeliteral(i, j - i)) return false;
        }
        if (j == n) break;
        const size_t e = runend(s, j, n);
        const uint8_t v = s[j];
        size_t r = e - j;
        // Two-byte records: a repeat header (or 0x00 for one byte) and the
        // value; two bytes right after a run are a repeat record too.
        if (r >= 3) {
            if (lit > 0 && !literal(s + j - lit, lit)) return false;
            lit = 0;
            afterrun = true;
            for (; r >= maxrecord; r -= maxrecord)
                if (!w.put2(0x81, v)) return false;
            if (r >= 2 && !w.put2(uint8_t(257 - r), v)) return false;
            if (r == 1 && !w.put2(0x00, v)) return false;
        } else if (afterrun) {
            if (!w.put2(0xFF, v)) return false;
        } else if (!takeliteral(j, 2)) {
            return false;
        }
        i = e;
    }
    return lit == 0 || literal(s + n - lit, lit);
}

} // namespace
} // namespace tarvex

using namespace tarvex;

TARVEX_EXPORT int32_t penc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                           int32_t dstoff, int32_t capacity) noexcept {
    return encodeline<packline>(src, srcoff, linebytes(width), dst, dstoff, roundedroom(capacity));
}

TARVEX_EXPORT int32_t pdec(const uint8_t *src, int32_t /*srcoff*/, int32_t avail, uint8_t *dst,
                           int32_t /*dstoff*/, const int32_t *width) noexcept {
    const int64_t len = linebytes(*width);
    if (len == 0) return 0;
    if (len < 0) return -1;
    // Invariants: in <= have, out <= need; every record is checked against
    // both before it reads or writes a byte.
    const size_t need = size_t(len);
    const size_t have = avail > 0 ? size_t(avail) >> 3 : 0;
    size_t in = 0, out = 0;
    while (out < need) {
        if (in == have) return -1;
        const uint8_t h = src[in++];
        if (h < 0x80) {
            const size_t k = size_t(h) + 1;
            if (k > have - in || k > need - out) return -1;
            if (dst) std::memcpy(dst + out, src + in, k);
            in += k;
            out += k;
        } else if (h > 0x80) {
            const size_t c = 257 - size_t(h);
            if (in == have || c > need - out) return -1;
            if (dst) fillrun(dst + out, src[in], c);
            in++;
            out += c;
        }
    }
    return int32_t(8 * in);
}
