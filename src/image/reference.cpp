// The reentrant two-dimensional line calls: a reference line in caller
// memory (tarvex_ref_*) and the line coders over it (tarvex_2d_enc,
// tarvex_2d_dec).
//
// A tarvex_ref is a two-dimensional coder state (twod/rstate.h) and its
// two line arrays, all in the caller's block. The encoder keeps lines as
// runs and the decoder as edges (the positions where runs end); the
// reference line is kept in the form of whichever coder used it last and
// turned into the other in place, one pass over its runs, when the other
// coder comes to use it, so one reference line can serve an image that is
// both decoded and re-encoded line by line.
#include "common/export.h"
#include "common/runscan.h"
#include "twod/coders.h"

#include <cstddef>
#include <cstdint>
#include <new>

using namespace tarvex;

struct tarvex_ref {
    uint32_t magic;
    int32_t width;
    bool edges; // the reference line holds edges (else runs)
    rstate st;
};

namespace {

constexpr uint32_t refmagic = 0x54524546; // "TREF"

int64_t arraybytes(int32_t width) {
    return (int64_t(width) + 3) * 2;
}

bool validwidth(int32_t width) {
    return width >= 1 && width <= rmaxwidth;
}

bool valid(const tarvex_ref *r) {
    return r && r->magic == refmagic && validwidth(r->width);
}

// Runs (each of at least one pixel but the first, closed by 0, 0) into
// edges (closed by width, width), in place.
void toedges(uint16_t *l, int32_t width) {
    uint32_t sum = 0;
    int32_t i = 0;
    for (;; i++) {
        sum += l[i];
        l[i] = uint16_t(sum);
        if (sum >= uint32_t(width)) break;
    }
    l[i + 1] = l[i + 2] = uint16_t(width);
}

// Edges into runs, in place. Two edges at one place (an empty run, which
// horizontal mode can code) join the runs around them: the encoder's
// reference cursor needs every run but the first to hold a pixel.
void toruns(uint16_t *l, int32_t width) {
    uint32_t prev = 0;
    int32_t n = 0;
    for (int32_t i = 0;; i++) {
        const uint32_t e = l[i];
        const uint32_t run = e - prev;
        prev = e;
        if (n == 0)
            l[n++] = uint16_t(run);
        else if (((n - 1) & 1) == (i & 1))
            l[n - 1] = uint16_t(l[n - 1] + run);
        else if (run != 0)
            l[n++] = uint16_t(run);
        if (e >= uint32_t(width)) break;
    }
    l[n] = l[n + 1] = 0;
}

void makewhite(tarvex_ref *r) {
    r->st.ref[0] = uint16_t(r->width);
    r->st.ref[1] = r->st.ref[2] = 0;
    r->edges = false;
}

} // namespace

TARVEX_EXPORT int32_t tarvex_ref_size(int32_t width) noexcept {
    if (!validwidth(width)) return -1;
    return int32_t(sizeof(tarvex_ref) + alignof(tarvex_ref) + 2 * arraybytes(width));
}

TARVEX_EXPORT tarvex_ref *tarvex_ref_init(void *mem, int32_t size, int32_t width) noexcept {
    if (!mem || !validwidth(width) || size < tarvex_ref_size(width)) return nullptr;
    const uintptr_t a = reinterpret_cast<uintptr_t>(mem);
    const uintptr_t al = (a + alignof(tarvex_ref) - 1) & ~uintptr_t(alignof(tarvex_ref) - 1);
    tarvex_ref *r = new (reinterpret_cast<void *>(al)) tarvex_ref;
    uint8_t *arrays = reinterpret_cast<uint8_t *>(r + 1);
    r->magic = refmagic;
    r->width = width;
    r->st.first = reinterpret_cast<uint16_t *>(arrays);
    r->st.second = reinterpret_cast<uint16_t *>(arrays + arraybytes(width));
    r->st.capacity = width;
    r->st.width = width;
    r->st.lines = 1;
    r->st.coding = r->st.first;
    r->st.ref = r->st.second;
    makewhite(r);
    return r;
}

TARVEX_EXPORT int32_t tarvex_ref_set_pixels(tarvex_ref *r, const uint8_t *src,
                                            int32_t srcoff) noexcept {
    if (!valid(r) || !bitspan(srcoff, r->width)) return -1;
    if (!src) {
        makewhite(r);
        return 0;
    }
    const int32_t n = scanruns(src, srcoff, r->width, r->st.ref);
    r->st.ref[n] = r->st.ref[n + 1] = 0;
    r->edges = false;
    return 0;
}

TARVEX_EXPORT int32_t tarvex_ref_set_runs(tarvex_ref *r, const uint16_t *runs,
                                          int32_t count) noexcept {
    if (!valid(r) || !runs || count < 1) return -1;
    // Empty runs after the first join their neighbours, so the line is
    // stored with every run but the first at least one pixel long; checked
    // into the coding array, which is free between lines.
    uint16_t *out = r->st.coding;
    int64_t sum = 0;
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++) {
        const uint32_t run = runs[i];
        sum += run;
        if (sum > r->width) return -1;
        const int32_t colour = i & 1;
        if (n == 0) {
            if (colour) out[n++] = 0;
            out[n++] = uint16_t(run);
        } else if (((n - 1) & 1) == colour) {
            out[n - 1] = uint16_t(out[n - 1] + run);
        } else if (run != 0) {
            out[n++] = uint16_t(run);
        }
    }
    if (sum != r->width) return -1;
    out[n] = out[n + 1] = 0;
    rswap(r->st);
    r->edges = false;
    return 0;
}

TARVEX_EXPORT int32_t tarvex_2d_enc(tarvex_ref *r, const uint8_t *src, int32_t srcoff, uint8_t *dst,
                                    int32_t dstoff, int32_t capacity) noexcept {
    if (!valid(r) || !src || !dst || !bitspan(srcoff, r->width) || !bitspan(dstoff, 0) ||
        capacity < 0)
        return -1;
    if (r->edges) toruns(r->st.ref, r->width);
    r->edges = false;
    return rencline(r->st, src, srcoff, r->width, dst, dstoff, capacity);
}

TARVEX_EXPORT int32_t tarvex_2d_dec(tarvex_ref *r, const uint8_t *src, int32_t srcoff,
                                    int32_t avail, uint8_t *dst, int32_t dstoff) noexcept {
    if (!valid(r) || avail < 0 || !bitspan(srcoff, avail) || !bitspan(dstoff, r->width) ||
        (!src && avail > 0))
        return -1;
    if (!r->edges) toedges(r->st.ref, r->width);
    r->edges = true;
    if (!src) return -32767;
    return rdecline(r->st, src, srcoff, avail, dst, dstoff, r->width);
}
