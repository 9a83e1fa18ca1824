// Shared body of the byte round-trip targets (penc -> pdec, benc -> bdec).
//
// Input: the width (16 bits, signed), the source and destination bit
// offsets, a capacity shortfall; the rest is the line. The line is coded
// with ample room, again with exactly its room (same bytes) and with less
// (-1, only records of the full code written, nothing past the room), then
// decoded from an exact buffer, with and without a destination, back to the
// line. Every buffer ends at a guard page; bytes ahead of the destination
// offset and after the code are never touched.
#pragma once

#include "check.h"
#include "guardbuf.h"
#include "input.h"

#include <cstring>
#include <vector>

namespace fuzzing {

using byteencoder = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t,
                                int32_t) noexcept;
using bytedecoder2 = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t,
                                 const int32_t *) noexcept;

struct bytescheme {
    byteencoder enc;
    bytedecoder2 dec;
    size_t (*room)(int32_t capacity); // output bytes a capacity allows
    size_t worst;                     // output bytes per line byte, at most, plus 8
};

inline int runbyteround(const bytescheme &sc, const uint8_t *data, size_t size) {
    static guardbuf src, dst, code, out;
    static readonlyint width;
    input in{data, size};
    const int32_t w = int16_t(in.u16());
    const int32_t srcoff = in.u8();
    const int32_t dstoff = in.u8();
    const int32_t shortfall = 1 + in.u8() % 64;
    const int32_t linebytes = (w + 7) >> 3;
    const size_t L = linebytes > 0 ? size_t(linebytes) : 0;
    const size_t skip = size_t(dstoff >> 3);

    std::vector<uint8_t> line(size_t(srcoff >> 3) + L, 0x3C);
    size_t got;
    const uint8_t *p = in.take(L, &got);
    if (got) std::memcpy(line.data() + (srcoff >> 3), p, got);
    const uint8_t *s = src.placecopy(line.data(), line.size());

    // Ample room.
    const int32_t ample = int32_t(8 * (sc.worst * L + 8));
    uint8_t *d = dst.place(skip + sc.room(ample), 0xA5);
    const int32_t r = sc.enc(s, srcoff, w, d, dstoff, ample);
    if (L == 0) {
        FUZZ_CHECK(r == int32_t(8 * skip));
        return 0;
    }
    FUZZ_CHECK(r > int32_t(8 * skip) && r % 8 == 0);
    const size_t nbytes = size_t(r / 8) - skip;
    for (size_t i = 0; i < dst.size(); i++)
        if (i < skip || i >= skip + nbytes) FUZZ_CHECK(d[i] == 0xA5);
    const std::vector<uint8_t> full(d + skip, d + skip + nbytes);

    // Exactly enough room, then too little.
    int32_t cap = int32_t(8 * nbytes);
    while (cap > 0 && sc.room(cap - 1) == nbytes)
        cap--;
    d = dst.place(skip + sc.room(cap), 0xA5);
    FUZZ_CHECK(sc.enc(s, srcoff, w, d, dstoff, cap) == r);
    FUZZ_CHECK(samebytes(d + skip, full.data(), nbytes));
    cap = cap - shortfall > 0 ? cap - shortfall : 0;
    d = dst.place(skip + sc.room(cap), 0xA5);
    FUZZ_CHECK(sc.enc(s, srcoff, w, d, dstoff, cap) == -1);
    bool written = true; // still inside the prefix of the full code
    for (size_t i = 0; i < dst.size(); i++) {
        if (i < skip) {
            FUZZ_CHECK(d[i] == 0xA5);
            continue;
        }
        written = written && d[i] == full[i - skip];
        FUZZ_CHECK(written || d[i] == 0xA5);
    }

    // Back to the line.
    const uint8_t *c = code.placecopy(full.data(), nbytes);
    width.set(w);
    uint8_t *o = out.place(L, 0x5A);
    FUZZ_CHECK(sc.dec(c, dstoff, int32_t(8 * nbytes), o, srcoff, width.ptr()) ==
               int32_t(8 * nbytes));
    FUZZ_CHECK(samebytes(o, line.data() + (srcoff >> 3), L));
    FUZZ_CHECK(sc.dec(c, 0, int32_t(8 * nbytes), nullptr, 0, width.ptr()) == int32_t(8 * nbytes));
    FUZZ_CHECK(width.value() == w);
    return 0;
}

} // namespace fuzzing
