// The two-dimensional line encoder: rencinit, renc, rencexit.
//
// A line is scanned into runs once by the shared run scanner; the modes are then chosen
// from run boundaries alone, with a cursor on the coding line for a1 and a2
// and one on the reference line for b1 and b2, both moving forward only,
// so a line costs time in proportion to its runs and no pixel is visited
// twice.
#include "common/export.h"
#include "common/runscan.h"
#include "mh/codetab.h"
#include "mh/codewriter.h"
#include "twod/coders.h"
#include "twod/modes.h"
#include "twod/refscan.h"

namespace tarvex {

namespace {

template <bool checked>
inline bool modes(codewriter &cw, const uint16_t *cod, const uint16_t *ref, uint32_t w) {
    uint32_t a0 = 0;
    // Coding-line cursor: a1 is the end of run k, the run that holds a0, a2
    // the end of run k + 1. Each mode moves it by a known number of runs,
    // with no search: a pass leaves a0 inside run k, a vertical mode moves
    // a0 to a1 and a horizontal one to a2, and every run after the first
    // has at least one pixel, so a0 is then inside run k + 1 or k + 2.
    // Runs alternate from white, so a0's colour is k's parity: no colour
    // is kept apart from k.
    uint32_t k = 0;
    uint32_t a1 = cod[0];
    uint32_t a2 = a1 + cod[1];
    uint32_t b1 = ref[0];
    uint32_t b2 = b1 + ref[1];
    refcursor cur(ref);

    for (;;) {
        const uint32_t d = a1 - b1 + 3; // vertical when a1 - b1 is -3 to +3
        uint32_t flipped = 0;
        if (b2 < a1) {
            // a0 stays short of a1, so inside the line.
            if (!cw.put<checked>(passcode.len, passcode.code)) return false;
            a0 = b2;
        } else if (d <= 6) {
            if (!cw.put<checked>(vertcodes[d].len, vertcodes[d].code)) return false;
            a0 = a1;
            flipped = 1;
            if (a0 >= w) break;
            k += 1;
            a1 = a2;
            a2 = a1 + cod[k + 1];
        } else {
            if (!cw.put<checked>(horizcode.len, horizcode.code) ||
                !cw.putrun<checked>(int(k & 1), a1 - a0) ||
                !cw.putrun<checked>(int(~k & 1), a2 - a1))
                return false;
            a0 = a2;
            if (a0 >= w) break;
            k += 2;
            a1 = a2 + cod[k];
            a2 = a1 + cod[k + 1];
        }
        cur.find(a0, flipped, b1, b2);
    }

    return true;
}

} // namespace

int32_t rencline(rstate &st, const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                 int32_t dstoff, int32_t capacity) {
    uint16_t *cod = st.coding;
    const uint32_t w = uint32_t(width);
    codewriter cw;
    cw.start(dst, dstoff, boundroom(dstoff, capacity));

    // A blank line under a blank one, most lines of a text page, is one V0:
    // the blank test is cheaper than a scan into runs.
    if (width > 0 && st.ref[0] == w && blankline(src, srcoff, width)) {
        if (!cw.put(vertcodes[3].len, vertcodes[3].code)) return TARVEX_LINE_BAD;
        cod[0] = uint16_t(w);
        cod[1] = 0;
        cod[2] = 0;
        cw.finish();
        rswap(st);
        return cw.written();
    }

    const int32_t nruns = width > 0 ? scanruns<false, skip::words>(src, srcoff, width, cod) : 0;
    cod[nruns] = 0;
    cod[nruns + 1] = 0;

    // The most bits a line can take: a vertical mode or half a horizontal
    // one per coding run (28 bits at most), a pass per two reference runs,
    // and a 2560 make-up code per 2560 pixels past the first.
    const int64_t worst = 28 * int64_t(nruns + 2) + 2 * int64_t(w + 4) + 13 * int64_t(w / 2560 + 1);
    const bool ok =
        cw.room >= worst ? modes<false>(cw, cod, st.ref, w) : modes<true>(cw, cod, st.ref, w);
    if (!ok) return TARVEX_LINE_BAD;

    cw.finish();
    rswap(st);
    return cw.written();
}

} // namespace tarvex

using namespace tarvex;

// ---------------------------------------------------------------------------
// Exports, over the encoder's one process-wide state.
// ---------------------------------------------------------------------------
namespace {
rstate rencstate;
}

TARVEX_EXPORT int32_t rencinit(tarvex_alloc_fn alloc, tarvex_free_fn release,
                               int32_t width) noexcept {
    return rinit(rencstate, alloc, release, width);
}

TARVEX_EXPORT int32_t renc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                           int32_t dstoff, int32_t capacity, int32_t flag) noexcept {
    if (!bitspan(srcoff, width) || !bitspan(dstoff, 0)) return TARVEX_LINE_BAD;
    if (!rbegin(rencstate, width, flag, rdir::enc)) return TARVEX_LINE_BAD;
    return rencline(rencstate, src, srcoff, width, dst, dstoff, capacity);
}

TARVEX_EXPORT void rencexit(tarvex_free_fn release) noexcept {
    rexit(rencstate, release);
}
