// Fuzz target: tarvex_fax_decode over any input, with any parameter set.
//
// Input: K (G4, MH or mixed with K 1 to 8), the columns, the flags, the
// rows expected, maxrows, the damage rule and limit, the source bit offset,
// bits cut from the end, call options (no destination, no row flags, no
// result, stride padding, work memory one byte short), then the code.
//
// Every buffer sits right before a guard page: the code ends with the byte
// that holds its last available bit, the destination with the last row's
// last byte, the row flags with byte maxrows, the work memory with byte
// worksize. Checks: results only from the documented set; the result's
// counts consistent with each other, with maxrows, the rows expected and the
// available bits; no bit written after a row's columns or in the stride's
// padding; row flags 0 or 1, as many 1s as repaired rows; short work memory
// refused; the same result with and without a destination, without row
// flags or a result; a clean decode re-encoded with the same parameters
// decodes to the same rows; a clean T.6 decode is the line decoder's, row
// by row, with no eleven 0 bits inside a row and no empty run left by a
// vertical code; a clean decode gives every row of a row count,
// and with TARVEX_FAX_EOL (K >= 0) no more rows than the EOLs it consumed
// allow, one before the first and one after each; when decoding stops at
// damage (STOP, or beyond the limit) the rows from the count on and their
// row flags hold what they held.
#include "check.h"
#include "guardbuf.h"
#include "input.h"

#include "tarvex.h"

#include <cstring>
#include <vector>

using namespace fuzzing;

namespace {

guardbuf srcbuf, dstbuf, flagbuf, workbuf, codebuf;

int32_t decode(const tarvex_fax_params &p, const uint8_t *src, int64_t srcoff, int64_t avail,
               uint8_t *dst, int64_t stride, int32_t maxrows, uint8_t *flags, int64_t worksize,
               tarvex_fax_result *res) {
    uint8_t *work = workbuf.place(size_t(worksize), 0xC3);
    if (res) {
        std::memset(res, 0x5A, sizeof *res);
        res->size = sizeof *res;
    }
    return tarvex_fax_decode(&p, src, srcoff, avail, dst, stride, maxrows, flags, work, worksize,
                             res);
}

// Bits after the columns in each row and padding bytes after each row keep
// the fill.
bool outsideuntouched(const uint8_t *d, int64_t stride, int32_t columns, int32_t maxrows,
                      uint8_t fill) {
    const size_t rowbytes = size_t(columns + 7) / 8;
    const uint8_t tail = uint8_t(0xFF >> (columns % 8 ? columns % 8 : 8));
    for (int32_t y = 0; y < maxrows; y++) {
        const uint8_t *r = d + size_t(y) * size_t(stride);
        if ((r[rowbytes - 1] & tail) != (fill & tail)) return false;
        if (y + 1 < maxrows)
            for (size_t i = rowbytes; i < size_t(stride); i++)
                if (r[i] != fill) return false;
    }
    return true;
}

// The EOLs (eleven or more 0 bits, then a 1) in bits [from, to) of the
// code, in the order the decoder reads them.
int64_t eols(const uint8_t *src, int64_t from, int64_t to, bool reversed) {
    int64_t n = 0, zeros = 0;
    for (int64_t i = from; i < to; i++) {
        const int sh = reversed ? int(i & 7) : 7 - int(i & 7);
        if ((src[i >> 3] >> sh) & 1) {
            if (zeros >= 11) n++;
            zeros = 0;
        } else {
            zeros++;
        }
    }
    return n;
}

// Bit i of the code, in the order the decoder reads it.
int codebit(const uint8_t *src, int64_t i, bool reversed) {
    return (src[i >> 3] >> (reversed ? int(i & 7) : 7 - int(i & 7))) & 1;
}

// A clean T.6 decode (no EOL flag, no alignment) walked again row by row
// with the line decoder, each row against the one decoded before it (set
// from its pixels, so a reference line never holds an empty run): an EOL
// ahead of a row is passed over, each row decodes to the same pixels, and
// no row's code holds eleven 0 bits. A row the whole-image decoder took
// with a vertical code at a0 would leave an empty run in its reference line
// and decode the row after it otherwise.
bool t6rowsagree(const uint8_t *src, int64_t srcoff, int64_t avail, const uint8_t *pixels,
                 int64_t stride, int32_t columns, int32_t rows, bool reversed, bool blackis0) {
    std::vector<uint8_t> code(src, src + size_t(srcoff + avail + 7) / 8);
    if (reversed)
        for (uint8_t &b : code) {
            uint8_t r = 0;
            for (int i = 0; i < 8; i++)
                r = uint8_t(r | (((b >> i) & 1) << (7 - i)));
            b = r;
        }
    std::vector<uint8_t> mem(size_t(tarvex_ref_size(columns)));
    tarvex_ref *ref = tarvex_ref_init(mem.data(), int32_t(mem.size()), columns);
    if (!ref) return false;
    std::vector<uint8_t> row(size_t(columns + 7) / 8);
    const int64_t end = srcoff + avail;
    int64_t pos = srcoff;
    for (int32_t y = 0; y < rows; y++) {
        int64_t zeros = 0;
        while (pos + zeros < end && !codebit(code.data(), pos + zeros, false))
            zeros++;
        if (zeros >= 11 && pos + zeros < end) pos += zeros + 1;
        const int32_t bits =
            tarvex_2d_dec(ref, code.data(), int32_t(pos), int32_t(end - pos), row.data(), 0);
        if (bits <= 0) return false;
        for (int64_t i = pos, run = 0; i < pos + bits; i++) {
            run = codebit(code.data(), i, false) ? 0 : run + 1;
            if (run >= 11) return false;
        }
        pos += bits;
        if (blackis0)
            for (uint8_t &b : row)
                b = uint8_t(~b);
        if (!samerows(row.data(), pixels + size_t(y) * size_t(stride), 0, columns, 1)) return false;
        if (blackis0)
            for (uint8_t &b : row)
                b = uint8_t(~b);
        if (tarvex_ref_set_pixels(ref, row.data(), 0) != 0) return false;
    }
    return true;
}

bool sameresult(const tarvex_fax_result &a, const tarvex_fax_result &b) {
    return a.rows == b.rows && a.damaged_rows == b.damaged_rows && a.damaged_run == b.damaged_run &&
           a.first_damaged == b.first_damaged && a.end == b.end && a.bits == b.bits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    input in{data, size};
    const uint8_t kind = in.u8();
    const uint16_t cols = in.u16();
    const uint8_t flagbits = in.u8();
    const uint8_t rowsbyte = in.u8();
    const uint8_t maxbyte = in.u8();
    const uint8_t damage = in.u8();
    const uint8_t offbyte = in.u8();
    const uint8_t opts = in.u8();

    tarvex_fax_params p;
    const int32_t k = kind % 3 == 0 ? -1 : kind % 3 == 1 ? 0 : 1 + (kind >> 2) % 8;
    // Mostly narrow rows; now and then up to the widest.
    const int32_t columns = (kind & 0x80) ? 1 + cols : 1 + cols % 2000;
    tarvex_fax_params_init(&p, k, columns > 65535 ? 65535 : columns);
    p.flags = flagbits & 0x7F;
    p.rows = (rowsbyte & 0x80) ? 0 : rowsbyte % 48;
    p.on_damage = damage % 3;
    p.damaged_rows_before_error = (damage >> 2) % 5 == 4 ? -1 : (damage >> 2) % 5;
    const int32_t maxrows = (p.columns > 4000 ? 4 : 48) * (maxbyte & 1) + (maxbyte >> 1) % 48;
    const int64_t stride = (p.columns + 7) / 8 + ((opts >> 3) & 3);

    const int64_t ws = tarvex_fax_worksize(&p);
    FUZZ_CHECK(tarvex_fax_worksize(&p) == ws);
    if (ws < 0) {
        // A set the decoder does not take (byte and word alignment at once):
        // refused by the decoder as well, nothing written.
        FUZZ_CHECK(ws == TARVEX_E_PARAM);
        FUZZ_CHECK((p.flags & TARVEX_FAX_BYTEALIGN) && (p.flags & TARVEX_FAX_WORDALIGN));
        const uint8_t zeros[8] = {};
        const uint8_t *src = srcbuf.placecopy(zeros, sizeof zeros);
        uint8_t *d = dstbuf.place(64, 0x3C);
        uint8_t *work = workbuf.place(64, 0xC3);
        tarvex_fax_result res;
        res.size = sizeof res;
        FUZZ_CHECK(tarvex_fax_decode(&p, src, 0, 64, d, 8, 8, nullptr, work, 64, &res) ==
                   TARVEX_E_PARAM);
        for (int i = 0; i < 64; i++)
            FUZZ_CHECK(d[i] == 0x3C);
        return 0;
    }

    // The code: from bit offset 0..15 of the first byte, cut short by 0..31 bits.
    size_t n;
    const uint8_t *code = in.take(size, &n);
    const int64_t total = int64_t(n) * 8;
    // Never past the input's end: the source covers exactly its bytes.
    const int64_t srcoff = offbyte % 16 < total ? offbyte % 16 : total;
    const int64_t cut = (offbyte >> 4) * 2;
    const int64_t avail = total - srcoff - cut > 0 ? total - srcoff - cut : 0;
    const size_t srcbytes = size_t(srcoff + avail + 7) / 8;
    const uint8_t *src = srcbuf.placecopy(code, srcbytes);

    // Work memory one byte short: refused, nothing written.
    if ((opts & 0x20) && ws > 0) {
        uint8_t *d = dstbuf.place(size_t(maxrows > 0 ? (maxrows - 1) * stride : 0) +
                                      (maxrows > 0 ? size_t(p.columns + 7) / 8 : 0),
                                  0x3C);
        tarvex_fax_result res;
        const int32_t r = decode(p, src, srcoff, avail, d, stride, maxrows, nullptr, ws - 1, &res);
        FUZZ_CHECK(r == TARVEX_E_WORK);
        return 0;
    }

    const size_t dstbytes =
        maxrows > 0 ? size_t((maxrows - 1) * stride) + size_t(p.columns + 7) / 8 : 0;
    const uint8_t fill = uint8_t(opts & 0x80 ? 0xFF : 0x00) ^ 0x5A;
    uint8_t *d = dstbuf.place(dstbytes, fill);
    uint8_t *rf = (opts & 2) ? nullptr : flagbuf.place(size_t(maxrows), 0x77);
    tarvex_fax_result res;
    const int32_t r =
        decode(p, src, srcoff, avail, d, stride, maxrows, rf, ws, (opts & 4) ? nullptr : &res);
    FUZZ_CHECK(r == 0 || r == 1 || r == TARVEX_E_DATA || r == TARVEX_E_PARAM);
    FUZZ_CHECK(outsideuntouched(d, stride, p.columns, maxrows, fill));
    if (opts & 4) {
        // Again with a result to check.
        d = dstbuf.place(dstbytes, fill);
        if (rf) rf = flagbuf.place(size_t(maxrows), 0x77);
        FUZZ_CHECK(decode(p, src, srcoff, avail, d, stride, maxrows, rf, ws, &res) == r);
    }
    if (r == TARVEX_E_PARAM) return 0;
    FUZZ_CHECK(res.rows >= 0 && res.rows <= maxrows);
    if (p.rows > 0) FUZZ_CHECK(res.rows <= p.rows);
    FUZZ_CHECK(res.bits >= 0 && res.bits <= avail);
    FUZZ_CHECK(res.end >= TARVEX_END_ROWS && res.end <= TARVEX_END_DAMAGE);
    FUZZ_CHECK(res.damaged_rows >= 0 && res.damaged_run >= 0);
    FUZZ_CHECK(res.damaged_run <= res.damaged_rows);
    // Every repaired row is one of the rows produced (a stop or an error
    // may leave the row it met out).
    const bool allrows = r >= 0 && p.on_damage != TARVEX_DAMAGE_STOP;
    if (allrows) {
        FUZZ_CHECK(res.damaged_rows <= res.rows);
        FUZZ_CHECK((res.damaged_rows == 0) == (res.first_damaged == -1));
    }
    if (res.first_damaged >= 0) FUZZ_CHECK(res.first_damaged <= res.rows);
    if (r == 0) FUZZ_CHECK(res.damaged_rows == 0);
    if (r == 1) FUZZ_CHECK(res.damaged_rows > 0);
    if (p.damaged_rows_before_error >= 0 && r != TARVEX_E_DATA)
        FUZZ_CHECK(res.damaged_run <= p.damaged_rows_before_error);
    if (rf && allrows) {
        int32_t ones = 0;
        for (int32_t y = 0; y < res.rows; y++) {
            FUZZ_CHECK(rf[y] == 0 || rf[y] == 1);
            ones += rf[y];
        }
        FUZZ_CHECK(ones == res.damaged_rows);
    }
    const std::vector<uint8_t> pixels(d, d + dstbytes);

    // Every row of a row count, or damage.
    const int32_t target = p.rows > 0 && p.rows < maxrows ? p.rows : maxrows;
    if (r == 0 && p.rows > 0) FUZZ_CHECK(res.rows == target);
    // Two rows never come out of the code between two EOLs.
    if (r == 0 && k >= 0 && (p.flags & TARVEX_FAX_EOL))
        FUZZ_CHECK(res.rows <=
                   1 + eols(src, srcoff, srcoff + res.bits, p.flags & TARVEX_FAX_LSB2MSB));
    // Stopped at damage: the rows from the count on are as they were.
    if (r == TARVEX_E_DATA || (p.on_damage == TARVEX_DAMAGE_STOP && res.end == TARVEX_END_DAMAGE)) {
        for (size_t i = size_t(res.rows) * size_t(stride); i < dstbytes; i++)
            FUZZ_CHECK(d[i] == fill);
        if (rf)
            for (int32_t y = res.rows; y < maxrows; y++)
                FUZZ_CHECK(rf[y] == 0x77);
    }

    // No destination: the same result.
    {
        tarvex_fax_result again;
        uint8_t *rf2 = (opts & 2) ? nullptr : flagbuf.place(size_t(maxrows), 0x11);
        FUZZ_CHECK(decode(p, src, srcoff, avail, nullptr, stride, maxrows, rf2, ws, &again) == r);
        FUZZ_CHECK(sameresult(res, again));
    }
    // Over the other fill: the same rows.
    {
        tarvex_fax_result again;
        uint8_t *d2 = dstbuf.place(dstbytes, uint8_t(~fill));
        FUZZ_CHECK(decode(p, src, srcoff, avail, d2, stride, maxrows, nullptr, ws, &again) == r);
        FUZZ_CHECK(sameresult(res, again));
        FUZZ_CHECK(samerows(d2, pixels.data(), stride, p.columns, res.rows));
        FUZZ_CHECK(outsideuntouched(d2, stride, p.columns, maxrows, uint8_t(~fill)));
    }

    // Rules of a clean T.6 decode that the line decoder can judge.
    const bool aligned = p.flags & (TARVEX_FAX_BYTEALIGN | TARVEX_FAX_WORDALIGN);
    if (r == 0 && k < 0 && !(p.flags & TARVEX_FAX_EOL) && !aligned)
        FUZZ_CHECK(t6rowsagree(src, srcoff, avail, pixels.data(), stride, p.columns, res.rows,
                               p.flags & TARVEX_FAX_LSB2MSB, p.flags & TARVEX_FAX_BLACKIS0));

    // A clean decode codes back to the same rows.
    if (r == 0 && res.rows > 0) {
        tarvex_fax_params q = p;
        q.rows = res.rows;
        const int64_t bound = tarvex_fax_encode_bound(&q, res.rows);
        if (bound < 0) return 0; // a set the encoder does not take
        uint8_t *c = codebuf.place(static_cast<size_t>(bound));
        uint8_t *work = workbuf.place(size_t(ws));
        const int64_t m =
            tarvex_fax_encode(&q, pixels.data(), stride, res.rows, c, bound, work, ws);
        FUZZ_CHECK(m >= 0 && m <= bound);
        tarvex_fax_result back;
        const uint8_t *c2 = srcbuf.placecopy(c, size_t(m));
        uint8_t *d3 = dstbuf.place(dstbytes, fill);
        FUZZ_CHECK(decode(q, c2, 0, m * 8, d3, stride, res.rows, nullptr, ws, &back) == 0);
        FUZZ_CHECK(back.rows == res.rows);
        FUZZ_CHECK(samerows(d3, pixels.data(), stride, p.columns, res.rows));
    }
    return 0;
}
