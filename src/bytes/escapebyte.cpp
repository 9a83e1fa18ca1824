// Escape-byte runs (the byte encoding of Sun raster files): senc codes the
// lines of an image as one stream, sencflush writes the run left open at the
// end, sencreset starts a new stream; sdec is a decoder entry that decodes
// nothing, sdecstream decodes a stream without state: runs may cross lines,
// so the caller hands it as many lines at once as it wants filled (the whole
// image, typically). 0x80 is the escape: 0x80 0x00 is the byte 0x80 itself, 0x80 n v
// is n + 1 copies of v; every other byte stands for itself.
//
// Why it is fast: the bytes that continue the current run are counted 8 at a
// time, so a long run costs a few word compares however many lines it spans.
#include "bytes/escapebyte.h"
#include "bytes/byteout.h"
#include "bytes/bytescan.h"
#include "common/export.h"

#include <cstring>

namespace tarvex {

pendingrun sencpending = {0, 0};

namespace {

constexpr int64_t maxcopies = 256; // one code 0x80 0xFF v
constexpr int64_t maxpending = 255;

// ---- Codes --------------------------------------------------------------
//
// Every code (1, 2 or 3 bytes) goes through the cursor, which checks it whole
// before any byte of it is written.

// The code of a run of 1 to 255 copies: one and two copies stand as plain
// bytes unless the value is the escape itself.
inline bool shortrun(byteout &w, int64_t c, uint8_t v) {
    if (c == 1) return v == 0x80 ? w.put2(0x80, 0x00) : w.put1(v);
    if (c == 2) return v == 0x80 ? w.put3(0x80, 0x01, 0x80) : w.put2(v, v);
    return w.put3(0x80, uint8_t(c - 1), v);
}

// A run of any positive length: 256-copy codes while more than 255 copies
// remain, then the rest, for which 2 copies are one 0x80 code.
inline bool run(byteout &w, int64_t c, uint8_t v) {
    if (c <= maxpending) return shortrun(w, c, v);
    for (; c > maxpending; c -= maxcopies)
        if (!w.put3(0x80, 0xFF, v)) return false;
    if (c >= 2) return w.put3(0x80, uint8_t(c - 1), v);
    if (c == 1) return shortrun(w, 1, v);
    return true;
}

bool escline(const uint8_t *s, size_t n, byteout &w) {
    // sencpending.count is kept up to date as runs start and end, also when
    // the call fails part way; the value is stored only on success.
    int32_t &count = sencpending.count;
    size_t i = 0;
    uint8_t cur;
    if (count == 0) {
        cur = s[0];
        count = 1;
        i = 1;
    } else {
        cur = sencpending.value;
    }
    while (i < n) {
        const size_t e = s[i] == cur ? runend(s, i, n) : i;
        int64_t length = int64_t(e - i) + count;
        i = e;
        if (i == n) {
            // The run reaches the end of the line and stays pending; only
            // its whole 256-copy blocks are written now.
            for (; length > maxpending; length -= maxcopies)
                if (!w.put3(0x80, 0xFF, cur)) return false;
            count = int32_t(length);
            break;
        }
        const uint8_t next = s[i++];
        count = 1;
        if (!run(w, length, cur)) return false;
        cur = next;
    }
    sencpending.value = cur;
    return true;
}

} // namespace
} // namespace tarvex

using namespace tarvex;

// Lines are whole 16-bit units.
TARVEX_EXPORT int32_t senc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                           int32_t dstoff, int32_t capacity) noexcept {
    return encodeline<escline>(src, srcoff, 2 * ((int64_t(width) + 15) >> 4), dst, dstoff,
                               roundedroom(capacity));
}

TARVEX_EXPORT int32_t sencflush(uint8_t *dst, int32_t capacity, int32_t dstoff) noexcept {
    if (dstoff < 0) return TARVEX_LINE_BAD;
    if (sencpending.count == 0) return 0;
    // A partly filled byte is never written over: output starts at the next
    // whole byte.
    const int64_t first = (int64_t(dstoff) + 7) >> 3;
    const int64_t room = roundedroom(capacity);
    byteout w{dst + first, room > 0 ? size_t(room) : 0};
    if (!run(w, sencpending.count, sencpending.value)) return -1;
    return int32_t(8 * w.o);
}

TARVEX_EXPORT int32_t sencreset(void) noexcept {
    sencpending.count = 0;
    return 0;
}

TARVEX_EXPORT int32_t sdec(const uint8_t * /*src*/, int32_t /*srcoff*/, int32_t /*avail*/,
                           uint8_t * /*dst*/, int32_t /*dstoff*/,
                           const int32_t * /*width*/) noexcept {
    return 0;
}

// The output is 2 * ((width + 15) / 16) bytes, as senc's lines: a whole image
// of h lines of u 16-bit units is the width 16 * u * h.
TARVEX_EXPORT int32_t sdecstream(const uint8_t *src, int32_t /*srcoff*/, int32_t avail,
                                 uint8_t *dst, int32_t /*dstoff*/, const int32_t *width) noexcept {
    const int64_t len = 2 * ((int64_t(*width) + 15) >> 4);
    if (len == 0) return 0;
    if (len < 0) return -1;
    // Invariants: in <= have, out <= need; plain stretches are cut to both
    // limits and an escape code is checked against both before it is used.
    const size_t need = size_t(len);
    const size_t have = avail > 0 ? size_t(avail) >> 3 : 0;
    size_t in = 0, out = 0;
    while (out < need) {
        if (in == have) return -1;
        if (src[in] != 0x80) {
            const size_t limit = have - in < need - out ? have - in : need - out;
            const void *esc = std::memchr(src + in, 0x80, limit);
            const size_t k = esc ? size_t(static_cast<const uint8_t *>(esc) - (src + in)) : limit;
            if (dst) std::memcpy(dst + out, src + in, k);
            in += k;
            out += k;
            continue;
        }
        if (have - in < 2) return -1;
        const size_t n = src[in + 1];
        if (n == 0) {
            if (dst) dst[out] = 0x80;
            in += 2;
            out += 1;
            continue;
        }
        if (have - in < 3 || n + 1 > need - out) return -1;
        if (dst) fillrun(dst + out, src[in + 2], n + 1);
        in += 3;
        out += n + 1;
    }
    return int32_t(8 * in);
}
