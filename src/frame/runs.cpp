// Conversion between pixel lines and run arrays: arunlen and arl2bf.
//
// A run array holds 16-bit run lengths alternating white and black, white
// first (0 when the line starts black), summing to the line's width.
//
// Why it is fast: the scanner looks at 57 to 64 pixels per step. It loads
// the 64 bits that start at the current pixel as one big-endian word, turns
// the run's colour into 0 bits (XOR with all ones for black) and finds the
// next change with one count-leading-zeros; a long run costs one step per
// word. The painter gathers runs in a 64-bit accumulator and stores whole
// words, and a run that covers whole words is written with memset.
//
// Bounds: both work from the byte that holds the line's first pixel and
// touch no byte past the one that holds its last pixel (scanner) or the last
// painted pixel (painter), so a line that ends at the very end of the
// caller's buffer is safe. The painter reads only the first and last byte
// it paints, to keep the bits there that lie outside the painted span.
#include "frame/bitio.h"
#include "frame/export.h"

#include <bit>
#include <cstring>

using namespace tarvex;

// ---------------------------------------------------------------------------
// Scanner
//
// Positions are bit indices from `base`, the byte holding the first pixel:
// the line covers [start, end) and lies in the first `nbytes` bytes.
// ---------------------------------------------------------------------------
TARVEX_EXPORT int32_t arunlen(const uint8_t *src, int32_t srcoff, int32_t width,
                              uint16_t *runs) noexcept {
    if (width <= 0)
        return 0;
    const uint8_t *base = src + (srcoff >> 3);
    const uint64_t start = uint64_t(srcoff & 7);
    const uint64_t end = start + uint64_t(width);
    const size_t nbytes = size_t((end + 7) >> 3);

    uint64_t pos = start;
    uint64_t flip = 0; // 0 while scanning a white run, all ones for black
    int32_t n = 0;
    while (pos < end) {
        uint64_t q = pos;
        for (;;) {
            const size_t bi = size_t(q >> 3);
            const unsigned sh = unsigned(q & 7);
            // 1 bits mark pixels of the other colour; the sh bits shifted in
            // are 0 and so never look like a change.
            const uint64_t w = (loadbe64(base + bi, nbytes - bi) ^ flip) << sh;
            if (w) {
                q += unsigned(std::countl_zero(w));
                break;
            }
            q += 64 - sh;
            if (q >= end)
                break;
        }
        // A change found past the line's end (in padding bits, or in the
        // 1 bits that missing bytes give a black run) is cut at the end.
        if (q > end)
            q = end;
        runs[n++] = uint16_t(q - pos);
        pos = q;
        flip = ~flip;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Painter
//
// State: `p` is the byte where the accumulator's first byte belongs; `acc`
// holds `n` decided bits (0 to 63) in its top bits, the rest 0. `first` stays
// set until the accumulator's first byte has been stored, and `lead` is the
// number of bits in that byte ahead of the offset, which are not ours.
// ---------------------------------------------------------------------------
namespace {

// Store the accumulator's top `nbits` bits (1 to 64) at p, keeping the
// destination's bits before `from` in the first byte and those after the
// last painted bit in the last byte.
inline void storepart(uint8_t *p, uint64_t acc, unsigned from, unsigned nbits) {
    const unsigned nb = (nbits + 7) >> 3;
    for (unsigned k = 0; k < nb; k++) {
        uint8_t pm = 0xFF; // bits of this byte that are painted
        if (k == 0)
            pm &= uint8_t(0xFFu >> from);
        if (k == nb - 1 && (nbits & 7))
            pm &= leadmask8(nbits & 7);
        const uint8_t v = uint8_t(acc >> (56 - 8 * k));
        p[k] = pm == 0xFF ? v : uint8_t((p[k] & ~pm) | (v & pm));
    }
}

} // namespace

TARVEX_EXPORT int32_t arl2bf(uint8_t *dst, int32_t dstoff, const uint16_t *runs,
                             int32_t count) noexcept {
    if (count <= 0)
        return 0;
    uint8_t *p = dst + (dstoff >> 3);
    const unsigned lead = unsigned(dstoff & 7);
    unsigned n = lead;
    uint64_t acc = 0;
    bool first = true;

    for (int32_t i = 0; i < count; i++) {
        unsigned len = runs[i];
        if (len == 0)
            continue;
        const bool black = i & 1;
        const unsigned room = 64 - n;
        if (len < room) {
            if (black)
                acc |= (~0ull >> n) & ~(~0ull >> (n + len));
            n += len;
            continue;
        }
        // The run completes the accumulator's word.
        if (black)
            acc |= ~0ull >> n;
        if (first && lead) {
            storepart(p, acc, lead, 64);
        } else {
            storebe64(p, acc);
        }
        first = false;
        p += 8;
        len -= room;
        acc = 0;
        n = 0;
        if (len >= 64) {
            const size_t bytes = size_t(len >> 6) << 3;
            std::memset(p, black ? 0xFF : 0x00, bytes);
            p += bytes;
            len &= 63;
        }
        if (len) {
            if (black)
                acc = ~0ull << (64 - len);
            n = len;
        }
    }
    // Write what is left; nothing at all when the runs painted no pixel.
    const unsigned from = first ? lead : 0;
    if (n > from)
        storepart(p, acc, from, n);
    return 0;
}
