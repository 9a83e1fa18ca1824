// Painting a decoded line from its transition marks (marks.h).
#include "common/marks.h"

namespace tarvex {

namespace {

// Destination word i holds the pixels from 64 i - lead on: the end of pixel
// word i - 1 and the start of pixel word i. The last one is stored in part,
// up to the line's last byte, `nbytes` from dst.
template <bool shifted>
void paintwords(const uint64_t *words, uint8_t *dst, unsigned lead, size_t nbytes) {
    const size_t last = (nbytes - 1) >> 3;
    uint64_t carry = 0; // all ones when the pixel before the word is black
    uint64_t prev = 0;  // the previous pixel word
    size_t i = 0;
    if constexpr (!shifted) {
        // Four words at a time ahead of the last one.
        for (; i + 4 <= last; i += 4)
            carry = paintfour(words + i, dst + 8 * i, carry);
    }
    for (;; i++) {
        // Two words in three hold no mark on text: they are the colour of
        // the pixel before them.
        const uint64_t t = words[i];
        uint64_t px = carry;
        if (t) px ^= prefixxor(t);
        carry = 0 - (px & 1);
        const uint64_t word = shifted ? ((prev << 1) << (63 - lead)) | (px >> lead) : px;
        prev = px;
        if (i == last) {
            for (size_t b = 0; b < nbytes - 8 * last; b++)
                dst[8 * last + b] = uint8_t(word >> (56 - 8 * b));
            break;
        }
        storebe64(dst + 8 * i, word);
    }
}

// Puts back the bits of the line's first and last byte that are not the
// line's, from their values before painting.
void keepoutside(uint8_t *dst, unsigned lead, uint32_t width, uint8_t firstbyte, uint8_t lastbyte) {
    const size_t bits = size_t(lead) + width;
    const size_t nbytes = (bits + 7) >> 3;
    const unsigned tail = unsigned(bits & 7);
    const uint8_t after = tail ? uint8_t(~leadmask8(tail)) : 0;
    const uint8_t before = leadmask8(lead);
    if (nbytes == 1) {
        const uint8_t keep = uint8_t(before | after);
        dst[0] = uint8_t((dst[0] & ~keep) | (firstbyte & keep));
    } else {
        dst[0] = uint8_t((dst[0] & ~before) | (firstbyte & before));
        dst[nbytes - 1] = uint8_t((dst[nbytes - 1] & ~after) | (lastbyte & after));
    }
}

} // namespace

void codingmarks::paint(uint8_t *dst, unsigned lead, uint32_t width) const {
    const size_t nbytes = (size_t(lead) + width + 7) >> 3;
    const uint8_t firstbyte = dst[0];
    const uint8_t lastbyte = dst[nbytes - 1];
    if (lead == 0)
        paintwords<false>(words, dst, 0, nbytes); // lines on byte boundaries, the usual case
    else
        paintwords<true>(words, dst, lead, nbytes);
    keepoutside(dst, lead, width, firstbyte, lastbyte);
}

// The bits to keep are taken before the fill and put back with plain
// stores: a byte load right after the fill's wide stores would wait for
// them (the store cannot forward to it), a third of a white line's time.
void codingmarks::paintwhite(uint8_t *dst, unsigned lead, uint32_t width) {
    const size_t bits = size_t(lead) + width;
    const size_t nbytes = (bits + 7) >> 3;
    const unsigned tail = unsigned(bits & 7);
    const uint8_t before = leadmask8(lead);
    const uint8_t after = tail ? uint8_t(~leadmask8(tail)) : 0;
    const uint8_t first = uint8_t(dst[0] & (nbytes == 1 ? before | after : before));
    const uint8_t last = uint8_t(dst[nbytes - 1] & after);
    std::memset(dst, 0, nbytes);
    dst[0] = first;
    if (nbytes > 1) dst[nbytes - 1] = last;
}

} // namespace tarvex
