// PackBits: penc packs one line of bytes into literal and repeat records,
// pdec unpacks one line's records.
//
// Why it is fast: the encoder works on whole runs found by the word scanners,
// never byte by byte. A stretch of bytes that all differ from their
// neighbours is taken in one step, and a literal record is copied straight
// from the source: the bytes waiting for a literal record are always the
// source bytes just before the read position, so no literal buffer is kept.
// The decoder copies and fills whole records with memcpy and memset.
#include "bytes/bytescan.h"
#include "frame/export.h"

#include <cstring>

namespace tarvex {
namespace {

// ---- Encoder output -----------------------------------------------------
//
// Invariant: o <= room. A record is written only after its whole size has
// been checked against room - o, so a record that does not fit leaves no
// byte of itself behind.
struct packout {
    uint8_t *out;
    size_t room;
    size_t o = 0;

    bool fits(size_t size) const { return size <= room - o; }

    // Literal record of the k bytes (1 to 128) at p.
    bool literal(const uint8_t *p, size_t k) {
        if (!fits(k + 1)) return false;
        out[o] = uint8_t(k - 1);
        std::memcpy(out + o + 1, p, k);
        o += k + 1;
        return true;
    }

    // Two-byte record: a repeat header (or 0x00 for one byte) and the value.
    bool pair(uint8_t header, uint8_t v) {
        if (!fits(2)) return false;
        out[o] = header;
        out[o + 1] = v;
        o += 2;
        return true;
    }
};

constexpr size_t maxrecord = 128;

} // namespace
} // namespace tarvex

using namespace tarvex;

TARVEX_EXPORT int32_t penc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                           int32_t dstoff, int32_t capacity) noexcept {
    const int64_t first = byteindex(dstoff);
    const int64_t len = linebytes(width);
    if (len <= 0) return endbits(first, 0);
    const uint8_t *s = src + byteindex(srcoff);
    const size_t n = size_t(len);
    packout w{dst + first, outroom(roundedroom(capacity), first)};

    // Literal bytes waiting for a record: s[i - lit, i). afterrun is the
    // mode: no single byte since the last run of three or more (or since the
    // line began), and then lit is 0.
    size_t lit = 0;
    bool afterrun = true;
    auto takeliteral = [&](size_t i, size_t k) {
        lit += k;
        for (; lit >= maxrecord; lit -= maxrecord)
            if (!w.literal(s + i + k - lit, maxrecord)) return false;
        return true;
    };

    size_t i = 0;
    while (i < n) {
        // s[i, j) are runs of one byte each.
        const size_t j = pairstart(s, i, n);
        if (j > i) {
            afterrun = false;
            if (!takeliteral(i, j - i)) return -1;
        }
        if (j == n) break;
        const size_t e = runend(s, j, n);
        const uint8_t v = s[j];
        size_t r = e - j;
        if (r >= 3) {
            if (lit > 0 && !w.literal(s + j - lit, lit)) return -1;
            lit = 0;
            afterrun = true;
            for (; r >= maxrecord; r -= maxrecord)
                if (!w.pair(0x81, v)) return -1;
            if (r >= 2 && !w.pair(uint8_t(257 - r), v)) return -1;
            if (r == 1 && !w.pair(0x00, v)) return -1;
        } else if (afterrun) {
            if (!w.pair(0xFF, v)) return -1;
        } else if (!takeliteral(j, 2)) {
            return -1;
        }
        i = e;
    }
    if (lit > 0 && !w.literal(s + n - lit, lit)) return -1;
    return endbits(first, w.o);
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
            if (dst) std::memset(dst + out, src[in], c);
            in++;
            out += c;
        }
    }
    return int32_t(8 * in);
}
