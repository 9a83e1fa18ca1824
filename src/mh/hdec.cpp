// The Modified Huffman line decoders: hdec, which stops when the width is
// filled, and hdeceol, which takes exactly one line's input, ending at the
// end of the input or at an EOL code.
//
// Why it is fast: a white run and the black run after it come from one
// lookup in the pair table (pairtab.h) whenever both are short, else one
// lookup in a 16 KB run decode table per code word; the window is a 64-bit
// word topped up every few code words (codereader.h). Each run's end is
// marked in a local bitmap as it is decoded, with no branch on where it
// falls, and the line is painted once from the marks, 64 pixels per store
// (common/marks.h, the painter of every decoder), so no run is stored only
// to be read back.
//
// The whole-image decoder has an MH row decoder of its own (image/mhrow.h,
// which says why, with the figures).
#include "common/export.h"
#include "common/marks.h"
#include "mh/codereader.h"
#include "mh/coders.h"
#include "mh/codetab.h"
#include "mh/codewriter.h"
#include "mh/pairtab.h"

#include <algorithm>
#include <bit>

using namespace tarvex;

namespace {

// The pair table, the white run decode table and the mark bits in one block:
// the decode loop then needs one base register for all of them, which leaves
// a register for the mark word.
struct decodeblock {
    uint16_t pairs[8192];
    uint16_t white[8192];
    uint64_t bits[64];
};

constexpr decodeblock builddecodeblock() {
    decodeblock b{};
    for (unsigned i = 0; i < 8192; i++) {
        b.pairs[i] = whitepairs[i];
        b.white[i] = whiterundec[i];
    }
    for (unsigned i = 0; i < 64; i++)
        b.bits[i] = markbit.e[i];
    return b;
}

constexpr decodeblock dectab = builddecodeblock();

enum class runend { done, eol, bad };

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
        const unsigned e = (n & 1 ? blackrundec : dectab.white)[p];
        if (!in.consume(e >> 12) || (e & 0xFFF) != 0 || n == mhmaxruns) return false;
        n++;
    }
}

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
// Where the runs go: their ends are marked, in pixel positions from the
// line's first pixel, and the line is painted from the marks once the whole
// line has decoded. A run reaching past the line's end is marked at the end
// (the line fails anyway), so the marks stay inside their words.
// ---------------------------------------------------------------------------
struct markedruns {
    codingmarks m;
    uint64_t end;
    uint64_t start(int32_t, int32_t width) {
        end = uint64_t(width);
        return 0;
    }
    void clear() { m.clear(uint32_t(end)); }
    void blank(uint64_t, uint64_t) {} // a line of one run paints from no marks
    void add(int32_t, uint64_t from, uint64_t to, uint64_t &cur) {
        m.markrun(from, std::min(to, end), cur, dectab.bits);
    }
    void paint(uint8_t *dst, int32_t dstoff, int32_t n) const {
        uint8_t *const d = dst + (dstoff >> 3);
        const unsigned lead = unsigned(dstoff & 7);
        if (n == 1)
            codingmarks::paintwhite(d, lead, uint32_t(end));
        else
            m.paint(d, lead, uint32_t(end));
    }
};

// ---------------------------------------------------------------------------
// One line. State: `pos` is where the next run begins and `end` where the
// line ends, both as the sink counts positions (make-up codes inside one run
// keep adding however much input there is, so a run may reach far past
// `end`); `n` the runs taken, bounded by mhmaxruns: a line needing more is
// turned away. A run is the 16-bit sum of its codes.
// ---------------------------------------------------------------------------
template <bool eolline>
int32_t decoderuns(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst, int32_t dstoff,
                   int32_t width) {
    codereader in;
    in.start(src, srcoff, avail);
    markedruns out;
    uint64_t pos = out.start(dstoff, width);
    const uint64_t end = pos + uint64_t(width);
    int32_t n = 0;
    uint64_t cur = 0; // the sink's word being marked, kept in a register

    // A line is filled when the runs reach its end; hdeceol then checks what
    // follows (eoltail).
    auto filled = [end](uint64_t p) { return p >= end; };
    uint64_t white;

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
        if (pos == end) goto paint;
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
                out.blank(pos, end);
                n = 1;
                pos = end;
                goto paint;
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
            out.blank(pos, end);
            n = 1;
            pos = end;
            goto paint;
        }
    }

    // The first white run, one code at a time: a line that it fills is
    // painted without clearing the sink.
    if (in.left > 0) {
        uint64_t sum = 0;
        const runend r = readrun<eolline>(in, dectab.white, sum);
        if (r == runend::bad) return -1;
        if (r == runend::eol) {
            if (sum != 0) return -1;
            in.left = 0;
            goto paint;
        }
        if (!filled(pos + sum) && in.left > 0) out.clear();
        out.add(n++, pos, pos + sum, cur);
        pos += sum;
        if (filled(pos) || in.left <= 0) goto paint;
        goto black;
    }
    while (in.left > 0) {
        // The white run, to `white`. Fast path: its terminating code and the
        // black terminating code after it in the next 13 bits (also after
        // make-up codes), when both fit the input and the run bound and the
        // line is not filled after the white run.
        white = pos;
        for (;;) {
            in.need13();
            const unsigned w13 = in.peek13();
            if (const unsigned pe = dectab.pairs[w13]) {
                const unsigned vw = pairwhite(pe), vb = pairblack(pe), len = pairlen(pe);
                if (int64_t(len) <= in.left && n + 2 <= mhmaxruns && !filled(white + vw)) {
                    in.skip(len);
                    out.add(n, pos, white + vw, cur);
                    out.add(n + 1, white + vw, white + vw + vb, cur);
                    n += 2;
                    pos = white + vw + vb;
                    if (filled(pos)) goto paint;
                    goto nextpair;
                }
            }
            // One white code: make-up codes and twelve-zero groups go on to
            // the next code; in hdeceol an EOL ends the line where a run
            // would begin (hdec steps over it).
            const unsigned e = dectab.white[w13];
            const unsigned v = e & 0xFFF;
            if (!in.consume(e >> 12)) return -1;
            if (v < rundeczeros) white += v;
            if (v < 64) break;
            if (v == rundecbad) return -1;
            if (eolline && v == rundeceol) {
                // A run cut short by the EOL after make-up codes would leave
                // those pixels unpainted in a line reported as decoded.
                if (white != pos) return -1;
                in.left = 0;
                goto paint;
            }
        }
        if (n == mhmaxruns) return -1;
        out.add(n++, pos, white, cur);
        pos = white;
        if (filled(pos) || in.left <= 0) goto paint;
    black:
        // The black run, one code at a time.
        {
            uint64_t sum = 0;
            const runend r = readrun<eolline>(in, blackrundec, sum);
            if (r == runend::bad) return -1;
            if (r == runend::eol) {
                if (sum != 0) return -1;
                in.left = 0;
                goto paint;
            }
            if (n == mhmaxruns) return -1;
            out.add(n++, pos, pos + sum, cur);
            pos += sum;
            if (filled(pos)) goto paint;
        }
    nextpair:;
    }
paint:
    if (pos != end) return -1;
    if constexpr (eolline)
        if (in.left > 0 && !eoltail(in, n)) return -1;
    if (dst && n > 0) out.paint(dst, dstoff, n);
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
    // Runs are 16-bit: no line is wider than the marks.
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
