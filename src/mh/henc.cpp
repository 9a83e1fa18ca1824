// The Modified Huffman line encoder: henc, and henceol, which appends EOL.
//
// Why it is fast: runs are found a word at a time, many per word on
// dithered lines and 32 bytes per step on blank ones (runscan.h), and each
// run becomes one or two code words (one more per 2560 pixels of a very long
// run) that the code writer ORs whole into its 64-bit accumulator, a white
// and a black terminating code as one word.
#include "common/export.h"
#include "common/runscan.h"
#include "mh/coders.h"
#include "mh/codetab.h"
#include "mh/codewriter.h"

namespace tarvex {
namespace {

// Bound: the run array on the stack holds the most runs of a line the
// coders take. A line narrow enough always fits; a wider one is scanned with
// the array's size as a bound, and one that needs more runs is turned away
// before anything is written. The line is scanned whole before any code is
// placed: the scan's loads then do not wait behind the code writer's
// branches. A blank line needs no scan: it is one white run.
inline int32_t encodeline(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                          int32_t dstoff, int32_t capacity, bool eol) {
    if (width > mhmaxwidth || !bitspan(srcoff, width) || !bitspan(dstoff, 0)) return -1;
    codewriter cw;
    cw.start(dst, dstoff, boundroom(dstoff, capacity));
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
        // The most bits the runs can take: a make-up and a terminating code
        // (25 bits at most) per run, and a 2560 make-up code per 2560 pixels
        // past the first. When they fit the room, no code word is tested.
        const int64_t worst = 25 * int64_t(n) + 13 * int64_t(width / 2560 + 1);
        if (cw.room >= worst) {
            int32_t i = 0;
            for (; i + 1 < n; i += 2)
                cw.putpair<false>(runs[i], runs[i + 1]);
            if (i < n) cw.putrun<false>(0, runs[i]);
        } else {
            int32_t i = 0;
            for (; i + 1 < n; i += 2)
                if (!cw.putpair(runs[i], runs[i + 1])) return -1;
            if (i < n && !cw.putrun(0, runs[i])) return -1;
        }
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
