// Fuzz target: henc then hdec and hdeceol, which must give the line back.
//
// Input: the width (up to 9,000, so that lines needing more than the 4,098
// runs of the run array come up as well as wide lines that fit it), the
// source and destination bit offsets, a capacity shortfall; the rest is the
// line's pixels. The line is coded with ample capacity, again with exactly
// its length (same bits) and with less (-1, only whole bytes of the code
// written, none past the capacity); the code keeps the destination bits
// ahead of it, ends with 0 bits in its last byte and touches no byte after.
// Lines needing more than 4,098 runs are refused untouched. The code, copied
// to a buffer that ends with its last bit, decodes with hdec and hdeceol
// (source offsets 0 to 16) to the line's pixels and to the code's length,
// with and without a destination. henceol writes the same code and then the
// EOL code, with an exact capacity; hdec stops before the EOL, hdeceol reads
// it.
#include "check.h"
#include "guardbuf.h"
#include "input.h"
#include "rundec.h"

#include "mh/coders.h"
#include "tarvex.h"

#include <cstring>
#include <vector>

using namespace fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static guardbuf src, dst, code;
    static readonlyint widthval;
    static destline out;
    input in{data, size};
    const int32_t w = int16_t(in.u16()) % 9000;
    const int32_t srcoff = in.u8() % 37;
    const uint8_t o = in.u8();
    const int32_t dstoff = o % 29;
    const int32_t shortfall = 1 + in.u8() % 40;
    const size_t rowbytes = linebytes(srcoff, w);
    std::vector<uint8_t> row(rowbytes, 0);
    size_t got;
    const uint8_t *p = in.take(rowbytes, &got);
    if (got) std::memcpy(row.data(), p, got);
    const uint8_t *s = src.placecopy(row.data(), rowbytes);

    // Ample capacity: at most three code words of 13 bits per run.
    const int32_t ample = 40 * ((w > 0 ? w : 0) + 2);
    const size_t head = size_t(dstoff) / 8;
    uint8_t *d = dst.place(linebytes(dstoff, ample), 0xA5);
    const int32_t r = henc(s, srcoff, w, d, dstoff, ample);
    int32_t runs = w > 0 ? 1 + bitat(s, srcoff) : 0;
    for (int32_t x = 1; x < w; x++)
        runs += bitat(s, srcoff + x) != bitat(s, srcoff + x - 1);
    if (runs > 4098) {
        FUZZ_CHECK(r == -1);
        for (size_t i = 0; i < dst.size(); i++)
            FUZZ_CHECK(d[i] == 0xA5);
        return 0;
    }
    FUZZ_CHECK(r >= 0 && r <= ample);
    FUZZ_CHECK(w > 0 || r == 0);
    const int64_t end = dstoff + r;
    const size_t used = size_t(end + 7) / 8; // bytes holding code or kept bits
    if (dstoff % 8) FUZZ_CHECK((d[head] & leadbits(dstoff % 8)) == (0xA5 & leadbits(dstoff % 8)));
    for (size_t i = 0; i < head; i++)
        FUZZ_CHECK(d[i] == 0xA5);
    for (int64_t k = end; k < int64_t(used) * 8; k++)
        FUZZ_CHECK(bitat(d, k) == 0);
    for (size_t i = used > head ? used : head; i < dst.size(); i++)
        FUZZ_CHECK(d[i] == 0xA5);
    const std::vector<uint8_t> full(d, d + used);

    // Exactly the code's length, then less.
    d = dst.place(linebytes(dstoff, r), 0xA5);
    FUZZ_CHECK(henc(s, srcoff, w, d, dstoff, r) == r);
    FUZZ_CHECK(dst.size() == used && samebytes(d, full.data(), used));
    if (r > 0) {
        const int32_t cap = r - shortfall > 0 ? r - shortfall : 0;
        d = dst.place(linebytes(dstoff, cap), 0xA5);
        FUZZ_CHECK(henc(s, srcoff, w, d, dstoff, cap) == -1);
        const size_t whole = size_t(dstoff + cap) / 8;
        bool written = true;
        for (size_t i = 0; i < dst.size(); i++) {
            written = written && i < whole && d[i] == full[i];
            FUZZ_CHECK(written || d[i] == 0xA5);
        }
    }

    // Decode from the byte of the code's first bit, or one or two before it.
    size_t back = size_t(o >> 6) % 3;
    back = back < head ? back : head;
    back = back < size_t(16 - dstoff % 8) / 8 ? back : size_t(16 - dstoff % 8) / 8;
    const int32_t off = int32_t(8 * back) + dstoff % 8;
    const uint8_t *c = code.placecopy(full.data() + head - back, used - head + back);
    widthval.set(w);
    const int32_t outoff = (o >> 3) % 19;
    const int32_t expect = w < 0 ? -1 : r; // a negative width never decodes
    for (auto dec : {hdec, hdeceol}) {
        uint8_t *px = out.place(outoff, w, 0x5A);
        FUZZ_CHECK(dec(c, off, r, px, outoff, widthval.ptr()) == expect);
        for (int32_t x = 0; x < w; x++)
            FUZZ_CHECK(bitat(px, outoff + x) == bitat(row.data(), srcoff + x));
        FUZZ_CHECK(out.outsidekept(w));
        FUZZ_CHECK(dec(c, off, r, nullptr, outoff, widthval.ptr()) == expect);
    }
    FUZZ_CHECK(widthval.value() == w);

    // The same line with its EOL code.
    d = dst.place(linebytes(dstoff, r + 11), 0xA5);
    FUZZ_CHECK(tarvex::henceol(s, srcoff, w, d, dstoff, r + 11) == -1);
    d = dst.place(linebytes(dstoff, r + 12), 0xA5);
    FUZZ_CHECK(tarvex::henceol(s, srcoff, w, d, dstoff, r + 12) == r + 12);
    FUZZ_CHECK(samebytes(d, full.data(), size_t(end) / 8));
    for (int64_t k = end / 8 * 8; k < end; k++)
        FUZZ_CHECK(bitat(d, k) == bitat(full.data(), k));
    for (int k = 0; k < 12; k++)
        FUZZ_CHECK(bitat(d, end + k) == (k == 11));
    const size_t eolused = size_t(end + 12 + 7) / 8;
    c = code.placecopy(d + head - back, eolused - head + back);
    uint8_t *px = out.place(outoff, w, 0x5A);
    FUZZ_CHECK(hdec(c, off, r + 12, px, outoff, widthval.ptr()) == (w < 0 ? -1 : r));
    FUZZ_CHECK(hdeceol(c, off, r + 12, px, outoff, widthval.ptr()) == (w < 0 ? -1 : r + 12));
    for (int32_t x = 0; x < w; x++)
        FUZZ_CHECK(bitat(px, outoff + x) == bitat(row.data(), srcoff + x));
    return 0;
}
