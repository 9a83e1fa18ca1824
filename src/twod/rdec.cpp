// The two-dimensional line decoder: rdecinit, rdec, rdecexit.
//
// A line is decoded into the positions where its runs end ("edges"),
// relative to the reference line (the previous line of the image), and
// painted only once the whole line has decoded, so a failed line leaves the
// destination and the reference line as they were and can be retried.
//
// Why it is fast: a 64-bit window, reloaded every eight modes, unrolled,
// feeds one 7-bit lookup per mode and one 13-bit lookup per run code;
// vertical and pass modes, nine modes in ten on text, share one path with
// no branch on the mode; b1 is read off the reference line's edges by a
// cursor that only moves forward (edgescan.h); the line is painted from
// marks made while decoding, a few operations per 64 pixels (common/marks.h); and
// a white line under a white one is a single fill.
#include "common/export.h"
#include "common/marks.h"
#include "mh/codetab.h"
#include "twod/bitwin.h"
#include "twod/coders.h"
#include "twod/edgescan.h"
#include "twod/modes.h"
#include "twod/rstate.h"

#include <array>
#include <cstring>

namespace tarvex {

static_assert(uint32_t(rmaxwidth) <= codingmarks::widest, "the widest line fits the marks");

namespace {

// Result when a code word reaches past the available bits, or six 0 bits
// (an EOL code or fill) stand where a mode is expected.
constexpr int32_t rdecshort = TARVEX_LINE_SHORT;

// Run lengths are capped here while make-up codes add up; any capped run
// is far past the widest line, so the line fails as it would uncapped.
constexpr uint32_t runcap = 1u << 20;

// The mode code lengths of modesteps, one byte each: the window's next
// shift waits on this load alone, with no scaling of the index.
constexpr auto modelens = [] {
    std::array<uint8_t, 128> t{};
    for (unsigned i = 0; i < 128; i++)
        t[i] = uint8_t(modesteps[i].len);
    return t;
}();

// Run decode entries: (code length << 12) | value.
constexpr unsigned valinvalid = 4095;
constexpr unsigned valskipped = 4000; // 4093 (twelve 0 bits) and 4094 (EOL)

// ---------------------------------------------------------------------------
// Runs of horizontal mode
//
// A code word that would pass the available bits ends the line before it
// acts. Each reader returns the run length, or -1 / rdecshort.
// ---------------------------------------------------------------------------

// After a make-up code (or twelve 0 bits, or an EOL) of value v: the code
// words that complete the run, refilling before each one. Strict: twelve 0
// bits and EOLs fail the run.
template <bool strict> inline int32_t readlong(bitwin &in, const uint16_t *tab, unsigned v) {
    uint32_t sum = 0;
    for (;;) {
        if (v == valinvalid || (strict && v >= valskipped)) return TARVEX_LINE_BAD;
        if (v < valskipped) {
            sum += v;
            if (sum > runcap) sum = runcap;
        }
        in.refill();
        const unsigned e = tab[in.peek(13)];
        v = e & 0xFFF;
        if (!in.take(e >> 12)) return rdecshort;
        if (v <= 63) return int32_t(sum + v);
    }
}

// One run; the window must hold at least 13 bits.
template <bool strict> inline int32_t readrun(bitwin &in, const uint16_t *tab) {
    const unsigned e = tab[in.peek(13)];
    const unsigned v = e & 0xFFF;
    if (!in.take(e >> 12)) return rdecshort;
    if (v <= 63) [[likely]]
        return int32_t(v);
    return readlong<strict>(in, tab, v);
}

// Stores the edge `e` (at most w) that horizontal mode gives after `o`,
// merging an empty run: an edge equal to the one before it ends a run of 0,
// and the two go, so the runs on either side become one (encoders coding
// horizontal mode alone write such runs, as H(W0, B1) H(W1, B0) for a black
// and a white pixel). A second edge at the width is the empty run that ends
// a line and is not stored either. So horizontal mode never adds an edge
// equal to the one before it, and the edges of a line coded with it alone
// rise from the first, at most width + 1 of them.
inline uint16_t *pushedge(uint16_t *out, uint16_t *o, uint32_t e, uint32_t w) {
    if (o > out && o[-1] == e) return e < w ? o - 1 : o;
    *o = uint16_t(e);
    return o + 1;
}

// Both edges of a horizontal mode with an empty run. Out of line: it is
// rare, and inlined it would crowd the decode loop's registers.
[[gnu::noinline]] uint16_t *pushedges(uint16_t *out, uint16_t *o, uint32_t mid, uint32_t end,
                                      uint32_t w) {
    return pushedge(out, pushedge(out, o, mid, w), end, w);
}

} // namespace

// ---------------------------------------------------------------------------
// One line against st.ref into st.coding, both as edges (the positions where
// runs end). The caller has checked that 0 <= width <= st.capacity and that
// st.ref describes a line of that width.
//
// Position checks, after each mode: a0 never moves left (a vertical code
// that would put a1 left of a0 fails), a pass never reaches the width (the
// line would end inside a run that was never stored), and at most width + 1
// runs are stored (horizontal mode merges the empty runs it gives; a
// vertical code may still end a run of 0, counted as any run). Each mode
// stores at most two edges, so the stores stay inside the width + 3 entries
// of the array; a completed line ends exactly at the width, so painting
// stays inside the destination line.
// ---------------------------------------------------------------------------
namespace {

// Out of line, so that its large frame (the marks) is set up only for lines
// that need it, not for the white lines that rdecline handles itself.
// `rules` is null, or (strict) the rules of rdecrules.
template <bool dense, bool strict>
[[gnu::noinline]] int32_t rdecmodes(rstate &st, const uint8_t *src, int32_t srcoff,
                                    int32_t availbits, uint8_t *dst, int32_t dstoff, int32_t width,
                                    const rdecrules *rules) {
    uint16_t *const out = st.coding;
    const uint32_t w = uint32_t(width);
    // At most width + 1 edges; stores go through `o`.
    uint16_t *const outlimit = out + w + 1;
    uint16_t *o = out;

    const unsigned skip = unsigned(srcoff & 7);
    bitwin in(src + (srcoff >> 3), skip, availbits);

    codingmarks marks;
    marks.clear(w);
    // Every mark is at a0 or past it, and a0 never moves left, so the marks
    // come in order. Lines with few runs keep the word being marked in a
    // register (a letter's edges often fall in one word); dense ones mark
    // in memory, where a mark's word rarely waits on the one before.
    codingmarks::inorder marker(marks);
    const auto mark = [&](uint32_t pos, uint64_t on) {
        if constexpr (dense)
            marks.mark(pos, on);
        else
            marker.mark(pos, on);
    };

    uint32_t a0 = 0;
    uint32_t flipped = 0; // whether the last mode changed a0's colour
    edgecursor cur(st.ref);
    // The window is refilled every `refillevery` modes: a refill leaves at
    // least 57 bits and a vertical or pass mode takes at most 7. The modes
    // between two refills are unrolled, so no count or test of the bit
    // count decides the refill (a test of the bits missed on one mode in
    // twelve), and each of the eight has branches of its own for the
    // predictor. Horizontal mode refills for its runs and leaves the next
    // mode to refill again.
    //
    // Whether a mode's code passed the available bits is not tested mode
    // by mode: the position only grows, so it has passed them at a line's
    // end or failure exactly when some code did, and that line then ends
    // short (rdecshort) instead. The modes decoded from the bits past the
    // end (0s past the last byte, which read as no mode) touch only the
    // coding line and the marks, which a failed line leaves unused.
    constexpr unsigned refillevery = 8;

    for (;;) {
#pragma GCC unroll 8
        for (unsigned slot = 0; slot < refillevery; slot++) {
            const unsigned code7 = in.peek(7);
            const modestep &m = modesteps[code7];
            in.skip(modelens[code7]);

            if (m.kind <= steppass) [[likely]] {
                // Vertical or pass, without a branch between them: a vertical
                // mode ends a run at b1 + delta and changes colour, a pass (kind
                // 1, delta 0) moves a0 to b2, the edge after b1, and stores
                // nothing: the skipped pixels belong to the run that the next
                // stored edge ends.
                // A position left of a0 fails before it is marked: it may lie
                // before the line. Strict: at a0 too, but for the line's first
                // code (the only one whose end is the bits taken so far),
                // which may put a1 at 0: the line begins black. Kept to the
                // rare branch, the rule costs the loop nothing.
                const uint32_t to = cur.edge[cur.k + m.kind] + uint32_t(m.delta);
                if (int32_t(to) < int32_t(a0) + int32_t(strict)) [[unlikely]] {
                    if (!strict || to != 0 || in.pos - skip != modelens[code7])
                        return in.pos > in.limit ? rdecshort : -1;
                }
                *o = uint16_t(to);
                o += m.vert;
                mark(to, m.vert);
                flipped = m.vert;
                if (o > outlimit) [[unlikely]]
                    return in.pos > in.limit ? rdecshort : -1;
                a0 = to;
                if (a0 >= w) [[unlikely]] {
                    if (in.pos > in.limit) return rdecshort;
                    if (a0 > w || !m.vert) return TARVEX_LINE_BAD;
                    goto linedone;
                }
            } else if (m.kind == stephoriz) {
                // The first code word of each run takes at most 13 bits, and
                // make-up codes refill on their own; a terminating code
                // takes at most 12. In the first five modes after a refill
                // the window still holds the 26 bits of two codes (57 less
                // seven for each mode before this one and three for its
                // own code), so only the later ones refill. The edge
                // cursor's parity is a0's colour.
                if (slot > 4) in.refill();
                const unsigned colour = cur.k & 1;
                const uint16_t *t1 = colour ? &blackrundec[0] : &whiterundec[0];
                const uint16_t *t2 = colour ? &whiterundec[0] : &blackrundec[0];
                const int32_t r1 = readrun<strict>(in, t1);
                if (r1 < 0) return r1;
                const int32_t r2 = readrun<strict>(in, t2);
                if (r2 < 0) return r2;
                const uint32_t mid = a0 + uint32_t(r1);
                const uint32_t end = mid + uint32_t(r2);
                if (end > w) return TARVEX_LINE_BAD;
                o[0] = uint16_t(mid);
                o[1] = uint16_t(end);
                o += 2;
                if (r1 == 0 || r2 == 0) [[unlikely]]
                    o = pushedges(out, o - 2, mid, end, w);
                mark(mid, 1);
                mark(end, 1);
                a0 = end;
                flipped = 0;
                if (a0 == w || o > outlimit) [[unlikely]] {
                    if (o > outlimit) return TARVEX_LINE_BAD;
                    goto linedone;
                }
                cur.find(a0, flipped);
                break;
            } else {
                return rdecshort;
            }
            if (dense)
                cur.findflat(a0, flipped);
            else
                cur.find(a0, flipped);
        }
        in.refill();
    }

linedone:

    if constexpr (strict)
        if (rules->accept && !rules->accept(rules->ctx, int32_t(in.pos - skip)))
            return TARVEX_LINE_BAD;
    const size_t n = size_t(o - out);
    if (dst && w) {
        if (n == 1)
            codingmarks::paintwhite(dst + (dstoff >> 3), unsigned(dstoff & 7), w);
        else
            marks.paint(dst + (dstoff >> 3), unsigned(dstoff & 7), w);
    }
    o[0] = uint16_t(w);
    o[1] = uint16_t(w);
    rswap(st);
    st.refedges = int32_t(n);
    return int32_t(in.pos - skip);
}

} // namespace

namespace {

// Paints a white line of `w` (>= 256) pixels from the first bit of d, the
// bits after it in its last byte kept: 32 bytes a step, the last step flush
// with the line's whole bytes. The zero is hidden from the optimizer, which
// would otherwise make the loop one fill of variable size, a string
// instruction that takes twice as long on lines this short.
inline void whitebytes(uint8_t *d, uint32_t w) {
    const size_t whole = w >> 3;
    uint64_t zero = 0;
    asm("" : "+r"(zero));
    const auto put32 = [zero](uint8_t *p) {
        for (int i = 0; i < 4; i++)
            std::memcpy(p + 8 * i, &zero, 8);
    };
    for (size_t i = 0; i + 32 < whole; i += 32)
        put32(d + i);
    put32(d + whole - 32);
    if (w & 7) d[whole] &= uint8_t(0xFF >> (w & 7));
}

// rdecline, inlined into the export, where the white line below costs the
// call and not much more; `strict` takes the whole-image decoder's rules.
template <bool strict>
inline int32_t decodeline(rstate &st, const uint8_t *src, int32_t srcoff, int32_t availbits,
                          uint8_t *dst, int32_t dstoff, int32_t width, const rdecrules *rules) {
    uint16_t *const out = st.coding;
    const uint32_t w = uint32_t(width);

    // The commonest line of all, white under a white reference line, is the
    // single code word V0 (a1 = b1 = the width). It needs no window, no marks
    // and no scan.
    if (st.ref[0] == w && availbits > 0 && ((src[srcoff >> 3] << (srcoff & 7)) & 0x80)) {
        if constexpr (strict)
            if (rules->accept && !rules->accept(rules->ctx, 1)) return TARVEX_LINE_BAD;
        if (dst && w) {
            uint8_t *d = dst + (dstoff >> 3);
            if ((dstoff & 7) == 0 && w >= 256)
                whitebytes(d, w);
            else
                codingmarks::paintwhite(d, unsigned(dstoff & 7), w);
        }
        out[0] = out[1] = out[2] = uint16_t(w);
        rswap(st);
        st.refedges = 1;
        return 1;
    }

    // Lines under a dense reference line (a quarter of its pixels or more
    // start a run, as in halftones) find b1 without a branch: there its
    // place among the next edges is too random for a predictor.
    if (int64_t(st.refedges) * 4 > w)
        return rdecmodes<true, strict>(st, src, srcoff, availbits, dst, dstoff, width, rules);
    return rdecmodes<false, strict>(st, src, srcoff, availbits, dst, dstoff, width, rules);
}

} // namespace

int32_t rdecline(rstate &st, const uint8_t *src, int32_t srcoff, int32_t availbits, uint8_t *dst,
                 int32_t dstoff, int32_t width) {
    return decodeline<false>(st, src, srcoff, availbits, dst, dstoff, width, nullptr);
}

int32_t rdecline(rstate &st, const uint8_t *src, int32_t srcoff, int32_t availbits, uint8_t *dst,
                 int32_t dstoff, int32_t width, const rdecrules &rules) {
    return decodeline<true>(st, src, srcoff, availbits, dst, dstoff, width, &rules);
}

} // namespace tarvex

using namespace tarvex;

// ---------------------------------------------------------------------------
// Exports, over the decoder's one process-wide state.
// ---------------------------------------------------------------------------
namespace {
rstate rdecstate;
}

TARVEX_EXPORT int32_t rdecinit(tarvex_alloc_fn alloc, tarvex_free_fn release,
                               int32_t width) noexcept {
    return rinit(rdecstate, alloc, release, width);
}

TARVEX_EXPORT int32_t rdec(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                           int32_t dstoff, const int32_t *width, int32_t flag) noexcept {
    const int32_t w = *width;
    if (avail < 0 || !bitspan(srcoff, avail) || !bitspan(dstoff, w)) return TARVEX_LINE_BAD;
    if (!rbegin(rdecstate, w, flag, rdir::dec)) return TARVEX_LINE_BAD;
    return decodeline<false>(rdecstate, src, srcoff, avail, dst, dstoff, w, nullptr);
}

TARVEX_EXPORT void rdecexit(tarvex_free_fn release) noexcept {
    rexit(rdecstate, release);
}
