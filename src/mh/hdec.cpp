// The Modified Huffman line decoders: hdec, which stops when the width is
// filled, and hdeceol, which takes exactly one line's input, ending at the
// end of the input or at an EOL code. Here is the framing around a line
// (EOLs ahead of it, what may follow it in hdeceol); its runs come from the
// row decoder that the whole-image decoder shares (rowdecode.h), and it is
// painted once from their marks, 64 pixels per store (common/marks.h), so
// no run is stored only to be read back.
//
// Why it is fast: beside the row decoder's own speed, a blank line as its
// encoder writes it (one white run of the width, possibly after an EOL) is
// one compare with the code known before any input is read.
#include "common/export.h"
#include "common/marks.h"
#include "mh/codereader.h"
#include "mh/coders.h"
#include "mh/codetab.h"
#include "mh/codewriter.h"
#include "mh/rowdecode.h"

#include <bit>

using namespace tarvex;

namespace {

// Consumes the 0 bits ahead, up to the next 1 or the end of the input, and
// returns their number; a 1 follows them when input is left.
inline int64_t skipzeros(codereader &in) {
    int64_t n = 0;
    for (;;) {
        in.need13();
        const unsigned p = in.peek13();
        unsigned z = p ? unsigned(std::countl_zero(p)) - 19 : 13;
        if (int64_t(z) > in.left) z = unsigned(in.left);
        in.skip(z);
        n += z;
        if (z < 13) return n;
    }
}

// What may follow a complete line in hdeceol, from where the next code word
// would begin (a black one when `n`, the runs taken, is odd): the end of the
// input; eleven or more 0 bits and a 1, an EOL with fill ahead of it, which
// ends the line whatever comes after (0 bits up to the end of the input are
// no code word); or empty runs, each a terminating code of 0 pixels of
// the colour in turn, that do not take the runs past mhmaxruns. Out of
// line: once per line, after the decode loop.
[[gnu::noinline]] bool eoltail(codereader &in, int32_t n) {
    for (;;) {
        if (in.left <= 0) return true;
        in.need13();
        const unsigned p = in.peek13();
        if ((p >> 2) == 0) {
            skipzeros(in);
            if (in.left == 0) return false;
            in.left = 0;
            return true;
        }
        const unsigned e = (n & 1 ? blackrundec : mhdectab.white)[p];
        if (!in.consume(e >> 12) || (e & 0xFFF) != 0 || n == mhmaxruns) return false;
        n++;
    }
}

// The rules of the line's code between its code words: fill (twelve 0
// bits) is skipped in both; hdec steps over EOL codes too, where in
// hdeceol an EOL can only follow the line.
constexpr mhrules linerules = {true, true, true, false};
constexpr mhrules eollinerules = {true, false, true, false};

// One line. `width` > 0 (hdeceol: >= 0) and the offsets are checked.
template <bool eolline>
int32_t decoderuns(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst, int32_t dstoff,
                   int32_t width) {
    codereader in;
    in.start(src, srcoff, avail);
    const uint64_t end = uint64_t(width);
    codingmarks marks;
    mhrowruns r{0, 0, 0};

    // A blank line (most of a text page) as its encoder writes it, one white
    // run of the width: its code words are known before any input is read,
    // so one compare takes the line, with no chain of lookups. Any other
    // input decodes as it would below.
    uint64_t blankcode = 0;
    unsigned blanklen = 0;
    if (width < 2624) {
        const codeent t = termcodes[width & 63][0];
        blankcode = uint64_t(t.code) << 48;
        blanklen = t.len;
        if (width >= 64) {
            const codeent m = makeupby64[unsigned(width) >> 6][0];
            blankcode = uint64_t(m.code) << 48 | blankcode >> m.len;
            blanklen += m.len;
        }
    }

    // Ahead of the line's first code word, eleven or more 0 bits and a 1
    // are an EOL, fill included: hdec steps over each, and in hdeceol the
    // EOL ends the line there (so only an empty line is complete). Anything
    // else with eleven 0 bits ahead is no code word either.
    if constexpr (eolline) {
        if (width == 0) goto done;
        in.need13();
        if ((in.peek13() >> 2) == 0) return -1;
    } else {
        // A blank line, or one EOL and a blank line after it as G3 lines
        // come: a compare, or a count of 0 bits and a compare (no white
        // code begins with eleven 0 bits, so either is the line the code
        // below would find).
        if (blanklen) {
            unsigned all = blanklen;
            bool blank = int64_t(all) <= in.left && (in.win ^ blankcode) >> (64 - blanklen) == 0;
            if (!blank) {
                const unsigned z = unsigned(std::countl_zero(in.win | 1));
                all = z + 1 + blanklen;
                blank = z >= 11 && all <= in.have && int64_t(all) <= in.left &&
                        ((in.win << (z + 1)) ^ blankcode) >> (64 - blanklen) == 0;
            }
            if (blank) {
                in.skip(all);
                r = {end, 1, 0};
                goto done;
            }
        }
        for (;;) {
            in.need13();
            if (in.peek13() >> 2) break;
            skipzeros(in);
            if (in.left == 0) return -1;
            in.skip(1);
        }
    }

    if (blanklen && in.left > 0) {
        if (in.have < blanklen) in.refill();
        if (int64_t(blanklen) <= in.left && (in.win ^ blankcode) >> (64 - blanklen) == 0) {
            in.skip(blanklen);
            r = {end, 1, 0};
            goto done;
        }
    }
    if (in.left <= 0) return -1;
    r = mhdecoderuns < eolline ? eollinerules : linerules, mhmaxruns > (in, end, marks, nullptr);
    if (r.end != end) return -1;
done:
    if constexpr (eolline)
        if (in.left > 0 && !eoltail(in, r.n)) return -1;
    if (dst && r.n > 0) {
        uint8_t *const d = dst + (dstoff >> 3);
        const unsigned lead = unsigned(dstoff & 7);
        if (r.n == 1)
            codingmarks::paintwhite(d, lead, uint32_t(width));
        else
            marks.paint(d, lead, uint32_t(width));
    }
    return int32_t(int64_t(avail) - in.left);
}

template <bool eolline>
int32_t decodeline(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst, int32_t dstoff,
                   const int32_t *widthp) {
    const int32_t width = *widthp;
    if (avail < 0 || !bitspan(srcoff, avail) || !bitspan(dstoff, width) || (eolline && width < 0))
        return -1;
    // hdec decodes nothing for an empty width, and a negative one fails.
    if (!eolline && width <= 0) return width == 0 ? 0 : -1;
    if (width > int32_t(codingmarks::widest)) return -1;
    return decoderuns<eolline>(src, srcoff, avail, dst, dstoff, width);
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
