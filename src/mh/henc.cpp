// The Modified Huffman line encoder: henc, and henceol, which appends EOL.
//
// Why it is fast: runs are found a word at a time, many per word on
// dithered lines and 32 bytes per step on blank ones (runscan.h), and each
// run becomes one or two code words (one more per 2560 pixels of a very long
// run) that the code writer ORs whole into its 64-bit accumulator, a white
// and a black terminating code as one word (rowcoder.h, which the
// whole-image encoder shares).
#include "common/export.h"
#include "mh/coders.h"
#include "mh/codetab.h"
#include "mh/codewriter.h"
#include "mh/rowcoder.h"

namespace tarvex {
namespace {

// Bound: the run array on the stack holds the most runs of a line the
// coders take; a line that needs more is turned away before anything is
// written (rowcoder.h).
inline int32_t encodeline(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                          int32_t dstoff, int32_t capacity, bool eol) {
    if (width > mhmaxwidth || !bitspan(srcoff, width) || !bitspan(dstoff, 0)) return -1;
    codewriter cw;
    cw.start(dst, dstoff, boundroom(dstoff, capacity));
    uint16_t runs[mhmaxruns];
    if (mhencoderow(cw, src, srcoff, width, runs, mhmaxruns) < 0) return -1;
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
