// Shared body of the byte decoder targets (pdec, bdec, gdec, mdec, sdecstream): the decoder under
// test against a plain reference decoder written from the record rules, over
// an exact, guarded source and destination.
//
// Input: the width (16 bits, signed), flags (low 3 bits: the bits of a last,
// unavailable partial byte; the rest: the destination's fill byte); the rest
// is the coded input, every byte of it available. Checks: the same result as
// the reference, the same destination bytes (what a failed call decoded
// before the failing record stays, nothing else is written), the same result
// with a null destination, the width only read.
#pragma once

#include "check.h"
#include "guardbuf.h"
#include "input.h"

#include <cstring>
#include <vector>

namespace fuzzing {

using bytedecoder = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t,
                                const int32_t *) noexcept;

// A reference decoder is given the line's byte count (possibly negative) and
// out, sized to the line; it writes what the decoder must write and returns
// the result the decoder must give.
using refdecoder = int32_t (*)(const uint8_t *src, size_t avail, int32_t linebytes,
                               std::vector<uint8_t> &out);

// Bytes of the output for a width: (w + 7) / 8 unless the decoder says otherwise.
using linesize = int32_t (*)(int32_t width);

inline int runbytedecoder(bytedecoder dec, refdecoder ref, const uint8_t *data, size_t size,
                          linesize bytesof = nullptr) {
    static guardbuf src, dst;
    static readonlyint width;
    input in{data, size};
    const int32_t w = int16_t(in.u16());
    const uint8_t flags = in.u8();
    size_t n;
    const uint8_t *payload = in.take(size, &n);
    width.set(w);

    const uint8_t *s = src.placecopy(payload, n);
    const int32_t avail = int32_t(8 * n + (flags & 7));
    const int32_t linebytes = bytesof ? bytesof(w) : (w + 7) >> 3;
    const size_t dsize = linebytes > 0 ? size_t(linebytes) : 0;
    const uint8_t fill = uint8_t(flags >> 3) * 9u;

    std::vector<uint8_t> expect(dsize, fill);
    const int32_t want = ref(payload, n, linebytes, expect);

    uint8_t *d = dst.place(dsize, fill);
    const int32_t r = dec(s, int32_t(flags), avail, d, int32_t(flags >> 1), width.ptr());
    FUZZ_CHECK(width.value() == w);
    FUZZ_CHECK(r == want);
    FUZZ_CHECK(samebytes(d, expect.data(), dsize));
    FUZZ_CHECK(dec(s, 0, avail, nullptr, 0, width.ptr()) == want);
    return 0;
}

} // namespace fuzzing
