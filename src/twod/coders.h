// The two-dimensional line coders over an explicit state. The exports run
// them on one process-wide state per direction; nothing here names it.
#pragma once

#include "twod/rstate.h"

#include <cstdint>

namespace tarvex {

// Codes one line of `width` pixels against st.ref, from st.coding's runs,
// and on success makes it the reference line. Needs rbegin(st, width, ...,
// rdir::enc) to have succeeded. Returns the bits written, or -1 when a code word
// does not fit the capacity (the reference line is then unchanged).
int32_t rencline(rstate &st, const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                 int32_t dstoff, int32_t capacity);

// Decodes one line against st.ref and on success paints it (unless dst is
// null) and makes it the reference line. Needs rbegin(st, width, ...,
// rdir::dec) to have succeeded. Returns the bits consumed, TARVEX_LINE_SHORT when the
// input runs out or holds no mode code, or -1 for an invalid code or a line
// that does not fit the width; on failure nothing is painted and the
// reference line is unchanged.
int32_t rdecline(rstate &st, const uint8_t *src, int32_t srcoff, int32_t availbits, uint8_t *dst,
                 int32_t dstoff, int32_t width);

// The stricter rules of a decoder that frames rows itself: eleven or more 0
// bits inside a horizontal-mode run (an EOL or twelve 0 bits, which rdec
// skips there) fail the line, and so does a vertical code that puts a1 at
// a0 (a run of 0; a1 = 0 as the first change, a line that begins black,
// stays legal). `accept`, when set, is shown the bits a line took before
// anything is painted: false fails the line with -1, nothing painted and
// the reference line unchanged.
struct rdecrules {
    bool (*accept)(void *ctx, int32_t bits) = nullptr;
    void *ctx = nullptr;
};

// rdecline under those rules.
int32_t rdecline(rstate &st, const uint8_t *src, int32_t srcoff, int32_t availbits, uint8_t *dst,
                 int32_t dstoff, int32_t width, const rdecrules &rules);

} // namespace tarvex
