// Shared helpers of the whole-image tests: a bit stream builder that frames
// rows by hand from the line coders (so that a test knows where each row's
// code lies and can damage it), and one-call wrappers of the image calls.
#pragma once

#include "support/pages.h"
#include "tarvex.h"

#include <cstdint>
#include <vector>

namespace faxtest {

using bytes = std::vector<uint8_t>;

// Bits, most significant first.
struct bitstream {
    bytes b;
    int64_t n = 0;
    void put(int v) {
        if ((n & 7) == 0) b.push_back(0);
        if (v) b.back() = uint8_t(b.back() | (0x80 >> (n & 7)));
        n++;
    }
    void put(const char *s) {
        for (; *s; s++)
            if (*s == '0' || *s == '1') put(*s == '1');
    }
    void append(const uint8_t *src, int64_t bits) {
        for (int64_t i = 0; i < bits; i++)
            put(testpages::getbit(src, i));
    }
    void align(int64_t m) {
        while (n % m)
            put(0);
    }
    void flip(int64_t k) { b[size_t(k >> 3)] ^= uint8_t(0x80 >> (k & 7)); }
    // The stream without bits [from, to).
    bitstream without(int64_t from, int64_t to) const {
        bitstream o;
        for (int64_t i = 0; i < n; i++)
            if (i < from || i >= to) o.put(testpages::getbit(b.data(), i));
        return o;
    }
    bitstream cut(int64_t to) const { return without(to, n); }
};

// A small image whose rows all differ: row y has a black run of y + 2
// pixels from 5 y, and rows 1 and 2 are the same (so that a copy of row 1
// is row 2).
inline testpages::page rowsfixture(int32_t width, int32_t rows) {
    testpages::page pg;
    pg.width = width;
    pg.height = rows;
    pg.stride = (width + 7) / 8;
    pg.bits.assign(size_t(pg.stride) * size_t(rows), 0);
    for (int32_t y = 0; y < rows; y++) {
        const int32_t from = y == 2 ? 5 : 5 * y, len = y == 2 ? 3 : y + 2;
        for (int32_t x = from; x < from + len && x < width; x++)
            testpages::setbit(pg.row(y), x, 1);
    }
    return pg;
}

// Where each row's code lies in a framed stream: from its EOL (or its
// first bit) to the end of its code.
struct framed {
    bitstream s;
    std::vector<int64_t> eol;  // start of the row's EOL (= body without one)
    std::vector<int64_t> body; // first bit of the row's code
    std::vector<int64_t> end;  // after the row's code
};

// Frames `pg` by hand: k < 0 two-dimensional rows then EOFB; k = 0 EOL and
// one-dimensional row; k > 0 EOL, tag bit, a 1D row every k rows, 2D rows
// between; eob adds EOFB or RTC.
framed frame(const testpages::page &pg, int32_t k, bool eob);

struct decoded {
    int32_t status = 0;
    tarvex_fax_result res{};
    bytes rows;
    bytes flags;
};

// tarvex_fax_decode of the whole stream into maxrows rows of pg's stride,
// over rows filled with 0x5A.
decoded decode(const tarvex_fax_params &p, const bitstream &s, int32_t maxrows, int32_t stride,
               int64_t srcoff = 0);

// tarvex_fax_encode with the bound as the capacity; empty on failure.
bytes encode(const tarvex_fax_params &p, const uint8_t *src, int64_t stride, int32_t rows);

// Whether row y of a and b (width bits) are equal.
bool samerow(const uint8_t *a, const uint8_t *b, int32_t width);

} // namespace faxtest
