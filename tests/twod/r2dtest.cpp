// Helpers for the two-dimensional coder tests.
#include "twod/r2dtest.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testpages;

namespace r2dtest {

// Other characters do not count, so a test can put spaces between codes.
int32_t nbits(const std::string &s) {
    int32_t n = 0;
    for (char c : s)
        n += c == '0' || c == '1';
    return n;
}

// fill shows in the bits before off and after the last digit: "101" at offset 3 with fill 0xFF
// gives 0xF7.
std::vector<uint8_t> bits(const std::string &s, int32_t off, uint8_t fill) {
    const int64_t end = off + nbits(s);
    std::vector<uint8_t> out(size_t((end + 7) / 8), fill);
    int64_t k = off;
    for (char c : s)
        if (c == '0' || c == '1') setbit(out.data(), k++, c == '1');
    return out;
}

// Undoes bits for the same offset, without any separators.
std::string bitstr(const uint8_t *p, int64_t off, int64_t n) {
    std::string s;
    for (int64_t i = 0; i < n; i++)
        s += char('0' + getbit(p, off + i));
    return s;
}

// Runs at odd indexes are black, so a line that starts black needs a first run of 0: 0, 2, 3 at
// offset 0 gives 0xC0.
std::vector<uint8_t> line(const runs_t &runs, int32_t off) {
    int64_t w = 0;
    for (uint16_t r : runs)
        w += r;
    std::vector<uint8_t> out(size_t((off + w + 7) / 8), 0);
    int64_t k = off;
    for (size_t i = 0; i < runs.size(); i++)
        for (int r = 0; r < runs[i]; r++)
            setbit(out.data(), k++, int(i & 1));
    return out;
}

alloclog alog;

// Drops all earlier records. failat counts requests from 0, so a negative value makes none fail.
void resetlog(int failat) {
    alog = alloclog();
    alog.failat = failat;
}

void *logalloc(int32_t size) {
    // Taken before the size is stored, so the first request is 0. A failed request is logged too,
    // which keeps sizes and given in step.
    const int number = int(alog.sizes.size());
    alog.sizes.push_back(size);
    void *p = number == alog.failat ? nullptr : std::malloc(size_t(size));
    alog.given.push_back(p);
    return p;
}

void logfree(void *block) {
    // Logged before the release, while the pointer value is still valid to copy.
    alog.released.push_back(block);
    std::free(block);
}

void *plainalloc(int32_t size) {
    return std::malloc(size_t(size));
}
void plainfree(void *block) {
    std::free(block);
}

stream encodepage(const page &pg, int32_t srcoff, int32_t dstoff, int32_t flag) {
    stream st;
    // Generous room: the densest lines (alternating pixels) take about 6
    // bits per pixel.
    const int64_t room = int64_t(pg.height) * (int64_t(pg.width) * 8 + 64) + dstoff;
    st.bytes.assign(size_t((room + 7) / 8), 0);
    // The 0xA5 pattern leaves set bits around the pixels, so reading outside the row can show up
    // in the result.
    std::vector<uint8_t> row(size_t((srcoff + pg.width + 7) / 8), 0xA5);
    EXPECT_EQ(rencinit(plainalloc, plainfree, pg.width), 0);
    int64_t pos = dstoff;
    for (int32_t y = 0; y < pg.height; y++) {
        for (int32_t x = 0; x < pg.width; x++)
            setbit(row.data(), srcoff + x, getbit(pg.row(y), x));
        // Lines follow each other without alignment, so each starts at the byte and bit where the
        // last one ended. The first row has no row above and gets flag 0. The room left is capped
        // to fit 32 bits.
        const int32_t n =
            renc(row.data(), srcoff, pg.width, st.bytes.data() + (pos >> 3), int32_t(pos & 7),
                 int32_t(std::min<int64_t>(room - pos, INT32_MAX)), y == 0 ? 0 : flag);
        // Stored before the check, so a failing result is the last entry in lens.
        st.lens.push_back(n);
        if (n <= 0) {
            ADD_FAILURE() << "renc failed on row " << y << ": " << n;
            break;
        }
        pos += n;
    }
    rencexit(plainfree);
    st.total = pos - dstoff;
    st.bytes.resize(size_t((pos + 7) / 8));
    return st;
}

decoded decodepage(const uint8_t *data, int64_t nbits_, int32_t width, int32_t height,
                   int64_t srcoff, int32_t dstoff, int32_t flag) {
    decoded d;
    d.pg.width = width;
    d.pg.height = height;
    d.pg.stride = (width + 7) / 8;
    d.pg.bits.assign(size_t(d.pg.stride) * size_t(height), 0);
    std::vector<uint8_t> row(size_t((dstoff + width + 7) / 8), 0);
    EXPECT_EQ(rdecinit(plainalloc, plainfree, width), 0);
    int64_t pos = srcoff;
    for (int32_t y = 0; y < height; y++) {
        // nbits_ counts from srcoff, so the offset is taken out of the bits already used.
        const int64_t left = nbits_ - (pos - srcoff);
        const int32_t n =
            rdec(data + (pos >> 3), int32_t(pos & 7), int32_t(std::min<int64_t>(left, INT32_MAX)),
                 row.data(), dstoff, &width, y == 0 ? 0 : flag);
        d.results.push_back(n);
        // The failing result stays in results, its row and those below stay white, and consumed
        // leaves it out. rdecexit still runs.
        if (n < 0) break;
        for (int32_t x = 0; x < width; x++)
            setbit(d.pg.row(y), x, getbit(row.data(), dstoff + x));
        pos += n;
    }
    rdecexit(plainfree);
    d.consumed = pos - srcoff;
    return d;
}

} // namespace r2dtest
