// Conversion between pixel lines and run arrays: arunlen and arl2bf.
//
// A run array holds 16-bit run lengths alternating white and black, white
// first (0 when the line starts black), summing to the line's width.
//
// Why it is fast: both work on 64 pixels at a time through run boundaries
// ("transitions": a 1 bit where a pixel differs from the one before it).
// The scanner (runscan.h) turns each 64-pixel word into its transition word
// and reads the boundaries off one bit-count instruction per run. The
// painter sets one transition bit per run and turns each finished word back
// into pixels with a prefix XOR (six shifts), storing whole words; a run that
// covers whole words is written with plain word stores. Neither has a branch
// on a run's colour.
//
// Bounds: both work from the byte that holds the line's first pixel and
// touch no byte past the one that holds its last pixel (scanner) or the last
// painted pixel (painter), so a line that ends at the very end of the
// caller's buffer is safe. The painter reads only the first and last byte
// it paints, to keep the bits there that lie outside the painted span.
#include "common/bitio.h"
#include "common/export.h"
#include "common/runscan.h"

#include <bit>

using namespace tarvex;

namespace {
// Runs are 16-bit, so lines are at most this wide (and have one run more).
constexpr int32_t maxwidth = 65535;
} // namespace

// ---------------------------------------------------------------------------
// Scanner (runscan.h)
// ---------------------------------------------------------------------------
TARVEX_EXPORT int32_t arunlen(const uint8_t *src, int32_t srcoff, int32_t width,
                              uint16_t *runs) noexcept {
    if (!bitspan(srcoff, width) || width > maxwidth) return TARVEX_LINE_BAD;
    if (width <= 0) return 0;
    return scanruns(src, srcoff, width, runs);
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
        if (k == 0) pm &= uint8_t(0xFFu >> from);
        if (k == nb - 1 && (nbits & 7)) pm &= leadmask8(nbits & 7);
        const uint8_t v = uint8_t(word >> (56 - 8 * k));
        p[k] = pm == 0xFF ? v : uint8_t((p[k] & ~pm) | (v & pm));
    }
}

} // namespace

TARVEX_EXPORT int32_t arl2bf(uint8_t *dst, int32_t dstoff, const uint16_t *runs,
                             int32_t count) noexcept {
    if (!bitspan(dstoff, 0) || count > maxwidth + 1) return TARVEX_LINE_BAD;
    if (count <= 0) return 0;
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
            // A plain loop: the fills are short (a line is a few hundred
            // bytes), where a string-store memset is slower.
            for (; pos >= 64; pos -= 64, p += 8)
                storebe64(p, carry);
        }
        // The next run starts here in the other colour; two boundaries at
        // one place (a run of 0) cancel.
        t ^= (1ull << 63) >> pos;
    }
    // Write what is left; nothing at all when the runs painted no pixel.
    const unsigned from = first ? lead : 0;
    if (pos > from) storepart(p, prefixxor(t) ^ carry, from, unsigned(pos));
    return 0;
}
