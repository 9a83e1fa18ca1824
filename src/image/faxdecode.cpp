// The whole-image fax decoder: tarvex_fax_decode.
//
// Rows are framed here and their bodies decoded by the line coders: the
// two-dimensional one (twod/coders.h) over a state in the caller's work
// memory, and the one-dimensional one of mhrow.h, which keeps its row as
// edges so that it can be the reference line of a two-dimensional row.
//
// Framing of a row: alignment (BYTEALIGN, WORDALIGN without EOLs); then, if
// eleven or more 0 bits and a 1 follow, an EOL (fill ahead of it included);
// with k > 0 a tag bit (1: one-dimensional); an EOL straight after an EOL
// (with its tag bit) is the end of the block, EOFB or RTC, of which up to
// 6 EOLs are taken. 0 bits up to the end of the input end the image at a
// row boundary. A row that had an EOL (with TARVEX_FAX_EOL, every row) must
// be followed by 0 bits and an EOL, or 0 bits up to the end of the input:
// anything else leaves its code longer than it decoded, so it is damaged,
// unless (k = 0 without the flag) what follows is a whole row that reaches
// an EOL in turn, a row whose EOL is missing. The check is made before the
// row is painted, so a row refused leaves the destination as it was. An
// EOL or end code that does not start where alignment puts the next row is
// looked for where the row before ended, once that row start fails.
//
// Damage: a row whose code fails (eleven or more 0 bits inside it included,
// and a vertical code that puts a1 at a0: the 2D coder's strict rules) is
// repaired (white, or a copy of the row before it if that one was good; the
// reference line of the next row is then that row), and decoding resumes at
// the first EOL found from the start of the row's code: eleven 0 bits never
// occur inside a row's codes, so that EOL is the next row's. Without EOLs
// (T.6, or rows without EOL) there is nothing to resume at and decoding
// ends there. With TARVEX_FAX_EOL, bits ahead of the first EOL that do not
// decode as a row are skipped and are no row at all. Rows of a row count
// that the input or an end code leaves missing are damaged rows.
//
// Why it is fast: rows that frame plainly (T.6 rows one after the other,
// one-dimensional rows on their alignment or each after its EOL) go round a
// short loop of their own that hands each straight to the line decoder,
// with the framing below taken only where one fails; a row without EOL
// needs no look-ahead at all (eleven 0 bits fail the row decoder anyway),
// a row with EOLs two counts of 0 bits, each mostly one 64-bit load (the
// count after a row is kept for the next row's start). A blank row, most
// of a page, is one comparison of the next bits with its code (between
// EOLs, EOL and next EOL included) or, under a blank reference line, one
// bit test, and one fill. Rows are painted in place, with no copy.
#include "common/export.h"
#include "image/faxcommon.h"
#include "image/faxinput.h"
#include "image/mhrow.h"
#include "twod/coders.h"

#include <bit>
#include <cstring>

using namespace tarvex;
using namespace tarvex::image;

namespace {

// The most bits a line coder is handed at once: far more than any row's
// code, well inside its 32-bit counts.
constexpr int64_t linecap = int64_t(1) << 30;

struct decoder {
    const tarvex_fax_params &p;
    faxinput in;
    rstate st;
    codingmarks marks;
    uint8_t *dst;
    int64_t stride;
    uint8_t *rowflags;
    int32_t w;
    bool eolflag;  // TARVEX_FAX_EOL: every row but the first follows an EOL
    int64_t align; // row alignment in bits: 1, 8 or 16
    int64_t first; // position of the first input bit
    int64_t margin;
    blankcode blank; // the code of a blank one-dimensional row
    // An EOL, that code and the eleven 0 bits of the next EOL: a blank row
    // framed plainly with EOLs (len 0 when it does not fit 57 bits).
    blankcode eolblank;

    // Whether the `len` bits from g are those of b, all inside the view.
    bool matches(int64_t g, const blankcode &b) const {
        if (g < in.lo || in.end - g < 64) return false;
        const uint64_t v = loadbe64(in.d + ((g - in.lo) >> 3), 8) << ((g - in.lo) & 7);
        return ((v ^ b.code) >> (64 - b.len)) == 0;
    }

    // A blank one-dimensional row decoded: painted, and the reference line.
    void blankrow(uint8_t *out) {
        if (out) codingmarks::paintwhite(out, 0, uint32_t(w));
        st.coding[0] = st.coding[1] = st.coding[2] = uint16_t(w);
        rswap(st);
    }

    explicit decoder(const tarvex_fax_params &params) : p(params) {}

    uint8_t *row(int32_t y) const { return dst ? dst + int64_t(y) * stride : nullptr; }

    // Whether a row whose code ends at e may end there: an EOL, or only 0
    // bits up to the end of the input, follows. Without TARVEX_FAX_EOL a
    // one-dimensional row may also be followed by a whole row that lacks
    // its EOL and reaches one in turn.
    bool rowends(int64_t e) {
        const int64_t z = in.zeros(e);
        if (e + z >= in.total || z >= 11) return true;
        return !eolflag && p.k == 0 && mhrowat(aligned(e, align));
    }

    // The 2D line coder's rules here: strict, and with `framed` the row's
    // end checked by rowends before it is painted.
    int64_t bodyat = 0; // where the row being decoded starts
    static bool acceptrow(void *ctx, int32_t bits) {
        decoder &dc = *static_cast<decoder *>(ctx);
        return dc.rowends(dc.bodyat + bits);
    }
    const rdecrules strict{};
    const rdecrules strictframed{acceptrow, this};

    // A row's code at position g: the bits consumed, or a negative result
    // of the line coder (nothing painted, the reference line unchanged).
    // With `framed` the row must end where rowends says a row may.
    int32_t body(int64_t g, bool twod, uint8_t *out, bool framed) {
        in.ensure(g, margin);
        int32_t off, avail;
        const uint8_t *s = in.at(g, off, avail, linecap);
        bodyat = g;
        if (twod) return rdecline(st, s, off, avail, out, 0, w, framed ? strictframed : strict);
        if (blank.len && avail >= int32_t(blank.len)) {
            // A blank row, most rows of a page, as the encoder codes it: one
            // comparison, no code reader and no marks.
            const int32_t nb = (off + avail + 7) >> 3;
            const uint64_t v = loadbe64(s, size_t(nb < 8 ? nb : 8)) << off;
            if (((v ^ blank.code) >> (64 - blank.len)) == 0) {
                if (framed && !rowends(g + blank.len)) return -1;
                blankrow(out);
                return int32_t(blank.len);
            }
        }
        const auto ends = [this, g, framed](int32_t bits) { return !framed || rowends(g + bits); };
        const int32_t r =
            p.k == 0 ? mhrowdecode<false>(s, off, avail, st.coding, uint32_t(w), marks, out, ends)
                     : mhrowdecode<true>(s, off, avail, st.coding, uint32_t(w), marks, out, ends);
        if (r >= 0) rswap(st);
        return r;
    }

    // Whether a one-dimensional row without EOL starts at g and reaches an
    // EOL or the end of the input. Decodes into the coding array, which
    // k = 0 images never use as a reference line.
    bool mhrowat(int64_t g) {
        if (g >= in.total) return false;
        in.ensure(g, margin);
        int32_t off, avail;
        const uint8_t *s = in.at(g, off, avail, linecap);
        const int32_t r =
            mhrowdecode<false, false>(s, off, avail, st.coding, uint32_t(w), marks, nullptr);
        if (r < 0) return false;
        const int64_t e = g + r;
        const int64_t z = in.zeros(e);
        return e + z >= in.total || z >= 11;
    }

    // The first position from g on at a multiple of `to` (1, 8 or 16) bits
    // from the first input bit.
    int64_t aligned(int64_t g, int64_t to) const { return first + ((g - first + to - 1) & -to); }

    // BLACKIS0 rows hold 1 for white: the row's pixels inverted, the bits
    // after them in the last byte kept.
    void invert(uint8_t *r) const {
        const int64_t n = rowbytes(w);
        for (int64_t i = 0; i + 1 < n; i++)
            r[i] = uint8_t(~r[i]);
        r[n - 1] ^= lastmask(w);
    }

    void paintwhite(uint8_t *r) const {
        const int64_t n = rowbytes(w);
        const uint8_t v = (p.flags & TARVEX_FAX_BLACKIS0) ? 0xFF : 0;
        std::memset(r, v, size_t(n - 1));
        r[n - 1] = uint8_t((r[n - 1] & ~lastmask(w)) | (v & lastmask(w)));
    }

    void copyrow(uint8_t *r, const uint8_t *from) const {
        const int64_t n = rowbytes(w);
        std::memcpy(r, from, size_t(n - 1));
        r[n - 1] = uint8_t((r[n - 1] & ~lastmask(w)) | (from[n - 1] & lastmask(w)));
    }

    void whiteref() { st.ref[0] = st.ref[1] = st.ref[2] = uint16_t(w); }

    // Past an EOL and its tag bit: takes the rest of an end-of-block code
    // when another EOL follows at once. Returns the position after it, or -1.
    int64_t endofblock(int64_t g) {
        const int32_t most = p.k < 0 ? 2 : 6;
        int32_t seen = 1;
        for (; seen < most; seen++) {
            const int64_t z = in.zeros(g);
            if (z < 11 || g + z >= in.total) break;
            g += z + 1;
            if (p.k > 0 && g < in.total && in.bit(g)) g++;
        }
        return seen > 1 ? g : -1;
    }

    // After the row count is reached: an end-of-block code that follows at
    // once counts as consumed.
    // Sets eob when there is one.
    int64_t trailer(int64_t g, bool &eob) {
        eob = false;
        const int64_t z = in.zeros(g);
        if (z < 11 || g + z >= in.total) return g;
        int64_t q = g + z + 1;
        if (p.k > 0 && q < in.total && in.bit(q)) q++;
        const int64_t e = endofblock(q);
        eob = e >= 0;
        return eob ? e : g;
    }
};

} // namespace

TARVEX_EXPORT int32_t tarvex_fax_decode(const tarvex_fax_params *p, const uint8_t *src,
                                        int64_t srcoff, int64_t avail, uint8_t *dst, int64_t stride,
                                        int32_t maxrows, uint8_t *rowflags, void *work,
                                        int64_t worksize, tarvex_fax_result *res) noexcept {
    if (res) {
        *res = tarvex_fax_result{};
        res->size = int32_t(sizeof(tarvex_fax_result));
        res->first_damaged = -1;
    }
    if (!validparams(p) || srcoff < 0 || avail < 0 || maxrows < 0 || (avail > 0 && !src))
        return TARVEX_E_PARAM;
    if (dst && stride < rowbytes(p->columns)) return TARVEX_E_PARAM;
    const int64_t need = tarvex_fax_worksize(p);
    if (!work || worksize < need) return TARVEX_E_WORK;

    decoder dc(*p);
    const int32_t w = p->columns;
    dc.w = w;
    dc.eolflag = p->flags & TARVEX_FAX_EOL;
    dc.align = dc.eolflag ? 1 : alignment(p->flags);
    dc.dst = dst;
    dc.stride = stride;
    dc.rowflags = rowflags;
    uint8_t *wk = alignwork(work);
    bindstate(dc.st, wk, w);
    dc.st.coding = dc.st.second;
    dc.st.ref = dc.st.first;
    dc.whiteref();
    const bool reversed = p->flags & TARVEX_FAX_LSB2MSB;
    dc.margin = windowbytes(w) * 4;
    dc.blank = blankrowcode(w);
    if (dc.blank.len && dc.blank.len + 23 <= 57) {
        dc.eolblank.len = dc.blank.len + 23;
        dc.eolblank.code = (uint64_t(1) << 52) | (dc.blank.code >> 12);
    }
    dc.first = srcoff & 7;
    dc.in.start(src ? src + (srcoff >> 3) : nullptr, dc.first, avail,
                reversed ? wk + 2 * linebytes(w) : nullptr, windowbytes(w));
    faxinput &in = dc.in;

    const int32_t k = p->k;
    const uint32_t f = p->flags;
    const bool eolflag = dc.eolflag;
    const int64_t align = dc.align;
    const int32_t target = p->rows > 0 && p->rows < maxrows ? p->rows : maxrows;
    const int32_t limit = p->damaged_rows_before_error;

    int32_t y = 0;    // rows produced
    int32_t good = 0; // of them decoded without damage
    int32_t consecutive = 0;
    bool prevgood = false; // the row before was decoded without damage
    bool skipped = false;  // bits ahead of the first EOL were skipped
    int32_t damaged = 0, longest = 0, firstdamaged = -1;
    int32_t endcode = TARVEX_END_ROWS;
    int32_t result = 0;
    int64_t pos = dc.first;
    bool noalign = false; // frame the next row where the last one ended

    // Row y is damaged: repaired as on_damage says and counted; false when
    // decoding stops there instead (STOP, or beyond the limit), with row y
    // left as it was.
    const auto damagedrow = [&]() -> bool {
        consecutive++;
        if (firstdamaged < 0) firstdamaged = y;
        if (limit >= 0 && consecutive > limit) {
            result = TARVEX_E_DATA;
            endcode = TARVEX_END_DAMAGE;
            return false;
        }
        if (consecutive > longest) longest = consecutive;
        damaged++;
        if (p->on_damage == TARVEX_DAMAGE_STOP) {
            endcode = TARVEX_END_DAMAGE;
            return false;
        }
        const bool copy = p->on_damage == TARVEX_DAMAGE_COPY && prevgood && y > 0;
        if (uint8_t *out = dc.row(y)) {
            if (copy)
                dc.copyrow(out, dc.row(y - 1));
            else
                dc.paintwhite(out);
        }
        if (!copy) dc.whiteref();
        if (rowflags) rowflags[y] = 1;
        y++;
        prevgood = false;
        return true;
    };

    for (;;) {
        if (k < 0 && !eolflag && !noalign) {
            // T.6 rows follow each other with no framing: straight on while
            // they decode, to the framing below only where one fails.
            const bool inv = dst && (f & TARVEX_FAX_BLACKIS0);
            while (y < target) {
                if (align == 1 && dc.st.ref[0] == uint16_t(w) && pos >= in.lo &&
                    in.end - pos >= 64) {
                    // Blank rows under a blank reference line, a 1 bit
                    // (V0) each: as many as the 1 bits from one load, as
                    // the line decoder would take them one by one.
                    const uint64_t v = loadbe64(in.d + ((pos - in.lo) >> 3), 8)
                                       << ((pos - in.lo) & 7);
                    int32_t n = std::countl_one(v);
                    if (n > target - y) n = target - y;
                    if (n > 0) {
                        for (int32_t i = 0; i < n; i++) {
                            uint8_t *out = dc.row(y + i);
                            if (out) codingmarks::paintwhite(out, 0, uint32_t(w));
                            if (inv) dc.invert(out);
                            if (rowflags) rowflags[y + i] = 0;
                        }
                        // The two line arrays as n blank rows leave them.
                        uint16_t *const c = dc.st.coding;
                        c[0] = c[1] = c[2] = uint16_t(w);
                        if (n > 1) dc.st.ref[1] = dc.st.ref[2] = uint16_t(w);
                        if (n & 1) rswap(dc.st);
                        pos += n;
                        y += n;
                        good += n;
                        consecutive = 0;
                        prevgood = true;
                        continue;
                    }
                }
                const int64_t a = dc.aligned(pos, align);
                uint8_t *out = dc.row(y);
                const int32_t r = dc.body(a, true, out, false);
                if (r < 0) break;
                if (inv) dc.invert(out);
                if (rowflags) rowflags[y] = 0;
                pos = a + r;
                y++;
                good++;
                consecutive = 0;
                prevgood = true;
            }
        }
        if (k == 0 && !noalign) {
            // One-dimensional rows that frame plainly: straight on while
            // each starts where alignment puts it (after its EOL with
            // TARVEX_FAX_EOL), decodes, and (with EOLs) reaches the next EOL
            // or the end of the input; anything else to the framing below,
            // which takes the row again from the start.
            const bool inv = dst && (f & TARVEX_FAX_BLACKIS0);
            while (y < target) {
                const int64_t a = dc.aligned(pos, align);
                int64_t q = a;
                if (eolflag && dc.eolblank.len && dc.matches(a, dc.eolblank)) {
                    // An EOL, a blank row and the next EOL's 0 bits: what
                    // the steps below find, with one load.
                    uint8_t *out = dc.row(y);
                    dc.blankrow(out);
                    if (inv) dc.invert(out);
                    if (rowflags) rowflags[y] = 0;
                    pos = a + 12 + dc.blank.len;
                    y++;
                    good++;
                    consecutive = 0;
                    prevgood = true;
                    continue;
                }
                if (eolflag) {
                    const int64_t z = in.zeros(a);
                    if (a + z >= in.total || z < 11) break;
                    q = a + z + 1;
                }
                // Without EOLs, eleven 0 bits or the end of the input where
                // the row starts, which the framing below takes, fail the
                // row: no code word starts with eleven 0 bits.
                uint8_t *out = dc.row(y);
                const int32_t r = dc.body(q, false, out, eolflag);
                if (r < 0) break;
                if (inv) dc.invert(out);
                if (rowflags) rowflags[y] = 0;
                pos = q + r;
                y++;
                good++;
                consecutive = 0;
                prevgood = true;
            }
        }
        if (y >= target) {
            // Without a row count the image ends at its end code, even when
            // the last row fits maxrows exactly.
            bool eob;
            pos = dc.trailer(pos, eob);
            endcode = eob && p->rows == 0 ? TARVEX_END_EOB : TARVEX_END_ROWS;
            break;
        }
        const int64_t unaligned = pos;
        if (!noalign) pos = dc.aligned(pos, align);
        const int64_t zstart = pos;
        const int64_t rowstart = pos;
        uint8_t *out = dc.row(y);
        bool haseol = false;
        bool twod = k < 0;
        int32_t r = -1;
        bool tried = false;

        if (k < 0 && !eolflag) {
            // T.6: the row at once; framing only when it fails.
            r = dc.body(pos, true, out, false);
            tried = true;
        }
        if (!tried || r < 0) {
            const int64_t z = in.zeros(zstart);
            if (zstart + z >= in.total) {
                endcode = TARVEX_END_INPUT;
                break;
            }
            if (z >= 11) {
                int64_t q = zstart + z + 1;
                if (k > 0) {
                    if (q >= in.total) {
                        pos = q;
                        endcode = TARVEX_END_INPUT;
                        break;
                    }
                    twod = !in.bit(q);
                    q++;
                }
                // The row after the EOL at once; an end code, or nothing but
                // 0 bits to the end of the input, only where it fails (no
                // row's code starts with eleven 0 bits, so both fail it).
                r = dc.body(q, twod, out, k >= 0 || eolflag);
                if (r < 0) {
                    const int64_t e = dc.endofblock(q);
                    if (e >= 0) {
                        pos = e;
                        endcode = TARVEX_END_EOB;
                        break;
                    }
                    if (in.zeros(q) + q >= in.total) {
                        pos = q;
                        endcode = TARVEX_END_INPUT;
                        break;
                    }
                }
                haseol = true;
                pos = q;
                tried = true;
            } else if (k > 0) {
                twod = !in.bit(pos);
                pos++;
                tried = false;
            }
            // A row that had an EOL, or any row with TARVEX_FAX_EOL, must
            // reach the next EOL or the end of the input: else its code is
            // damaged (it decoded to the width too early) or, without the
            // flag, the next row may lack its EOL (rowends).
            if (!tried) r = dc.body(pos, twod, out, eolflag);
        }
        if (r >= 0) {
            noalign = false;
            if (out && (f & TARVEX_FAX_BLACKIS0)) dc.invert(out);
            if (rowflags) rowflags[y] = 0;
            pos += r;
            y++;
            good++;
            consecutive = 0;
            prevgood = true;
            continue;
        }

        // An end code or EOL that does not start on the boundary where a
        // row would: framed again from where the row before ended.
        if (!haseol && !noalign && unaligned < pos && in.zeros(unaligned) >= 11) {
            noalign = true;
            pos = unaligned;
            continue;
        }

        // A damaged row.
        const bool resync = k >= 0 && (eolflag || haseol || k > 0);
        if (y == 0 && good == 0 && !skipped && eolflag && k >= 0 && !haseol) {
            // Bits ahead of the first EOL.
            skipped = true;
            const int64_t e = in.findeol(rowstart);
            if (e < 0) {
                endcode = TARVEX_END_DAMAGE;
                pos = rowstart;
                result = TARVEX_E_DATA;
                break;
            }
            pos = e;
            noalign = true;
            continue;
        }
        if (!damagedrow()) {
            pos = rowstart;
            break;
        }
        const int64_t e = resync ? in.findeol(pos) : -1;
        if (e < 0) {
            endcode = TARVEX_END_DAMAGE;
            pos = rowstart;
            break;
        }
        pos = e;
        noalign = true;
    }

    // Rows expected that the input or an end code did not give are damaged
    // rows, unless no row decoded at all.
    if (result == 0 && p->rows > 0 && good > 0 &&
        (endcode == TARVEX_END_INPUT || endcode == TARVEX_END_EOB))
        while (y < target && damagedrow()) {
        }

    // Alignment past the last input bit consumes no more than the input.
    if (pos > in.total) pos = in.total;
    if (res) {
        res->rows = y;
        res->damaged_rows = damaged;
        res->damaged_run = longest;
        res->first_damaged = firstdamaged;
        res->end = endcode;
        res->bits = pos - dc.first;
    }
    if (result < 0) return result;
    if (good == 0 && target > 0) return TARVEX_E_DATA;
    return damaged > 0 ? 1 : 0;
}
