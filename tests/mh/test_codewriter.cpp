// Code writer: exact results of a byte-at-a-time reference writer, including
// what the destination holds after a failure, across offsets and capacities.
#include "mh/codewriter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace tarvex;

namespace {

// The byte-at-a-time writer: three accumulator bytes, bytes stored as soon
// as they are complete.
struct refwriter {
    uint8_t *cur;
    // Pending bits, a[0] going out first. Between calls f, the number of bits in use, is below 8,
    // so a code of up to 16 bits ends by bit 23 and fits in the three bytes.
    uint8_t a[3];
    unsigned f;
    int64_t counter;
    int32_t capacity;
    void start(uint8_t *dst, int32_t off, int32_t cap) {
        cur = dst + off / 8;
        f = unsigned(off % 8);
        // Keeps the f bits ahead of the offset and clears the rest, since put() only ORs bits in.
        // With off 3 the mask is 0xE0. The byte is read even when the capacity is 0.
        a[0] = uint8_t(cur[0] & uint8_t(0xFF00u >> f));
        a[1] = a[2] = 0;
        counter = capacity = cap;
    }
    bool put(unsigned len, uint32_t code) {
        // The whole code is charged before any of it is merged, so a refused code leaves no bits
        // behind. The counter stays negative afterwards, so written() is meaningful only if every
        // put succeeded.
        counter -= len;
        if (counter < 0) return false;
        // With f = 3, the 4-bit code 0xB000 becomes 0x160000, which adds 0x16 to a[0] behind the
        // three kept bits.
        const uint32_t merged = (uint32_t(code) << 8) >> f; // 24 bits, A0 on top
        a[0] |= uint8_t(merged >> 16);
        a[1] |= uint8_t(merged >> 8);
        a[2] |= uint8_t(merged);
        f += len;
        if (f >= 16) {
            cur[0] = a[0], cur[1] = a[1], cur += 2;
            a[0] = a[2], a[1] = a[2] = 0, f -= 16;
        } else if (f >= 8) {
            cur[0] = a[0], cur += 1;
            a[0] = a[1], a[1] = a[2], a[2] = 0, f -= 8;
        }
        return true;
    }
    void finish() {
        // The unused low bits of a[0] are 0, so the rest of the last byte is cleared. With f at 0
        // nothing is pending and the next byte must stay as it was.
        if (f > 0) cur[0] = a[0];
    }
    int32_t written() const { return int32_t(capacity - counter); }
};

struct step {
    int kind; // 0: code word, 1: run
    // Code length for a code word, colour for a run; b is then the left-aligned code or the run
    // length.
    unsigned a;
    uint32_t b;
};

template <class W> bool play(W &w, const std::vector<step> &steps) {
    for (const step &s : steps)
        if (!(s.kind ? w.putrun(int(s.a), s.b) : w.put(s.a, s.b))) return false;
    return true;
}

// A terminating code always closes the run, even for a remainder of 0. If a later code is refused,
// the make-up codes already put stay written.
bool refputrun(refwriter &w, int colour, uint32_t run) {
    while (run >= 64) {
        const uint32_t m = run <= 2560 ? run : 2560;
        const codeent c = makeupcodes[m / 64 - 1][colour];
        if (!w.put(c.len, c.code)) return false;
        run -= m / 64 * 64;
    }
    return w.put(termcodes[run][colour].len, termcodes[run][colour].code);
}

} // namespace

TEST(CodeWriter, MatchesByteWriterIncludingFailures) {
    std::mt19937 rng(7);
    for (int iter = 0; iter < 3000; iter++) {
        std::vector<step> steps(rng() % 40);
        for (step &s : steps) {
            if (rng() % 2) {
                // One run in eight is drawn from up to 6999, so that some need the 2560 make-up
                // code more than once.
                s = {1, unsigned(rng() % 2), uint32_t(rng() % 8 ? rng() % 200 : rng() % 7000)};
            } else {
                const unsigned len = 1 + rng() % 16;
                // Only the top len of the 16 bits may be set, for example 0xF000 for len 4; stray
                // lower bits would be ORed into the place of the next code.
                s = {0, len, uint32_t(rng() & (0xFFFF0000u >> len) & 0xFFFF)};
            }
        }
        const int32_t off = int32_t(rng() % 40);
        int64_t total = 0;
        {
            std::vector<uint8_t> scratch(8192);
            refwriter r;
            // A dry run with ample capacity measures the exact bit count. The offset doesn't
            // matter here, as written() counts code bits only.
            r.start(scratch.data(), 0, INT32_MAX);
            for (const step &s : steps)
                s.kind ? refputrun(r, int(s.a), s.b) : r.put(s.a, s.b);
            total = r.written();
        }
        // Capacities around the exact total, and smaller ones that fail part way.
        const int32_t cap =
            rng() % 3 ? int32_t(total) - int32_t(rng() % 3) : int32_t(rng() % (total + 1));
        // Both buffers start with the same random byte, so the final comparison also covers the
        // bits ahead of the offset and the bytes past the end.
        const uint8_t fill = uint8_t(rng());
        std::vector<uint8_t> got(8192, fill), want(8192, fill);
        codewriter w;
        refwriter r;
        w.start(got.data(), off, cap);
        r.start(want.data(), off, cap);
        const bool okw = play(w, steps);
        bool okr = true;
        for (const step &s : steps)
            if (!(s.kind ? refputrun(r, int(s.a), s.b) : r.put(s.a, s.b))) {
                okr = false;
                break;
            }
        ASSERT_EQ(okw, okr) << "iteration " << iter;
        // After a refusal neither writer is finished, so the buffers must agree on the complete
        // bytes stored up to then, with the partial byte left out.
        if (okw) {
            w.finish();
            r.finish();
            ASSERT_EQ(w.written(), r.written());
        }
        ASSERT_EQ(got, want) << "iteration " << iter << " ok " << okw;
    }
}

TEST(CodeWriter, RunCodingRule) {
    struct {
        int colour;
        uint32_t run;
        std::vector<uint32_t> codes; // run values of the code words, in order
    } cases[] = {
        {0, 0, {0}},
        {1, 0, {0}},
        {0, 63, {63}},
        {0, 64, {64, 0}},
        {1, 2560, {2560, 0}},
        {0, 2600, {2560, 40}},
        {0, 2623, {2560, 63}},
        {1, 2624, {2560, 64, 0}},
        {0, 6000, {2560, 2560, 832, 48}},
        {1, 2944, {2560, 384, 0}},
    };
    for (auto &c : cases) {
        uint8_t got[32] = {}, want[32] = {};
        codewriter w;
        w.start(got, 0, 256);
        ASSERT_TRUE(w.putrun(c.colour, c.run));
        w.finish();
        refwriter r;
        r.start(want, 0, 256);
        // The expected codes come from the literal list rather than from refputrun, so the
        // splitting itself is checked. 6000 leaves 880 after two 2560s, then 832 and 48.
        for (uint32_t v : c.codes) {
            const codeent e = v < 64 ? termcodes[v][c.colour] : makeupcodes[v / 64 - 1][c.colour];
            r.put(e.len, e.code);
        }
        r.finish();
        EXPECT_EQ(w.written(), r.written()) << "run " << c.run;
        EXPECT_EQ(0, memcmp(got, want, sizeof got)) << "run " << c.run;
    }
}

TEST(CodeWriter, KeepsBitsAheadOfOffsetAndTouchesNothingAfter) {
    // Offset 3 over 0xFF bytes, one 4-bit code: 111 1011 0, the next byte untouched.
    uint8_t buf[3] = {0xFF, 0xFF, 0xFF};
    codewriter w;
    w.start(buf, 3, 4);
    ASSERT_TRUE(w.put(4, 0xB000));
    // The capacity of 4 is used up, so one more bit is refused, yet finish() must still store the
    // code accepted before it.
    EXPECT_FALSE(w.put(1, 0x8000));
    w.finish();
    EXPECT_EQ(w.written(), 4);
    EXPECT_EQ(buf[0], 0xF6);
    EXPECT_EQ(buf[1], 0xFF);
    // No code word at offset 13: the byte holding the offset is still written back.
    uint8_t buf2[3] = {0xAA, 0xFF, 0xAA};
    w.start(buf2, 13, 0);
    w.finish();
    EXPECT_EQ(w.written(), 0);
    // Offset 13 is bit 5 of this byte: the five bits ahead are kept and the last three cleared.
    EXPECT_EQ(buf2[1], 0xF8);
    EXPECT_EQ(buf2[2], 0xAA);
}
