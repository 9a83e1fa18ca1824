// Round trips henc -> hdec and henceol -> hdeceol on random lines and real
// page lines across offsets, and both decoders against a bit-by-bit
// reference decoder on damaged input.
#include "mh/coders.h"
#include "mhtest.h"
#include "tarvex.h"

#include <gtest/gtest.h>

using namespace mhtest;
using testpages::getbit;

namespace {

// Codes a line at (srcoff, dstoff), decodes it back at (dec srcoff 0..16,
// outoff) with both decoders, and checks pixels and every bit around them.
void roundtrip(const uint8_t *line, int32_t width, std::mt19937 &rng, const char *what) {
    const int32_t srcoff = int32_t(rng() % 24), dstoff = int32_t(rng() % 17);
    const int32_t outoff = int32_t(rng() % 40);
    std::vector<uint8_t> src((srcoff + width + 7) / 8 + 1, uint8_t(rng()));
    for (int32_t i = 0; i < width; i++)
        testpages::setbit(src.data(), srcoff + i, getbit(line, i));
    const int32_t cap = 9 * width + 64;
    for (int eol = 0; eol < 2; eol++) {
        std::vector<uint8_t> code((dstoff + cap + 7) / 8, uint8_t(rng()));
        const int32_t bits =
            eol ? tarvex::henceol(src.data(), srcoff, width, code.data(), dstoff, cap)
                : henc(src.data(), srcoff, width, code.data(), dstoff, cap);
        ASSERT_GT(bits, 0) << what;
        // The exact capacity succeeds, one bit less fails.
        std::vector<uint8_t> scratch(code.size());
        ASSERT_EQ(eol ? tarvex::henceol(src.data(), srcoff, width, scratch.data(), dstoff, bits)
                      : henc(src.data(), srcoff, width, scratch.data(), dstoff, bits),
                  bits);
        ASSERT_EQ(eol ? tarvex::henceol(src.data(), srcoff, width, scratch.data(), dstoff, bits - 1)
                      : henc(src.data(), srcoff, width, scratch.data(), dstoff, bits - 1),
                  -1);
        const uint8_t fill = uint8_t(rng());
        for (auto dec : {hdec, hdeceol}) {
            std::vector<uint8_t> out((outoff + width + 7) / 8 + 2, fill);
            const std::vector<uint8_t> before = out;
            // With EOL, hdec stops ahead of it; hdeceol takes it.
            const int32_t want = (dec == hdec && eol) ? bits - 12 : bits;
            ASSERT_EQ(dec(code.data(), dstoff, bits, out.data(), outoff, &width), want)
                << what << " eol " << eol << " width " << width;
            ASSERT_TRUE(samebits(out.data(), outoff, src.data(), srcoff, width)) << what;
            ASSERT_TRUE(samebits(out.data(), 0, before.data(), 0, outoff)) << what;
            const int64_t after = outoff + width, total = int64_t(out.size()) * 8;
            ASSERT_TRUE(samebits(out.data(), after, before.data(), after, total - after)) << what;
        }
    }
}

} // namespace

TEST(RoundTrip, RandomLines) {
    std::mt19937 rng(5);
    for (int iter = 0; iter < 600; iter++) {
        const int32_t width = iter < 40 ? 1 + iter : 1 + int32_t(rng() % 4097);
        const int32_t maxrun = std::vector<int32_t>{0, 1, 3, 70, 3000, 9000}[iter % 6];
        const std::vector<uint8_t> line = testpages::randomline(rng, width, maxrun);
        roundtrip(line.data(), width, rng, "random");
    }
    for (int32_t width : {4096, 4097}) {
        std::vector<uint8_t> alt(513, 0x55), black(513, 0xFF);
        alt[0] |= 0x80;
        roundtrip(alt.data(), width, rng, "alternating");
        roundtrip(black.data(), width, rng, "black");
    }
}

TEST(RoundTrip, PageLines) {
    std::mt19937 rng(9);
    for (const testpages::page &pg : {testpages::letter(), testpages::halftone()})
        for (int32_t y = 0; y < pg.height; y++) {
            // PBM has 1 = black, as the library does.
            roundtrip(pg.row(y), pg.width, rng, "page line");
            if (HasFatalFailure()) return;
        }
}

namespace {

// The decoders as plain bit-by-bit loops: bits beyond the input read as 0;
// fill ahead of an EOL is taken ahead of the line's first code word, and
// for hdeceol also once the line is complete.
int32_t refdecode(bool eolline, const uint8_t *src, int32_t srcoff, int32_t avail, int32_t width,
                  std::vector<uint16_t> &runs) {
    runs.clear();
    if (avail < 0 || (eolline && width < 0)) return -1;
    int64_t pos = 0, rw = width;
    auto bit = [&](int64_t k) { return k < avail ? getbit(src, srcoff + k) : 0; };
    auto readrun = [&](int colour, uint64_t &sum) -> int { // 0 done, 1 eol, 2 bad
        for (;;) {
            unsigned w = 0;
            for (int i = 0; i < 13; i++)
                w = w << 1 | unsigned(bit(pos + i));
            const unsigned e = (colour ? tarvex::blackrundec : tarvex::whiterundec)[w];
            if (pos + (e >> 12) > avail) return 2;
            pos += e >> 12;
            const unsigned v = e & 4095;
            if (v == 4095) return 2;
            if (v == 4094 && eolline) return 1;
            if (v < 4093) {
                sum += v;
                if (v < 64) return 0;
            }
        }
    };
    // Eleven or more 0 bits and a 1 where fill may stand: an EOL.
    auto eolahead = [&] {
        int64_t z = 0;
        while (pos + z < avail && bit(pos + z) == 0)
            z++;
        if (z < 11 || pos + z == avail) return int64_t(0);
        return z + 1;
    };
    if (!eolline && rw > 0)
        while (const int64_t len = eolahead())
            pos += len;
    for (int colour = 0; eolline || rw > 0; colour ^= 1) {
        if (pos >= avail) break;
        if (eolline && (runs.empty() || rw == 0) && eolahead()) {
            pos = avail;
            break;
        }
        uint64_t sum = 0;
        const int r = readrun(colour, sum);
        rw -= int64_t(sum);
        if (r == 2) return -1;
        if (r == 1) {
            if (sum != 0) // make-up codes, then EOL: pixels that no run paints
                return -1;
            pos = avail;
            break;
        }
        if (runs.size() == 4098) return -1;
        runs.push_back(uint16_t(sum));
        if (eolline ? rw < 0 : rw <= 0) break;
    }
    return rw == 0 ? int32_t(pos) : -1;
}

} // namespace

TEST(RoundTrip, DamagedInputMatchesReferenceDecoder) {
    std::mt19937 rng(13);
    for (int iter = 0; iter < 4000; iter++) {
        const int32_t width = 1 + int32_t(rng() % 300);
        const std::vector<uint8_t> line = testpages::randomline(rng, width, iter % 3 ? 40 : 0);
        std::vector<uint8_t> code(400, 0);
        int32_t bits =
            (iter % 2 ? tarvex::henceol : henc)(line.data(), 0, width, code.data(), 0, 3000);
        ASSERT_GT(bits, 0);
        // Flip a few bits, cut or extend the input, and vary the width.
        for (unsigned k = rng() % 4; k > 0; k--) {
            const int32_t at = int32_t(rng() % (bits + 16));
            code[at / 8] ^= uint8_t(0x80 >> (at % 8));
        }
        const int32_t avail = std::max(0, bits + int32_t(rng() % 41) - 20);
        const int32_t w = rng() % 4 ? width : width + int32_t(rng() % 5) - 2;
        const int32_t srcoff = int32_t(rng() % 17);
        std::vector<uint8_t> shifted(code.size() + 3, 0);
        for (int32_t i = 0; i < avail; i++)
            testpages::setbit(shifted.data(), srcoff + i, getbit(code.data(), i));
        for (bool eolline : {false, true}) {
            std::vector<uint16_t> runs;
            const int32_t want = refdecode(eolline, shifted.data(), srcoff, avail, w, runs);
            std::vector<uint8_t> out(48, 0x5A), expect(48, 0x5A);
            if (want >= 0 && !runs.empty())
                arl2bf(expect.data(), 3, runs.data(), int32_t(runs.size()));
            const int32_t got =
                (eolline ? hdeceol : hdec)(shifted.data(), srcoff, avail, out.data(), 3, &w);
            ASSERT_EQ(got, want) << "iteration " << iter << " eol " << eolline;
            ASSERT_EQ(out, expect) << "iteration " << iter;
        }
    }
}
