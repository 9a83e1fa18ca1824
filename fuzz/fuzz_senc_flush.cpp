// Fuzz target: senc over the lines of an image, then sencflush, against a
// reference decoder of the escape-byte stream and sdecstream.
//
// Input: the number of lines, then per line its width (16 bits, signed,
// mostly small) and a byte of options (destination offset); then the line
// bytes in turn. The stream the calls write, line after line and then the
// flush, must decode to the lines' bytes one after another. Every buffer is
// exact and guarded: senc never writes past the room its capacity allows,
// nor ahead of its destination offset. A second flush writes the same code
// (the pending run stays); a call with too little room fails inside it.
#include "check.h"
#include "guardbuf.h"
#include "input.h"

#include "tarvex.h"

#include <cstring>
#include <vector>

using namespace fuzzing;

namespace {

// 0x80 0x00 is 0x80; 0x80 n v (n >= 1) is n + 1 copies of v; any other byte
// stands for itself. False for a stream cut inside a code.
bool refdecode(const std::vector<uint8_t> &in, std::vector<uint8_t> &out) {
    for (size_t i = 0; i < in.size();) {
        if (in[i] != 0x80) {
            out.push_back(in[i++]);
            continue;
        }
        if (i + 1 >= in.size()) return false;
        if (in[i + 1] == 0) {
            out.push_back(0x80);
            i += 2;
            continue;
        }
        if (i + 2 >= in.size()) return false;
        out.insert(out.end(), size_t(in[i + 1]) + 1, in[i + 2]);
        i += 3;
    }
    return true;
}

size_t room(int32_t capacity) {
    return capacity > 0 ? size_t(capacity + 7) >> 3 : 0;
}

guardbuf src, dst;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    input in{data, size};
    const int nlines = 1 + in.u8() % 12;
    std::vector<int32_t> widths;
    std::vector<uint8_t> opts;
    for (int i = 0; i < nlines; i++) {
        const int16_t w = int16_t(in.u16());
        widths.push_back(w < 0 && w > -64 ? w : w % 2400);
        opts.push_back(in.u8());
    }

    sencreset();
    std::vector<uint8_t> stream, expect;
    for (int i = 0; i < nlines; i++) {
        const int32_t w = widths[size_t(i)];
        const size_t L = w > 0 ? 2 * ((size_t(w) + 15) >> 4) : 0;
        const int32_t srcoff = opts[size_t(i)] & 31, dstoff = opts[size_t(i)] >> 3;
        std::vector<uint8_t> line(size_t(srcoff >> 3) + L, 0x77);
        size_t got;
        const uint8_t *p = in.take(L, &got);
        if (got) std::memcpy(line.data() + (srcoff >> 3), p, got);
        expect.insert(expect.end(), line.begin() + (srcoff >> 3), line.end());
        const uint8_t *s = src.placecopy(line.data(), line.size());

        // The codes of every run ended in this line, the pending one included.
        const int32_t cap = int32_t(8 * (3 * L + 6));
        const size_t skip = size_t(dstoff >> 3);
        uint8_t *d = dst.place(skip + room(cap), 0xA5);
        const int32_t r = senc(s, srcoff, w, d, dstoff, cap);
        FUZZ_CHECK(r >= int32_t(8 * skip) && r % 8 == 0);
        const size_t nbytes = size_t(r / 8) - skip;
        for (size_t k = 0; k < dst.size(); k++)
            if (k < skip || k >= skip + nbytes) FUZZ_CHECK(d[k] == 0xA5);
        stream.insert(stream.end(), d + skip, d + skip + nbytes);
    }

    // The flush writes from the next whole byte; twice gives the same code.
    const int32_t flushoff = size % 20;
    const size_t fskip = size_t(flushoff + 7) >> 3;
    std::vector<uint8_t> first;
    for (int pass = 0; pass < 2; pass++) {
        uint8_t *d = dst.place(fskip + 3, 0xA5);
        const int32_t r = sencflush(d, 24, flushoff);
        FUZZ_CHECK(r >= 0 && r <= 24 && r % 8 == 0);
        for (size_t k = 0; k < dst.size(); k++)
            if (k < fskip || k >= fskip + size_t(r / 8)) FUZZ_CHECK(d[k] == 0xA5);
        if (pass == 0)
            first.assign(d + fskip, d + fskip + r / 8);
        else
            FUZZ_CHECK(first == std::vector<uint8_t>(d + fskip, d + fskip + r / 8));
    }
    stream.insert(stream.end(), first.begin(), first.end());

    std::vector<uint8_t> decoded;
    FUZZ_CHECK(refdecode(stream, decoded));
    FUZZ_CHECK(decoded == expect);
    // The library's decoder, given every line at once, from exact buffers.
    if (!expect.empty() && expect.size() < size_t(INT32_MAX / 8)) {
        const int32_t all = int32_t(8 * expect.size());
        const uint8_t *c = src.placecopy(stream.data(), stream.size());
        uint8_t *o = dst.place(expect.size(), 0x5A);
        FUZZ_CHECK(sdecstream(c, 0, int32_t(8 * stream.size()), o, 0, &all) ==
                   int32_t(8 * stream.size()));
        FUZZ_CHECK(std::memcmp(o, expect.data(), expect.size()) == 0);
    }

    // Too little room: -1 or success, and never a byte past the room.
    sencreset();
    if (!expect.empty()) {
        const size_t L = expect.size() < 64 ? expect.size() & ~size_t(1) : 64;
        const uint8_t *s = src.placecopy(expect.data(), L);
        const int32_t cap = int32_t(size % 40);
        uint8_t *d = dst.place(room(cap), 0xA5);
        const int32_t r = senc(s, 0, int32_t(8 * L), d, 0, cap);
        FUZZ_CHECK(r == -1 || (r >= 0 && r <= 8 * int32_t(room(cap))));
    }
    sencreset();
    return 0;
}
