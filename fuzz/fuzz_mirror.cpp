// Fuzz target: mirror over exact, guarded buffers.
//
// Input: source offset, destination offset, width slack, flags; the rest is
// the source bytes (from the source offset's byte on), and the available
// bits end within its last byte. Checks: the result is the width or -1, -1
// exactly for a negative width, too few bits or a misaligned offset, nothing
// written on -1, every converted byte reversed and every other destination
// byte kept, the width only read, a null destination refused, and
// conversion in place.
#include "check.h"
#include "guardbuf.h"
#include "input.h"

#include "tarvex.h"

#include <cstring>
#include <vector>

using namespace fuzzing;

static uint8_t reverse8(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; i++)
        if (b & (1 << i)) r |= uint8_t(0x80 >> i);
    return r;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static guardbuf src, dst, inplace;
    static readonlyint width;
    input in{data, size};
    const int32_t srcoff = in.u8() % 40;
    const int32_t dstoff = in.u8() % 40;
    const int8_t slack = int8_t(in.u8()); // width = available bits - slack
    const uint8_t flags = in.u8();
    size_t n;
    const uint8_t *payload = in.take(4096, &n);

    // The source holds the bytes before the offset's byte and the payload;
    // the available bits end inside the last payload byte.
    const size_t head = size_t(srcoff >> 3);
    const int32_t avail = n ? int32_t(8 * n - (flags & 7)) - (srcoff & 7) : 0;
    const int32_t w = avail - slack;
    width.set(w);
    std::vector<uint8_t> srcbytes(head + n, 0x3C);
    if (n) std::memcpy(srcbytes.data() + head, payload, n);
    const uint8_t *s = src.placecopy(srcbytes.data(), srcbytes.size());

    const bool ok = w >= 0 && avail >= w && (srcoff & 7) == 0 && (dstoff & 7) == 0;
    const size_t nbytes = w > 0 ? (size_t(w) + 7) / 8 : 0;
    // Exactly the bytes a successful call may write, after the skipped ones.
    const size_t dsize = size_t(dstoff >> 3) + (ok ? nbytes : 0);
    const uint8_t fill = uint8_t(flags >> 3);
    uint8_t *d = dst.place(dsize, fill);

    const int32_t r = mirror(s, srcoff, avail, d, dstoff, width.ptr());
    FUZZ_CHECK(width.value() == w);
    FUZZ_CHECK(r == (ok ? w : -1));
    for (size_t i = 0; i < dsize; i++) {
        const size_t k = i - size_t(dstoff >> 3);
        const bool converted = r >= 0 && i >= size_t(dstoff >> 3) && k < nbytes;
        FUZZ_CHECK(d[i] == (converted ? reverse8(s[head + k]) : fill));
    }
    FUZZ_CHECK(mirror(s, srcoff, avail, nullptr, dstoff, width.ptr()) == -1);

    // In place, twice, gives the bytes back.
    if (ok) {
        uint8_t *p = inplace.placecopy(srcbytes.data(), head + nbytes);
        FUZZ_CHECK(mirror(p, srcoff, w, p, srcoff, width.ptr()) == w);
        FUZZ_CHECK(mirror(p, srcoff, w, p, srcoff, width.ptr()) == w);
        FUZZ_CHECK(samebytes(p, srcbytes.data(), head + nbytes));
    }
    return 0;
}
