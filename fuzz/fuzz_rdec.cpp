// Fuzz target: rdec over a sequence of lines, as a host decodes an image.
//
// Input: the width for rdecinit, set-up flags (a second rdecinit with
// another width, a failing allocation), the number of lines and one record
// per line (line flag, width change, destination offset, a source byte ahead
// of the offset, the available bits asked for), then the coded stream. Each
// line's code is copied into a buffer that ends with its last available bit.
//
// The lines run twice. Pass one paints every line and compares each with a
// plain reference decoder (refr2d.h), as long as the reference line's width
// is known to be the line's (a width change inside an image is the host's
// error; its outcome is left unchecked until the next image). Pass two
// starts afresh and
// repeats only the calls that succeeded (and the failed ones that started an
// image), some with a null destination, the others over the opposite fill at
// another offset. Checks: results only from the allowed set (at least one
// and at most the available bits on success); every successful line painted
// whole and nothing else changed; a failed line paints nothing and leaves
// the reference line as it was (pass two, which skips it, gives the same
// results and pixels); the same result with a null destination; the width
// only read; a width beyond the arrays refused; a negative offset refused
// (-1, nothing painted, the image unchanged); no array used after release;
// the allocation callbacks used as documented.
#include "check.h"
#include "guardbuf.h"
#include "input.h"
#include "refr2d.h"
#include "rundec.h"

#include "tarvex.h"

#include <cstring>
#include <vector>

using namespace fuzzing;

namespace {

constexpr int32_t maxwidth = 2800; // runs over 2,560 pixels are possible

struct linecall {
    int32_t flag;
    int32_t width;
    int32_t dstoff;
    bool nulldst;              // in pass two
    std::vector<uint8_t> code; // bytes from the one holding the source offset
    int32_t srcoff;
    int32_t avail;
    int32_t result = 0;          // of pass one
    std::vector<uint8_t> pixels; // pass one's destination on success
};

guardbuf srcbuf;
readonlyint widthval;
destline dst;

int32_t decode(const linecall &c, uint8_t *d, int32_t dstoff) {
    const uint8_t *s = srcbuf.placecopy(c.code.data(), c.code.size());
    widthval.set(c.width);
    const int32_t r = rdec(s, c.srcoff, c.avail, d, dstoff, widthval.ptr(), c.flag);
    FUZZ_CHECK(widthval.value() == c.width);
    FUZZ_CHECK(r == -1 || r == -32767 || (r >= 1 && r <= c.avail));
    return r;
}

// The same call with a negative source or destination offset: refused
// with -1 before anything is read or painted, and the image goes on as if
// it had not been made (the call after it is checked against the model).
void refusenegative(const linecall &c, uint8_t *d, int32_t back) {
    const uint8_t *s = srcbuf.placecopy(c.code.data(), c.code.size());
    widthval.set(c.width);
    FUZZ_CHECK(rdec(s, -back, c.avail, d, c.dstoff, widthval.ptr(), c.flag) == -1);
    FUZZ_CHECK(rdec(s, c.srcoff, c.avail, d, -back, widthval.ptr(), c.flag) == -1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    input in{data, size};
    const int32_t initwidth = in.u16() % maxwidth;
    const uint8_t setup = in.u8();
    const int32_t secondwidth = in.u16() % maxwidth;
    const int nlines = 1 + in.u8() % 16;

    // Line records, then the stream.
    std::vector<linecall> calls(static_cast<size_t>(nlines));
    std::vector<uint16_t> asked(calls.size());
    int32_t width = initwidth;
    for (size_t i = 0; i < calls.size(); i++) {
        const uint8_t lf = in.u8();
        asked[i] = in.u16();
        const uint16_t wv = in.u16();
        if (lf & 4) width = wv % maxwidth;
        calls[i].flag = (lf & 1) ? int32_t(lf) : 0;
        calls[i].width = width;
        calls[i].nulldst = lf & 2;
        calls[i].dstoff = (lf >> 3) & 15;
        calls[i].srcoff = (lf >> 7) * 8; // a whole byte ahead of the line
    }
    size_t n;
    const uint8_t *stream = in.take(size, &n);

    // Pass one, as a host: a line that decodes moves the stream on by its
    // result, a line short of bits is retried with the next record's bits,
    // an invalid one is skipped by a byte.
    guardalloc::failat((setup & 2) ? (setup >> 2) & 1 : -1);
    const int32_t initr = rdecinit(guardalloc::allocate, guardalloc::release, initwidth);
    guardalloc::failat(-1);
    FUZZ_CHECK(initr == 0 || initr == -1);
    FUZZ_CHECK(guardalloc::live() == (initr == 0 ? 2 : 0));
    int32_t held = initwidth; // what the arrays can take
    if (initr == 0 && (setup & 1)) {
        FUZZ_CHECK(rdecinit(guardalloc::allocate, guardalloc::release, secondwidth) == 0);
        FUZZ_CHECK(guardalloc::live() == 2); // the arrays are kept
    }

    const uint8_t fill = uint8_t(setup >> 3) * 9u;
    size_t pos = 0; // bit position in the stream
    ref2d model;
    bool known = true;     // the model's reference line is rdec's
    int32_t refwidth = -1; // the width of that line
    for (size_t i = 0; i < calls.size(); i++) {
        linecall &c = calls[i];
        const size_t left = 8 * n - pos;
        c.avail = int32_t(asked[i] < left ? asked[i] : left);
        const size_t first = pos / 8, end = (pos + size_t(c.avail) + 7) / 8;
        c.code.assign(size_t(c.srcoff / 8), 0x55);
        c.code.insert(c.code.end(), stream + first, stream + end);
        c.srcoff += int32_t(pos % 8);

        uint8_t *d = dst.place(c.dstoff, c.width, fill);
        refusenegative(c, d, 1 + (asked[i] & 63));
        FUZZ_CHECK(dst.untouched());
        c.result = decode(c, d, c.dstoff);
        if (c.result < 0) FUZZ_CHECK(dst.untouched());
        if (initr != 0 || c.width > held) {
            FUZZ_CHECK(c.result == -1);
            if (c.flag == 0) known = false;
        } else if (c.flag == 0 || !model.started || (known && refwidth == c.width)) {
            const ref2d::line want =
                model.decode(srcbuf.data(), c.srcoff, c.avail, c.width, c.flag);
            known = true;
            if (want.result >= 0 || c.flag == 0) refwidth = c.width;
            if (want.result >= 0 || !want.refused)
                FUZZ_CHECK(c.result == want.result);
            else
                FUZZ_CHECK(c.result < 0);
            if (want.result >= 0) {
                size_t x = 0;
                for (size_t k = 0; k < want.runs.size(); k++)
                    for (uint32_t i = 0; i < want.runs[k]; i++, x++)
                        FUZZ_CHECK(bitat(d, c.dstoff + int64_t(x)) == int(k & 1));
            }
        } else if (c.result >= 0) {
            known = false;
        }
        if (c.result >= 0) {
            c.pixels.assign(dst.buf.data(), dst.buf.data() + dst.buf.size());
            pos += size_t(c.result);
        } else if (c.result == -1) {
            pos = pos + 8 < 8 * n ? pos + 8 : 8 * n;
        }
    }
    rdecexit(guardalloc::release);
    FUZZ_CHECK(guardalloc::live() == 0);
    if (initr != 0) return 0;

    // Pass two.
    FUZZ_CHECK(rdecinit(guardalloc::allocate, guardalloc::release, initwidth) == 0);
    if (setup & 1)
        FUZZ_CHECK(rdecinit(guardalloc::allocate, guardalloc::release, secondwidth) == 0);
    destline first;
    for (const linecall &c : calls) {
        if (c.result < 0 && c.flag != 0) continue;
        if (c.nulldst || c.result < 0) {
            FUZZ_CHECK(decode(c, nullptr, c.dstoff) == c.result);
            continue;
        }
        const int32_t off = (c.dstoff + 7) % 23;
        uint8_t *d = dst.place(off, c.width, uint8_t(~fill));
        FUZZ_CHECK(decode(c, d, off) == c.result);
        uint8_t *p = first.place(c.dstoff, c.width, fill);
        if (!c.pixels.empty()) std::memcpy(p, c.pixels.data(), c.pixels.size());
        FUZZ_CHECK(samepixels(first, dst, c.width));
    }
    rdecexit(guardalloc::release);
    FUZZ_CHECK(guardalloc::live() == 0);
    return 0;
}
