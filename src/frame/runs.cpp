// Conversion between pixel lines and run arrays: arunlen and arl2bf.
//
// A run array holds 16-bit run lengths alternating white and black, white
// first (0 when the line starts black), summing to the line's width.
//
// Why it is fast: both work on 64 pixels at a time through run boundaries
// ("transitions": a 1 bit where a pixel differs from the one before it).
// The scanner loads 64 pixels as one big-endian word, turns it into its
// transition word with one shift and XOR, and reads the boundaries off with
// count-leading-zeros, one per run; a word without a boundary costs one
// step. The painter sets one transition bit per run and turns each finished
// word back into pixels with a prefix XOR (six shifts), storing whole words;
// a run that covers whole words is written with memset. Neither has a
// branch on a run's colour.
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
// the line covers [start, end) and lies in the first `nbytes` bytes. Words
// are taken at byte offsets 0, 8, 16, ... from base; `last` is the position
// of the latest run boundary, `prev` the colour of the pixel before the
// current word (white before the line).
// ---------------------------------------------------------------------------
TARVEX_EXPORT int32_t arunlen(const uint8_t *src, int32_t srcoff, int32_t width,
                              uint16_t *runs) noexcept {
    if (width <= 0)
        return 0;
    const uint8_t *base = src + (srcoff >> 3);
    const uint64_t start = uint64_t(srcoff & 7);
    const uint64_t end = start + uint64_t(width);
    const size_t nbytes = size_t((end + 7) >> 3);

    uint64_t last = start;
    uint64_t prev = 0;
    int32_t n = 0;
    for (uint64_t at = 0; at < end; at += 64) {
        const size_t bi = size_t(at >> 3);
        uint64_t w = loadbe64(base + bi, nbytes - bi);
        if (at == 0)
            w &= ~0ull >> start; // pixels ahead of the line count as white
        uint64_t t = w ^ ((w >> 1) | (prev << 63));
        prev = w & 1;
        if (end - at < 64)
            t &= ~(~0ull >> (end - at)); // no boundary at or past the end
        while (t) {
            const unsigned z = unsigned(std::countl_zero(t));
            t ^= (1ull << 63) >> z;
            runs[n++] = uint16_t(at + z - last);
            last = at + z;
        }
    }
    runs[n++] = uint16_t(end - last);
    return n;
}

// ---------------------------------------------------------------------------
// Painter
//
// State: `p` is the byte where the current 64-bit output word belongs and
// `pos` the position in that word where the next run starts. `t` holds the
// word's transitions so far; `carry` is all ones when the pixels before the
// word are black. `first` stays set until the first word has been stored,
// and `lead` is the number of bits ahead of the offset in the first byte,
// which are not ours.
// ---------------------------------------------------------------------------
namespace {

// Store the top `nbits` bits (1 to 64) of `word` at p, keeping the
// destination's bits before `from` in the first byte and those after the
// last painted bit in the last byte.
inline void storepart(uint8_t *p, uint64_t word, unsigned from, unsigned nbits) {
    const unsigned nb = (nbits + 7) >> 3;
    for (unsigned k = 0; k < nb; k++) {
        uint8_t pm = 0xFF; // bits of this byte that are painted
        if (k == 0)
            pm &= uint8_t(0xFFu >> from);
        if (k == nb - 1 && (nbits & 7))
            pm &= leadmask8(nbits & 7);
        const uint8_t v = uint8_t(word >> (56 - 8 * k));
        p[k] = pm == 0xFF ? v : uint8_t((p[k] & ~pm) | (v & pm));
    }
}

// Pixels from transitions: bit i becomes the XOR of bits 0 to i.
inline uint64_t prefixxor(uint64_t t) {
    t ^= t >> 1;
    t ^= t >> 2;
    t ^= t >> 4;
    t ^= t >> 8;
    t ^= t >> 16;
    t ^= t >> 32;
    return t;
}

} // namespace

TARVEX_EXPORT int32_t arl2bf(uint8_t *dst, int32_t dstoff, const uint16_t *runs,
                             int32_t count) noexcept {
    if (count <= 0)
        return 0;
    uint8_t *p = dst + (dstoff >> 3);
    const unsigned lead = unsigned(dstoff & 7);
    uint64_t pos = lead;
    uint64_t t = 0;
    uint64_t carry = 0;
    bool first = true;

    for (int32_t i = 0; i < count; i++) {
        pos += runs[i];
        if (pos >= 64) {
            // The run completes the word: store it, then any whole words
            // the run covers, all in the run's colour.
            const uint64_t word = prefixxor(t) ^ carry;
            if (first && lead)
                storepart(p, word, lead, 64);
            else
                storebe64(p, word);
            first = false;
            p += 8;
            carry = (word & 1) ? ~0ull : 0;
            t = 0;
            pos -= 64;
            if (pos >= 64) {
                const size_t bytes = size_t(pos >> 6) << 3;
                std::memset(p, int(carry & 0xFF), bytes);
                p += bytes;
                pos &= 63;
            }
        }
        // The next run starts here in the other colour; two boundaries at
        // one place (a run of 0) cancel.
        t ^= (1ull << 63) >> pos;
    }
    // Write what is left; nothing at all when the runs painted no pixel.
    const unsigned from = first ? lead : 0;
    if (pos > from)
        storepart(p, prefixxor(t) ^ carry, from, unsigned(pos));
    return 0;
}
