// The Modified Huffman row encoder shared by henc and the whole-image
// encoder: a line of pixels scanned into runs, then the runs as code words.
//
// Why it is fast: a blank line, most of a text page, needs no scan, it is
// one white run; other lines are scanned a word at a time (runscan.h), whole
// before any code is placed, so that the scan's loads do not wait behind the
// code writer's branches. When the room left holds the most the runs can
// take, the code words go in with no room check (the writer's unchecked
// forms), a white and a black terminating code as one word.
//
// Bounds: `runs` holds `limit` entries; a line that needs more is turned
// away before anything is written. A failed code word leaves the writer as
// codewriter.h says, and the caller gives up.
#pragma once

#include "common/runscan.h"
#include "mh/codewriter.h"

#include <cstdint>

namespace tarvex {

// The most bits `n` runs of a line of `width` pixels can take: a make-up and
// a terminating code (25 bits at most) per run, and a 2560 make-up code per
// 2560 pixels past the first.
inline int64_t mhrunsbits(int32_t n, int32_t width) {
    return 25 * int64_t(n) + 13 * int64_t(width / 2560 + 1);
}

// Places the code words of `n` runs (white first); false when they do not
// fit. Out of line, as a line of many runs is its own hot loop, and on a
// local copy of the writer, which the loop then keeps in registers.
[[gnu::noinline]] inline bool mhputrunsout(codewriter &to, const uint16_t *runs, int32_t n,
                                           int32_t width) {
    codewriter cw = to;
    int32_t i = 0;
    bool fits = true;
    if (cw.room >= mhrunsbits(n, width)) {
        for (; i + 1 < n; i += 2)
            cw.putpair<false>(runs[i], runs[i + 1]);
        if (i < n) cw.putrun<false>(0, runs[i]);
    } else {
        for (; fits && i + 1 < n; i += 2)
            fits = cw.putpair(runs[i], runs[i + 1]);
        if (fits && i < n) fits = cw.putrun(0, runs[i]);
    }
    to = cw;
    return fits;
}

// As mhputrunsout, through a copy of the caller's writer, whose address is
// then never taken: it stays in registers on the caller's other paths (a
// blank line is one code word).
inline bool mhputruns(codewriter &cw, const uint16_t *runs, int32_t n, int32_t width) {
    codewriter copy = cw;
    const bool fits = mhputrunsout(copy, runs, n, width);
    cw = copy;
    return fits;
}

// Codes the `width` pixels from bit `srcoff` of `src` into `cw`, and
// leaves their runs, white first, in `runs` (`limit` entries, at least 1):
// returns the number of runs (0 for an empty line, a width of 0 or less,
// which places nothing), or -1 when they are more than `limit` or their
// code words do not fit.
inline int32_t mhencoderow(codewriter &cw, const uint8_t *src, int32_t srcoff, int32_t width,
                           uint16_t *runs, int32_t limit) {
    if (width <= 0) return 0;
    if (blankline(src, srcoff, width)) {
        runs[0] = uint16_t(width);
        return cw.putrun(0, uint32_t(width)) ? 1 : -1;
    }
    // A line of w pixels has at most w + 1 runs.
    const int32_t n = width < limit ? scanruns(src, srcoff, width, runs)
                                    : scanruns<true>(src, srcoff, width, runs, limit);
    if (n < 0 || !mhputruns(cw, runs, n, width)) return -1;
    return n;
}

} // namespace tarvex
