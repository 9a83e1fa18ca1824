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

// Where rows go: the caller's rows and row flags, and the polarity.
struct rowsout {
    uint8_t *dst; // null: rows are counted only
    int64_t stride;
    uint8_t *flags; // null, or a byte a row
    bool invert;    // BLACKIS0 with a destination
    int32_t w;

    uint8_t *row(int32_t at) const { return dst ? dst + int64_t(at) * stride : nullptr; }

    // BLACKIS0 rows hold 1 for white: the row's pixels inverted, the bits
    // after them in the last byte kept.
    void inverted(uint8_t *pixels) const {
        const int64_t bytes = rowbytes(w);
        for (int64_t i = 0; i + 1 < bytes; i++)
            pixels[i] = uint8_t(~pixels[i]);
        pixels[bytes - 1] ^= lastmask(w);
    }

    // Accepting a good row: row `at` (painted at out, or null) decoded
    // without damage gets its polarity and row flag. The decoder counts
    // such rows with tally (its runs of rows count theirs once, and work
    // on a copy of this, which stays in registers).
    void good(uint8_t *out, int32_t at) const {
        if (invert) inverted(out);
        if (flags) flags[at] = 0;
    }

    // The same for n blank rows from row `at`, painted here: one fill when
    // the rows are whole bytes one after the other.
    void goodblank(int32_t at, int32_t n) const {
        if (dst && (w & 7) == 0 && stride == w / 8) {
            std::memset(row(at), invert ? 0xFF : 0, size_t(n) * size_t(stride));
            if (flags) std::memset(flags + at, 0, size_t(n));
            return;
        }
        for (int32_t i = at; i < at + n; i++) {
            uint8_t *pixels = row(i);
            if (pixels) codingmarks::paintwhite(pixels, 0, uint32_t(w));
            good(pixels, i);
        }
    }
};

struct decoder {
    // The call's parameters and memory.
    const tarvex_fax_params &p;
    const int32_t w;      // columns
    const bool eolflag;   // TARVEX_FAX_EOL: every row but the first follows an EOL
    const int64_t align;  // row alignment in bits: 1, 8 or 16
    const int32_t target; // the rows to produce
    const int32_t limit;  // consecutive damaged rows tolerated, -1 any
    const rowsout rows;
    faxinput in;
    rstate st;
    codingmarks marks;
    int64_t first = 0;  // position of the first input bit
    int64_t margin = 0; // bits the view should hold from a row's start
    blankcode blank;    // the code of a blank one-dimensional row
    // An EOL, that code and the eleven 0 bits of the next EOL: a blank row
    // framed plainly with EOLs (len 0 when it does not fit 57 bits).
    blankcode eolblank;

    // Progress.
    int64_t pos = 0;         // where the next row's framing starts
    bool noalign = false;    // frame the next row where the last one ended
    int32_t y = 0;           // rows produced
    int32_t good = 0;        // of them decoded without damage
    bool prevgood = false;   // the row before was decoded without damage
    bool skipped = false;    // bits ahead of the first EOL were skipped
    int32_t consecutive = 0; // damaged rows just before this one
    int32_t damaged = 0;     // rows repaired
    int32_t longest = 0;     // the longest run of them
    int32_t firstdamaged = -1;
    int32_t endcode = TARVEX_END_ROWS;
    int32_t result = 0; // TARVEX_E_DATA once damage went past the limit

    decoder(const tarvex_fax_params &params, uint8_t *pixels, int64_t rowstride, int32_t maxrows,
            uint8_t *flags)
        : p(params), w(params.columns), eolflag(params.flags & TARVEX_FAX_EOL),
          align(eolflag ? 1 : alignment(params.flags)),
          target(params.rows > 0 && params.rows < maxrows ? params.rows : maxrows),
          limit(params.damaged_rows_before_error), rows{pixels, rowstride, flags,
                                                        pixels &&
                                                            (params.flags & TARVEX_FAX_BLACKIS0),
                                                        w} {}

    // Whether the `len` bits from `at` are those of `want`, all inside the view.
    bool matches(int64_t at, const blankcode &want) const {
        if (at < in.lo || in.end - at < 64) return false;
        const uint64_t next = loadbe64(in.d + ((at - in.lo) >> 3), 8) << ((at - in.lo) & 7);
        return ((next ^ want.code) >> (64 - want.len)) == 0;
    }

    // A blank one-dimensional row decoded: painted, and the reference line.
    void blankrow(uint8_t *out) {
        if (out) codingmarks::paintwhite(out, 0, uint32_t(w));
        st.coding[0] = st.coding[1] = st.coding[2] = uint16_t(w);
        rswap(st);
    }

    // Whether a row whose code ends at `end` may end there: an EOL, or only 0
    // bits up to the end of the input, follows. Without TARVEX_FAX_EOL a
    // one-dimensional row may also be followed by a whole row that lacks
    // its EOL and reaches one in turn.
    bool rowends(int64_t end) {
        const int64_t zeros = in.zeros(end);
        if (end + zeros >= in.total || zeros >= 11) return true;
        return !eolflag && p.k == 0 && mhrowat(aligned(end, align));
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

    // A row's code at position `at`: the bits consumed, or a negative result
    // of the line coder (nothing painted, the reference line unchanged).
    // With `framed` the row must end where rowends says a row may.
    // Inline in the runs of rows, so that a blank row costs no call; the
    // line decoders themselves stay out of line.
    [[gnu::always_inline]] int32_t body(int64_t at, bool twod, uint8_t *out, bool framed) {
        in.ensure(at, margin);
        int32_t off, avail;
        const uint8_t *src = in.at(at, off, avail, linecap);
        bodyat = at;
        if (twod) return rdecline(st, src, off, avail, out, 0, w, framed ? strictframed : strict);
        if (blank.len && avail >= int32_t(blank.len)) {
            // A blank row, most rows of a page, as the encoder codes it: one
            // comparison, no code reader and no marks.
            const int32_t bytes = (off + avail + 7) >> 3;
            const uint64_t next = loadbe64(src, size_t(bytes < 8 ? bytes : 8)) << off;
            if (((next ^ blank.code) >> (64 - blank.len)) == 0) {
                if (framed && !rowends(at + blank.len)) return -1;
                blankrow(out);
                return int32_t(blank.len);
            }
        }
        return mhbody(at, src, off, avail, out, framed);
    }

    // The one-dimensional row of body that is not blank. A row that may end
    // anywhere decodes with no check of its end, which would hold a
    // register through the decoder's loop.
    [[gnu::noinline]] int32_t mhbody(int64_t at, const uint8_t *src, int32_t off, int32_t avail,
                                     uint8_t *out, bool framed) {
        const auto ends = [this, at](int32_t n) { return rowends(at + n); };
        const uint32_t width = uint32_t(w);
        int32_t bits;
        if (p.k == 0)
            bits = framed ? mhrowdecode<false>(src, off, avail, st.coding, width, marks, out, ends)
                          : mhrowdecode<false>(src, off, avail, st.coding, width, marks, out);
        else
            bits = framed ? mhrowdecode<true>(src, off, avail, st.coding, width, marks, out, ends)
                          : mhrowdecode<true>(src, off, avail, st.coding, width, marks, out);
        if (bits >= 0) rswap(st);
        return bits;
    }

    // Whether a one-dimensional row without EOL starts at `at` and reaches an
    // EOL or the end of the input. Decodes into the coding array, which
    // k = 0 images never use as a reference line.
    bool mhrowat(int64_t at) {
        if (at >= in.total) return false;
        in.ensure(at, margin);
        int32_t off, avail;
        const uint8_t *src = in.at(at, off, avail, linecap);
        const int32_t bits =
            mhrowdecode<false, false>(src, off, avail, st.coding, uint32_t(w), marks, nullptr);
        if (bits < 0) return false;
        const int64_t end = at + bits;
        const int64_t zeros = in.zeros(end);
        return end + zeros >= in.total || zeros >= 11;
    }

    // The first position from `at` on at a multiple of `to` (1, 8 or 16) bits
    // from the first input bit.
    int64_t aligned(int64_t at, int64_t to) const { return first + ((at - first + to - 1) & -to); }

    // A row of white (the code's white: 1 bits under BLACKIS0), the bits
    // after it in the last byte kept.
    void paintwhite(uint8_t *out) const {
        const int64_t bytes = rowbytes(w);
        const uint8_t white = (p.flags & TARVEX_FAX_BLACKIS0) ? 0xFF : 0;
        std::memset(out, white, size_t(bytes - 1));
        out[bytes - 1] = uint8_t((out[bytes - 1] & ~lastmask(w)) | (white & lastmask(w)));
    }

    // Row `from` copied to out, the bits after it in the last byte kept.
    void copyrow(uint8_t *out, const uint8_t *from) const {
        const int64_t bytes = rowbytes(w);
        std::memcpy(out, from, size_t(bytes - 1));
        out[bytes - 1] = uint8_t((out[bytes - 1] & ~lastmask(w)) | (from[bytes - 1] & lastmask(w)));
    }

    // A white reference line.
    void whiteref() { st.ref[0] = st.ref[1] = st.ref[2] = uint16_t(w); }

    // Past an EOL and its tag bit: takes the rest of an end-of-block code
    // when another EOL follows at once. Returns the position after it, or -1.
    int64_t endofblock(int64_t at) {
        const int32_t most = p.k < 0 ? 2 : 6;
        int32_t seen = 1;
        for (; seen < most; seen++) {
            const int64_t zeros = in.zeros(at);
            if (zeros < 11 || at + zeros >= in.total) break;
            at += zeros + 1;
            if (p.k > 0 && at < in.total && in.bit(at)) at++;
        }
        return seen > 1 ? at : -1;
    }

    // After the row count is reached: an end-of-block code that follows at
    // once counts as consumed.
    // Sets eob when there is one.
    int64_t trailer(int64_t at, bool &eob) {
        eob = false;
        const int64_t zeros = in.zeros(at);
        if (zeros < 11 || at + zeros >= in.total) return at;
        int64_t after = at + zeros + 1;
        if (p.k > 0 && after < in.total && in.bit(after)) after++;
        const int64_t end = endofblock(after);
        eob = end >= 0;
        return eob ? end : at;
    }

    // Binds the work memory and the input view, and makes the reference
    // line white.
    void start(const uint8_t *src, int64_t srcoff, int64_t avail, void *work) {
        uint8_t *wk = alignwork(work);
        bindstate(st, wk, w);
        st.coding = st.second;
        st.ref = st.first;
        whiteref();
        margin = windowbytes(w) * 4;
        blank = blankrowcode(w);
        if (blank.len && blank.len + 23 <= 57) {
            eolblank.len = blank.len + 23;
            eolblank.code = (uint64_t(1) << 52) | (blank.code >> 12);
        }
        first = srcoff & 7;
        pos = first;
        in.start(src ? src + (srcoff >> 3) : nullptr, first, avail,
                 (p.flags & TARVEX_FAX_LSB2MSB) ? wk + 2 * linebytes(w) : nullptr, windowbytes(w));
    }

    // The rows up to `upto`, accepted by rowsout::good, counted.
    void tally(int32_t upto) {
        if (upto == y) return;
        good += upto - y;
        y = upto;
        consecutive = 0;
        prevgood = true;
    }

    // Row y is damaged: repaired as on_damage says and counted; false when
    // decoding stops there instead (STOP, or beyond the limit), with row y
    // left as it was.
    bool damagedrow() {
        consecutive++;
        if (firstdamaged < 0) firstdamaged = y;
        if (limit >= 0 && consecutive > limit) {
            result = TARVEX_E_DATA;
            endcode = TARVEX_END_DAMAGE;
            return false;
        }
        if (consecutive > longest) longest = consecutive;
        damaged++;
        if (p.on_damage == TARVEX_DAMAGE_STOP) {
            endcode = TARVEX_END_DAMAGE;
            return false;
        }
        const bool copy = p.on_damage == TARVEX_DAMAGE_COPY && prevgood && y > 0;
        if (uint8_t *out = rows.row(y)) {
            if (copy)
                copyrow(out, rows.row(y - 1));
            else
                paintwhite(out);
        }
        if (!copy) whiteref();
        if (rows.flags) rows.flags[y] = 1;
        y++;
        prevgood = false;
        return true;
    }

    // Runs of T.6 rows, which follow each other with no framing: straight
    // on while they decode, back to framerow only where one fails.
    void t6rows() {
        const rowsout out = rows;
        const int32_t last = target;
        int32_t next = y; // the row to decode
        int64_t at = pos; // where it starts, unaligned
        while (next < last) {
            if (align == 1 && st.ref[0] == uint16_t(w) && at >= in.lo && in.end - at >= 64) {
                // Blank rows under a blank reference line, a 1 bit (V0)
                // each: as many as the 1 bits from one load, as the line
                // decoder would take them one by one.
                const uint64_t bits = loadbe64(in.d + ((at - in.lo) >> 3), 8) << ((at - in.lo) & 7);
                int32_t n = std::countl_one(bits);
                if (n > last - next) n = last - next;
                if (n > 0) {
                    // The two line arrays as n blank rows leave them.
                    uint16_t *const coding = st.coding;
                    coding[0] = coding[1] = coding[2] = uint16_t(w);
                    if (n > 1) st.ref[1] = st.ref[2] = uint16_t(w);
                    if (n & 1) rswap(st);
                    at += n;
                    out.goodblank(next, n);
                    next += n;
                    continue;
                }
            }
            const int64_t code = aligned(at, align);
            uint8_t *row = out.row(next);
            const int32_t bits = body(code, true, row, false);
            if (bits < 0) break;
            at = code + bits;
            out.good(row, next++);
        }
        pos = at;
        tally(next);
    }

    // Runs of one-dimensional rows that frame plainly: straight on while
    // each starts where alignment puts it (after its EOL with
    // TARVEX_FAX_EOL), decodes, and (with EOLs) reaches the next EOL or the
    // end of the input; anything else back to framerow, which takes the row
    // again from the start.
    void mhrows() {
        const rowsout out = rows;
        const int32_t last = target;
        const int64_t rowalign = align;
        const bool eols = eolflag;
        int32_t next = y; // the row to decode
        int64_t at = pos; // where its framing starts, unaligned
        while (next < last) {
            const int64_t start = aligned(at, rowalign);
            uint8_t *row = out.row(next);
            if (eols && eolblank.len && matches(start, eolblank)) {
                // An EOL, a blank row and the next EOL's 0 bits: what the
                // steps below find, with one load.
                blankrow(row);
                at = start + 12 + blank.len;
                out.good(row, next++);
                continue;
            }
            int64_t code = start;
            if (eols) {
                const int64_t zeros = in.zeros(start);
                if (start + zeros >= in.total || zeros < 11) break;
                code = start + zeros + 1;
            }
            // Without EOLs, eleven 0 bits or the end of the input where the
            // row starts, which framerow takes, fail the row: no code word
            // starts with eleven 0 bits.
            const int32_t bits = body(code, false, row, eols);
            if (bits < 0) break;
            at = code + bits;
            out.good(row, next++);
        }
        pos = at;
        tally(next);
    }

    // Ends decoding with how it ended; false.
    bool stop(int32_t how) {
        endcode = how;
        return false;
    }

    // Framing one row (alignment, EOL, tag bit, an end code) and decoding
    // it, for rows the runs above do not take. False when decoding ends.
    [[gnu::always_inline]] bool framerow() {
        const int64_t unaligned = pos;
        if (!noalign) pos = aligned(pos, align);
        const int64_t rowstart = pos;
        uint8_t *out = rows.row(y);
        bool haseol = false;
        bool twod = p.k < 0;
        int32_t bits = -1; // the row's code, or a failure
        bool tried = false;
        if (p.k < 0 && !eolflag) {
            // T.6: the row at once; framing only when it fails.
            bits = body(pos, true, out, false);
            tried = true;
        }
        if (!tried || bits < 0) {
            const int64_t zeros = in.zeros(rowstart);
            if (rowstart + zeros >= in.total) return stop(TARVEX_END_INPUT);
            if (zeros >= 11) {
                int64_t code = rowstart + zeros + 1; // after the EOL
                if (p.k > 0) {
                    if (code >= in.total) {
                        pos = code;
                        return stop(TARVEX_END_INPUT);
                    }
                    twod = !in.bit(code);
                    code++;
                }
                // The row after the EOL at once; an end code, or nothing
                // but 0 bits to the end of the input, only where it fails
                // (no row's code starts with eleven 0 bits, so both fail
                // it). A row that had an EOL must reach the next EOL or the
                // end of the input (body's `framed`).
                bits = body(code, twod, out, p.k >= 0 || eolflag);
                if (bits < 0) {
                    const int64_t after = endofblock(code);
                    if (after >= 0) {
                        pos = after;
                        return stop(TARVEX_END_EOB);
                    }
                    if (in.zeros(code) + code >= in.total) {
                        pos = code;
                        return stop(TARVEX_END_INPUT);
                    }
                }
                haseol = true;
                pos = code;
                tried = true;
            } else if (p.k > 0) {
                twod = !in.bit(pos);
                pos++;
                tried = false;
            }
            // With TARVEX_FAX_EOL, a row without EOL too must reach one.
            if (!tried) bits = body(pos, twod, out, eolflag);
        }
        if (bits >= 0) {
            noalign = false;
            pos += bits;
            rows.good(out, y);
            tally(y + 1);
            return true;
        }
        // An end code or EOL that does not start on the boundary where a
        // row would: framed again from where the row before ended.
        if (!haseol && !noalign && unaligned < pos && in.zeros(unaligned) >= 11) {
            noalign = true;
            pos = unaligned;
            return true;
        }
        return repair(rowstart, haseol);
    }

    // Repairing the damaged row whose framing began at rowstart, and
    // finding where decoding resumes: the first EOL from the row's code on,
    // where rows have EOLs. False when decoding ends.
    bool repair(int64_t rowstart, bool haseol) {
        if (y == 0 && good == 0 && !skipped && eolflag && p.k >= 0 && !haseol) {
            // Bits ahead of the first EOL: no row at all.
            skipped = true;
            const int64_t eol = in.findeol(rowstart);
            if (eol < 0) {
                pos = rowstart;
                result = TARVEX_E_DATA;
                return stop(TARVEX_END_DAMAGE);
            }
            pos = eol;
            noalign = true;
            return true;
        }
        if (!damagedrow()) {
            pos = rowstart;
            return false;
        }
        const bool resync = p.k >= 0 && (eolflag || haseol || p.k > 0);
        const int64_t eol = resync ? in.findeol(pos) : -1;
        if (eol < 0) {
            pos = rowstart;
            return stop(TARVEX_END_DAMAGE);
        }
        pos = eol;
        noalign = true;
        return true;
    }

    // Decodes the image; the result of tarvex_fax_decode.
    int32_t run() {
        for (;;) {
            if (p.k < 0 && !eolflag && !noalign) t6rows();
            if (p.k == 0 && !noalign) mhrows();
            if (y >= target) {
                // Without a row count the image ends at its end code, even
                // when the last row fits maxrows exactly.
                bool eob;
                pos = trailer(pos, eob);
                endcode = eob && p.rows == 0 ? TARVEX_END_EOB : TARVEX_END_ROWS;
                break;
            }
            if (!framerow()) break;
        }
        // Rows expected that the input or an end code did not give are
        // damaged rows, unless no row decoded at all.
        if (result == 0 && p.rows > 0 && good > 0 &&
            (endcode == TARVEX_END_INPUT || endcode == TARVEX_END_EOB))
            while (y < target && damagedrow()) {
            }
        // Alignment past the last input bit consumes no more than the input.
        if (pos > in.total) pos = in.total;
        if (result < 0) return result;
        if (good == 0 && target > 0) return TARVEX_E_DATA;
        return damaged > 0 ? 1 : 0;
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

    decoder dc(*p, dst, stride, maxrows, rowflags);
    dc.start(src, srcoff, avail, work);
    const int32_t status = dc.run();
    if (res) {
        res->rows = dc.y;
        res->damaged_rows = dc.damaged;
        res->damaged_run = dc.longest;
        res->first_damaged = dc.firstdamaged;
        res->end = dc.endcode;
        res->bits = dc.pos - dc.first;
    }
    return status;
}
