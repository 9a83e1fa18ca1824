// Fuzz target: renc then rdec over a whole image, which must come back
// pixel for pixel.
//
// Input: the width, flags (source and destination offsets), the number of
// lines and one byte per line (restart the image, XOR the new line into the
// previous one so that lines look alike, a capacity shortfall, decode with
// all the rest of the stream available), then the pixel data.
//
// Pass one codes every line with ample capacity into one bit stream. Pass
// two codes the image again, each line first with too little capacity (-1;
// only whole bytes of the first pass's code are written, each one where it
// belongs) and then with exactly its first-pass length, which must give the
// same bits: a failed line leaves the reference line alone, and so does a
// call with a negative offset, refused with -1. Each line's code
// keeps the destination bits ahead of it, ends with 0 bits in its last byte
// and touches no byte after it. Then rdec decodes the stream line by line
// with the same line flags: each result is the encoder's and each line the
// source line.
#include "check.h"
#include "guardbuf.h"
#include "input.h"
#include "rundec.h"

#include "tarvex.h"

#include <cstring>
#include <vector>

using namespace fuzzing;

namespace {

constexpr int32_t maxwidth = 2800;

struct line {
    int32_t flag;
    uint8_t opts;
    std::vector<uint8_t> pixels; // at bit offset srcoff
    int32_t at = 0;              // bit position of its code in the stream
    int32_t bits = 0;            // its code length
};

guardbuf srcbuf, dstbuf, streambuf;
readonlyint widthval;

// Codes one line at bit `at` of `stream` through an exact, guarded buffer
// of `capacity` bits; returns renc's result and merges the bytes back.
int32_t encodeline(const line &l, int32_t srcoff, int32_t width, std::vector<uint8_t> &stream,
                   int32_t at, int32_t capacity, std::vector<uint8_t> *written) {
    const uint8_t *s = srcbuf.placecopy(l.pixels.data(), l.pixels.size());
    const size_t first = size_t(at) / 8;
    const size_t bytes = (size_t(at % 8) + size_t(capacity) + 7) / 8;
    uint8_t *d = dstbuf.place(bytes, 0xA5);
    if (bytes) d[0] = stream[first];
    const uint8_t before = bytes ? d[0] : 0;
    const int32_t r = renc(s, srcoff, width, d, at % 8, capacity, l.flag);
    FUZZ_CHECK(r == -1 || (r >= 1 && r <= capacity));
    if (bytes) FUZZ_CHECK((d[0] & leadbits(at % 8)) == (before & leadbits(at % 8)));
    if (written) written->assign(d, d + bytes);
    if (r > 0) {
        const int64_t end = at % 8 + r;
        for (int64_t k = end; k < (end + 7) / 8 * 8; k++)
            FUZZ_CHECK(bitat(d, k) == 0);
        for (size_t i = size_t((end + 7) / 8); i < bytes; i++)
            FUZZ_CHECK(d[i] == 0xA5);
        std::memcpy(stream.data() + first, d, size_t((end + 7) / 8));
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    input in{data, size};
    const int32_t width = in.u16() % maxwidth;
    const uint8_t flags = in.u8();
    const int32_t srcoff = flags % 19;
    const int32_t streamoff = (flags >> 5) * 3;
    const int nlines = 1 + in.u8() % 12;
    std::vector<line> lines(static_cast<size_t>(nlines));
    for (size_t i = 0; i < lines.size(); i++) {
        lines[i].opts = in.u8();
        lines[i].flag = (i == 0 || (lines[i].opts & 1)) ? 0 : 1 + int32_t(lines[i].opts);
    }
    // Pixel rows: the payload in turn, zeros once it runs out.
    const size_t rowbytes = (size_t(srcoff) + size_t(width) + 7) / 8;
    std::vector<uint8_t> prev(rowbytes, 0);
    for (line &l : lines) {
        size_t got;
        const uint8_t *p = in.take(rowbytes, &got);
        l.pixels.assign(rowbytes, 0);
        if (got) std::memcpy(l.pixels.data(), p, got);
        if (l.opts & 2)
            for (size_t i = 0; i < rowbytes; i++)
                l.pixels[i] ^= prev[i];
        prev = l.pixels;
    }
    // A line codes in at most about 27 bits per changing element.
    const int32_t ample = 30 * (width + 2) + 64;
    std::vector<uint8_t> stream((size_t(streamoff) + size_t(ample) * lines.size() + 7) / 8, 0);

    FUZZ_CHECK(rencinit(guardalloc::allocate, guardalloc::release, width) == 0);
    int32_t at = streamoff;
    for (line &l : lines) {
        l.at = at;
        l.bits = encodeline(l, srcoff, width, stream, at, ample, nullptr);
        FUZZ_CHECK(l.bits >= 1);
        at += l.bits;
    }

    // Pass two: shortfall, then the exact capacity, into a second stream.
    std::vector<uint8_t> again(stream.size(), 0);
    std::memcpy(again.data(), stream.data(), size_t(streamoff) / 8 + 1);
    for (line &l : lines) {
        const int32_t shortfall = 1 + (l.opts >> 2);
        if (l.bits - shortfall >= 0) {
            std::vector<uint8_t> part;
            const int32_t cap = l.bits - shortfall;
            FUZZ_CHECK(encodeline(l, srcoff, width, again, l.at, cap, &part) == -1);
            // Only whole bytes of the code, as the first pass wrote them; none
            // at or after the byte that the capacity ends in.
            const size_t first = size_t(l.at) / 8;
            const size_t whole = size_t(l.at % 8 + cap) / 8;
            if (!part.empty())
                FUZZ_CHECK(part[0] == again[first] || (whole > 0 && part[0] == stream[first]));
            bool written = true;
            for (size_t i = 1; i < part.size(); i++) {
                written = written && i < whole && part[i] == stream[first + i];
                FUZZ_CHECK(written || part[i] == 0xA5);
            }
        }
        // Negative offsets are refused before anything is read or written,
        // and keep the reference line: the exact fit below still matches.
        const uint8_t *s = srcbuf.placecopy(l.pixels.data(), l.pixels.size());
        uint8_t *d = dstbuf.place(size_t(l.bits) / 8 + 2, 0xA5);
        const int32_t back = 1 + (l.opts >> 1) % 64;
        FUZZ_CHECK(renc(s, -back, width, d, 0, l.bits, l.flag) == -1);
        FUZZ_CHECK(renc(s, srcoff, width, d, -back, l.bits, l.flag) == -1);
        for (size_t i = 0; i < size_t(l.bits) / 8 + 2; i++)
            FUZZ_CHECK(d[i] == 0xA5);
        FUZZ_CHECK(encodeline(l, srcoff, width, again, l.at, l.bits, nullptr) == l.bits);
    }
    FUZZ_CHECK(samebytes(again.data(), stream.data(), size_t(at + 7) / 8));
    rencexit(guardalloc::release);
    FUZZ_CHECK(guardalloc::live() == 0);

    // Decode the stream.
    const size_t total = size_t(at + 7) / 8;
    const uint8_t *s = streambuf.placecopy(stream.data(), total);
    widthval.set(width);
    destline out;
    FUZZ_CHECK(rdecinit(guardalloc::allocate, guardalloc::release, width) == 0);
    for (const line &l : lines) {
        const int32_t avail = (l.opts & 0x80) ? at - l.at : l.bits;
        const int32_t dstoff = l.opts % 29;
        uint8_t *d = out.place(dstoff, width, uint8_t(l.opts));
        FUZZ_CHECK(rdec(s, l.at, avail, d, dstoff, widthval.ptr(), l.flag) == l.bits);
        for (int32_t x = 0; x < width; x++)
            FUZZ_CHECK(bitat(d, dstoff + x) == bitat(l.pixels.data(), srcoff + x));
        FUZZ_CHECK(out.outsidekept(width));
    }
    rdecexit(guardalloc::release);
    FUZZ_CHECK(guardalloc::live() == 0);
    return 0;
}
