// The whole-image fax encoder: tarvex_fax_encode.
//
// Each row is framed here (fill or alignment, EOL, tag bit) and its code
// written by the line coders: the two-dimensional one (twod/coders.h) over
// a state in the caller's work memory, or Modified Huffman code words for
// each run of the row, which works at any width up to 65,535 (the per-line
// henc stops at 4,097). A one-dimensional row is scanned into the state's
// coding array, so that it becomes the reference line of the next row just
// as a two-dimensional one does.
//
// Layout, as libtiff writes the same schemes: k < 0 rows follow each other
// with no framing, then EOFB; k = 0 rows with EOLs (TARVEX_FAX_EOL) or
// without, aligned to 8 or 16 bits (TARVEX_FAX_BYTEALIGN, WORDALIGN); k > 0
// an EOL and a tag bit (1: one-dimensional) before each row, every k-th row
// from the first one-dimensional. Fill (TARVEX_FAX_FILLBITS, or an
// alignment flag with EOLs) puts 0 bits ahead of an EOL so that it ends on
// the boundary. The end code (TARVEX_FAX_EOB) is EOFB for k < 0, else RTC:
// six EOLs, each with its tag bit 1 for k > 0. The last byte is padded with
// 0 bits.
//
// Why it is fast: one-dimensional rows are coded under one code writer
// whose state stays in registers from row to row (onedrows), each row by
// the row encoder henc uses (mh/rowcoder.h): a blank row with no scan, a
// row's code words with no room check each when the room left holds them
// all, a short white and black run pair as one code word.
//
// Bits are counted in int64_t; each coder call gets a window of the
// destination that starts at the byte holding the next bit, with a 32-bit
// capacity far above any row's code.
#include "common/export.h"
#include "common/runscan.h"
#include "image/faxcommon.h"
#include "mh/codewriter.h"
#include "mh/rowcoder.h"
#include "twod/coders.h"

#include <cstdint>

using namespace tarvex;
using namespace tarvex::image;

namespace {

constexpr int64_t linecap = int64_t(1) << 30;

struct encoder {
    uint8_t *dst;
    int64_t capbits; // capacity in bits
    int64_t pos = 0; // bits written
    bool ok = true;

    // A code writer at the current position; its capacity is what is left.
    void open(codewriter &cw) const {
        const int64_t left = capbits - pos;
        cw.start(dst + (pos >> 3), int32_t(pos & 7), int32_t(left < linecap ? left : linecap));
    }
    void close(codewriter &cw) {
        cw.finish();
        pos += cw.written();
    }

    // `n` 0 bits.
    void zeros(int64_t n) {
        if (!ok || n <= 0) return;
        if (capbits - pos < n) {
            ok = false;
            return;
        }
        codewriter cw;
        open(cw);
        while (n > 0) {
            const unsigned len = n > 16 ? 16 : unsigned(n);
            cw.put(len, 0);
            n -= len;
        }
        close(cw);
    }

    // 0 bits up to the next multiple of m, less `before` bits (the EOL that
    // is to end there).
    void padto(int64_t m, int64_t before) {
        if (m <= 0) return;
        const int64_t r = (pos + before) & (m - 1); // m is 8 or 16
        zeros(r ? m - r : 0);
    }

    // An EOL, with a tag bit when tag >= 0.
    void eol(int tag) {
        if (!ok) return;
        codewriter cw;
        open(cw);
        if (!cw.put(eolcode.len, eolcode.code) || (tag >= 0 && !cw.put(1, tag ? 0x8000 : 0))) {
            ok = false;
            return;
        }
        close(cw);
    }
};

// One-dimensional rows y to yend - 1 with their framing: before each, 0
// bits up to the fill modulus m (less the EOL when `eols`), then with
// `eols` an EOL and, when tag >= 0, the tag bit; then the row's code words.
// Each row's runs go to st.coding, which then becomes the reference line.
// Returns the row after the last one coded; e.ok is false when one did not
// fit.
//
// Why it is fast: one code writer for all the rows, out of line so that
// its state stays in registers from row to row, with no per-row start or
// finish; a blank row needs no scan, it is one white run. The writer is
// started again after 2^29 bits, so that its 32-bit counts never overflow
// and its capacity, capped at linecap, always holds the next row.
[[gnu::noinline]] int32_t onedrows(encoder &e, rstate &st, const uint8_t *src, int64_t stride,
                                   int32_t y, int32_t yend, int32_t w, int64_t m, bool eols,
                                   int tag, uint8_t *inverted) {
    const int64_t nb = rowbytes(w);
    const int64_t before = eols ? 12 : 0;
    codewriter cw;
    e.open(cw);
    int64_t base = e.pos;
    for (; y < yend; y++) {
        const uint8_t *row = src + int64_t(y) * stride;
        if (inverted) {
            for (int64_t i = 0; i < nb; i++)
                inverted[i] = uint8_t(~row[i]);
            row = inverted;
        }
        // m is 0, 8 or 16: fewer than 16 bits of fill, placed unchecked
        // once the room for them is.
        const int64_t pad = m > 0 ? -(base + cw.written() + before) & (m - 1) : 0;
        if (cw.room < pad) {
            e.ok = false;
            return y;
        }
        if (pad) cw.put<false>(unsigned(pad), 0);
        if (eols &&
            (!cw.put(eolcode.len, eolcode.code) || (tag >= 0 && !cw.put(1, tag ? 0x8000 : 0)))) {
            e.ok = false;
            return y;
        }
        // The coding array holds w + 3 entries: every row's runs and the
        // two 0 entries that close them as a reference line.
        const int32_t n = mhencoderow(cw, row, 0, w, st.coding, w + 1);
        if (n < 0) {
            e.ok = false;
            return y;
        }
        st.coding[n] = st.coding[n + 1] = 0;
        rswap(st);
        if (cw.written() > (int32_t(1) << 29)) {
            e.close(cw);
            e.open(cw);
            base = e.pos;
        }
    }
    e.close(cw);
    return y;
}

} // namespace

TARVEX_EXPORT int64_t tarvex_fax_encode(const tarvex_fax_params *p, const uint8_t *src,
                                        int64_t stride, int32_t rows, uint8_t *dst,
                                        int64_t capacity, void *work, int64_t worksize) noexcept {
    if (!validparams(p) || rows < 0 || capacity < 0 || (p->rows > 0 && rows > p->rows))
        return TARVEX_E_PARAM;
    const int32_t w = p->columns;
    if (rows > 0 && (!src || stride < rowbytes(w))) return TARVEX_E_PARAM;
    if (capacity > 0 && !dst) return TARVEX_E_PARAM;
    const int64_t need = tarvex_fax_worksize(p);
    if (!work || worksize < need) return TARVEX_E_WORK;
    if (capacity > INT64_MAX / 8) capacity = INT64_MAX / 8;

    uint8_t *wk = alignwork(work);
    rstate st;
    bindstate(st, wk, w);
    st.coding = st.first;
    st.ref = st.second;
    st.ref[0] = uint16_t(w);
    st.ref[1] = st.ref[2] = 0;
    uint8_t *inverted = nullptr;
    if (p->flags & TARVEX_FAX_BLACKIS0) inverted = wk + 2 * linebytes(w);

    const int32_t k = p->k;
    const uint32_t f = p->flags;
    const bool eols = k > 0 || (f & TARVEX_FAX_EOL);
    const int64_t m = fillmodulus(f, eols);
    const int64_t nb = rowbytes(w);

    encoder e;
    e.dst = dst;
    e.capbits = capacity * 8;

    if (k == 0 && rows > 0) onedrows(e, st, src, stride, 0, rows, w, m, eols, -1, inverted);
    for (int32_t y = 0; k != 0 && y < rows && e.ok; y++) {
        if (k > 0 && y % k == 0) {
            onedrows(e, st, src, stride, y, y + 1, w, m, eols, 1, inverted);
            continue;
        }
        const uint8_t *row = src + int64_t(y) * stride;
        if (k < 0 && m == 0 && !eols && !inverted && st.ref[0] == uint16_t(w) &&
            blankline(row, 0, w)) {
            // Blank rows under a blank reference line, as a text page has
            // them by the hundred: each is the one code word V0, a 1 bit,
            // and the reference line stays as it is.
            int32_t y2 = y + 1;
            while (y2 < rows && blankline(src + int64_t(y2) * stride, 0, w))
                y2++;
            codewriter cw;
            e.open(cw);
            for (int64_t left = y2 - y; left > 0; left -= 16) {
                const unsigned len = left > 16 ? 16 : unsigned(left);
                if (!cw.put(len, (0xFFFFu << (16 - len)) & 0xFFFFu)) {
                    e.ok = false;
                    break;
                }
            }
            if (!e.ok) break;
            e.close(cw);
            y = y2 - 1;
            continue;
        }
        if (inverted) {
            for (int64_t i = 0; i < nb; i++)
                inverted[i] = uint8_t(~row[i]);
            row = inverted;
        }
        if (eols) {
            e.padto(m, 12);
            e.eol(k > 0 ? 0 : -1);
        } else {
            e.padto(m, 0);
        }
        if (!e.ok) break;
        const int64_t left = e.capbits - e.pos;
        const int32_t r = rencline(st, row, 0, w, e.dst + (e.pos >> 3), int32_t(e.pos & 7),
                                   int32_t(left < linecap ? left : linecap));
        if (r < 0) {
            e.ok = false;
            break;
        }
        e.pos += r;
    }
    if (e.ok && (f & TARVEX_FAX_EOB)) {
        if (k < 0) {
            e.padto(m, 0);
            e.eol(-1);
            e.eol(-1);
        } else {
            for (int i = 0; i < 6 && e.ok; i++) {
                e.padto(m, 12);
                e.eol(k > 0 ? 1 : -1);
            }
        }
    }
    // Aligned rows without EOLs end on the boundary too, as the next row
    // would start there.
    if (!eols) e.padto(m, 0);
    if (!e.ok) return TARVEX_E_ROOM;
    const int64_t bytes = (e.pos + 7) >> 3;
    if (f & TARVEX_FAX_LSB2MSB)
        for (int64_t i = 0; i < bytes; i++)
            dst[i] = reversedbytes.e[dst[i]];
    return bytes;
}
