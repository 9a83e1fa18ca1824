// The Modified Huffman line encoder: henc, and henceol, which appends EOL.
//
// Why it is fast: runs are found a word at a time, many per word on
// dithered lines and 32 bytes per step on blank ones (runscan.h), and each
// run becomes one or two code words (one more per 2560 pixels of a very long
// run) that the code writer ORs whole into its 64-bit accumulator.
#include "frame/export.h"
#include "frame/runscan.h"
#include "mh/coders.h"
#include "mh/codetab.h"
#include "mh/codewriter.h"

namespace tarvex {
namespace {

// True when the `width` (> 0) pixels from bit `srcoff` of `src` are all
// white. Blank lines are most of a text page: testing them a word at a time,
// stopping at the first black pixel, costs a fraction of a scan into runs.
// Reads only the bytes that hold the line's pixels.
inline bool blankline(const uint8_t *src, int32_t srcoff, int32_t width) {
    const uint8_t *base = src + (srcoff >> 3);
    const unsigned start = unsigned(srcoff & 7);
    const uint64_t end = uint64_t(start) + uint64_t(width);
    const size_t last = size_t((end - 1) >> 3); // the byte that holds the last pixel
    const uint8_t tail = (end & 7) ? leadmask8(unsigned(end & 7)) : 0xFF;
    if (last == 0) return (base[0] & (0xFFu >> start) & tail) == 0;
    if ((base[0] & (0xFFu >> start)) | (base[last] & tail)) return false;
    // Bytes 1 to last - 1 are the line's whole.
    size_t i = 1;
    for (; i + 32 <= last; i += 32)
        if (!solid32(base + i, 0)) return false;
    uint64_t any = 0;
    for (; i + 8 <= last; i += 8)
        any |= loadbe64(base + i, 8);
    for (; i < last; i++)
        any |= base[i];
    return any == 0;
}

// Bound: the run array on the stack holds the most runs of a line the
// coders take. A line narrow enough always fits; a wider one is scanned with
// the array's size as a bound, and one that needs more runs is turned away
// before anything is written. The line is scanned whole before any code is
// placed: the scan's loads then do not wait behind the code writer's
// branches. A blank line needs no scan: it is one white run.
inline int32_t encodeline(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                          int32_t dstoff, int32_t capacity, bool eol) {
    if (width > mhmaxwidth) return -1;
    codewriter cw;
    cw.start(dst, dstoff, capacity);
    if (width > 0 && blankline(src, srcoff, width)) {
        if (!cw.putrun(0, uint32_t(width))) return -1;
    } else {
        uint16_t runs[mhmaxruns];
        int32_t n = 0;
        if (width >= mhmaxruns)
            n = scanruns<true>(src, srcoff, width, runs, mhmaxruns);
        else if (width > 0)
            n = scanruns(src, srcoff, width, runs);
        if (n < 0) return -1;
        for (int32_t i = 0; i < n; i++)
            if (!cw.putrun(i & 1, runs[i])) return -1;
    }
    if (eol && !cw.put(eolcode.len, eolcode.code)) return -1;
    cw.finish();
    return cw.written();
}

} // namespace

int32_t henceol(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst, int32_t dstoff,
                int32_t capacity) noexcept {
    return encodeline(src, srcoff, width, dst, dstoff, capacity, true);
}

} // namespace tarvex

TARVEX_EXPORT int32_t henc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                           int32_t dstoff, int32_t capacity) noexcept {
    return tarvex::encodeline(src, srcoff, width, dst, dstoff, capacity, false);
}
