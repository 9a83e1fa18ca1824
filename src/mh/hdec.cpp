// The Modified Huffman line decoders: hdec, which stops when the width is
// filled, and hdeceol, which takes exactly one line's input, ending at the
// end of the input or at an EOL code.
//
// Why it is fast: a white run and the black run after it come from one
// lookup in the pair table (pairtab.h) whenever both are short, else one
// lookup in a 16 KB run decode table per code word; the window is a 64-bit
// word topped up every few code words (codereader.h). The runs are gathered
// first and painted once, 64 pixels per store, by arl2bf.
#include "frame/export.h"
#include "mh/codereader.h"
#include "mh/coders.h"
#include "mh/codetab.h"
#include "mh/pairtab.h"

using namespace tarvex;

namespace {

enum class runend { done, eol, bad };

// Reads the code words of one run with table `tab` into `sum`: make-up
// codes and twelve-zero groups until a terminating code. An EOL is skipped
// like twelve zeros unless `eolstops`. Fails on an invalid code or a code
// word longer than the input left.
template <bool eolstops> inline runend readrun(codereader &in, const uint16_t *tab, uint64_t &sum) {
    for (;;) {
        in.need13();
        const unsigned e = tab[in.peek13()];
        const unsigned v = e & 0xFFF;
        if (!in.consume(e >> 12)) return runend::bad;
        sum += v < rundeczeros ? v : 0;
        if (v < 64) return runend::done;
        if (v == rundecbad) return runend::bad;
        if (eolstops && v == rundeceol) return runend::eol;
    }
}

// ---------------------------------------------------------------------------
// One line. State: `rw` is the width not yet covered by runs (int64, since
// make-up codes inside one run keep subtracting however much input there
// is), `n` the runs stored, bounded by mhmaxruns: a line needing more is
// turned away. The stored run is the 16-bit sum of its codes.
// ---------------------------------------------------------------------------
template <bool eolline>
int32_t decodeline(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst, int32_t dstoff,
                   const int32_t *widthp) {
    const int32_t width = *widthp;
    if (avail < 0 || srcoff < 0 || (eolline && width < 0)) return -1;
    // hdec decodes nothing for an empty width, and a negative one fails.
    if (!eolline && width <= 0) return width == 0 ? 0 : -1;
    codereader in;
    in.start(src, srcoff, avail);
    uint16_t runs[mhmaxruns];
    int32_t n = 0;
    int64_t rw = width;

    // A line is filled when the width left is 0 (hdec) or negative (hdeceol,
    // which reads on after a complete line until its input ends).
    auto filled = [](int64_t left) { return eolline ? left < 0 : left <= 0; };
    while (in.left > 0) {
        // Fast path: a white and a black terminating code in the next 13
        // bits, when both fit the input and the run array and the line is
        // not filled after the white run.
        in.need13();
        if (const uint32_t pe = whitepairs[in.peek13()]) {
            const unsigned vw = pe & 0x3F, vb = (pe >> 16) & 0x3F, len = pe >> 24;
            if (int64_t(len) <= in.left && n + 2 <= mhmaxruns && !filled(rw - vw)) {
                in.skip(len);
                runs[n] = uint16_t(vw);
                runs[n + 1] = uint16_t(vb);
                n += 2;
                rw -= vw + vb;
                if (filled(rw)) break;
                continue;
            }
        }
        // One run at a time, white then black. In hdeceol an EOL ends the
        // line where a run would begin; hdec steps over it.
        for (unsigned colour = 0; colour < 2; colour++) {
            if (colour == 1 && in.left <= 0) goto paint;
            uint64_t sum = 0;
            const runend r = readrun<eolline>(in, colour ? blackrundec : whiterundec, sum);
            rw -= int64_t(sum);
            if (r == runend::bad) return -1;
            if (r == runend::eol) {
                // A run cut short by the EOL after make-up codes would leave
                // those pixels unpainted in a line reported as decoded.
                if (sum != 0) return -1;
                in.left = 0;
                goto paint;
            }
            if (n == mhmaxruns) return -1;
            runs[n++] = uint16_t(sum);
            if (filled(rw)) goto paint;
        }
    }
paint:
    if (rw != 0) return -1;
    if (dst && n > 0) arl2bf(dst, dstoff, runs, n);
    return int32_t(int64_t(avail) - in.left);
}

} // namespace

TARVEX_EXPORT int32_t hdec(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                           int32_t dstoff, const int32_t *width) noexcept {
    return decodeline<false>(src, srcoff, avail, dst, dstoff, width);
}

TARVEX_EXPORT int32_t hdeceol(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                              int32_t dstoff, const int32_t *width) noexcept {
    return decodeline<true>(src, srcoff, avail, dst, dstoff, width);
}
