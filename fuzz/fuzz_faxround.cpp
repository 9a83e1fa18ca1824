// Fuzz target: tarvex_fax_encode then tarvex_fax_decode of a whole image,
// every scheme and flag set, with tarvex_fax_encode_bound as the capacity.
//
// Input: K (G4, MH, mixed with K 1 to 8 or a huge K), the columns, the
// flags, the rows, the stride padding and how to make the pixels (the bytes
// as they are, or read as run lengths so that rows look like pages, each row
// optionally XORed into the previous one), then the pixel bytes.
//
// Checks: the encoder takes the bound as its capacity and never fails for
// room there, writing at most the bound, into a buffer that ends at a guard
// page; one byte less than its output is refused with TARVEX_E_ROOM; the
// code decodes (given the row count, and with row count 0 when it ends with
// EOFB/RTC) cleanly to exactly the source rows, consuming no more than it
// wrote; BLACKIS0 codes the inverted rows to the same bytes; LSB2MSB gives
// the same bytes bit-reversed.
#include "check.h"
#include "guardbuf.h"
#include "input.h"

#include "tarvex.h"

#include <cstring>
#include <vector>

using namespace fuzzing;

namespace {

guardbuf srcbuf, codebuf, dstbuf, workbuf;

uint8_t reversed(uint8_t v) {
    v = uint8_t((v & 0xF0) >> 4 | (v & 0x0F) << 4);
    v = uint8_t((v & 0xCC) >> 2 | (v & 0x33) << 2);
    return uint8_t((v & 0xAA) >> 1 | (v & 0x55) << 1);
}

// Codes into a guarded buffer of `capacity` bytes; returns the result and
// the bytes written.
int64_t encode(const tarvex_fax_params &p, const std::vector<uint8_t> &pixels, int64_t stride,
               int32_t rows, int64_t capacity, int64_t ws, std::vector<uint8_t> *out) {
    const uint8_t *s = srcbuf.placecopy(pixels.data(), pixels.size());
    uint8_t *d = codebuf.place(size_t(capacity), 0xA5);
    uint8_t *work = workbuf.place(size_t(ws), 0x3C);
    const int64_t n = tarvex_fax_encode(&p, s, stride, rows, d, capacity, work, ws);
    if (out && n >= 0) out->assign(d, d + n);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    input in{data, size};
    const uint8_t kind = in.u8();
    const uint16_t cols = in.u16();
    const uint8_t flagbits = in.u8();
    const uint8_t rowsbyte = in.u8();
    const uint8_t make = in.u8();

    const int32_t k = kind % 4 == 0   ? -1
                      : kind % 4 == 1 ? 0
                      : kind % 4 == 2 ? 1 + (kind >> 2) % 8
                                      : 1000000;
    tarvex_fax_params p;
    const int32_t columns = (kind & 0x80) ? 1 + cols : 1 + cols % 3000;
    tarvex_fax_params_init(&p, k, columns > 65535 ? 65535 : columns);
    p.flags = flagbits & 0x7F;
    const int32_t rows = 1 + rowsbyte % (p.columns > 4000 ? 6 : 40);
    p.rows = rows;
    const int64_t rowbytes = (p.columns + 7) / 8;
    const int64_t stride = rowbytes + (make & 3);

    const int64_t ws = tarvex_fax_worksize(&p);
    const int64_t bound = tarvex_fax_encode_bound(&p, rows);
    if (ws == TARVEX_E_PARAM || bound == TARVEX_E_PARAM) {
        // A set the coders do not take: both calls say so, and so does the
        // encoder.
        FUZZ_CHECK(ws == TARVEX_E_PARAM && bound == TARVEX_E_PARAM);
        std::vector<uint8_t> pixels(size_t(stride * rows));
        FUZZ_CHECK(encode(p, pixels, stride, rows, 64, 64, nullptr) == TARVEX_E_PARAM);
        return 0;
    }
    FUZZ_CHECK(ws >= 0 && bound > 0);

    // The pixels.
    size_t n;
    const uint8_t *bytes = in.take(size, &n);
    std::vector<uint8_t> pixels(size_t(stride * rows), 0);
    if (make & 4) {
        // Run lengths: each byte a run (of 1 to 256 pixels, or to 16 times
        // that with bit 3), colours alternating, the bytes read round.
        const int32_t scale = (make & 8) ? 16 : 1;
        size_t at = 0;
        int colour = 0;
        for (int32_t y = 0; y < rows && n; y++) {
            uint8_t *r = pixels.data() + size_t(y * stride);
            for (int32_t x = 0; x < p.columns;) {
                int32_t run = (1 + bytes[at++ % n]) * scale;
                if (run > p.columns - x) run = p.columns - x;
                if (colour)
                    for (int32_t i = x; i < x + run; i++)
                        r[i / 8] = uint8_t(r[i / 8] | 0x80 >> (i % 8));
                x += run;
                colour ^= 1;
            }
            colour = 0;
        }
    } else {
        for (size_t i = 0; i < pixels.size() && n; i++)
            pixels[i] = bytes[i % n];
    }
    if (make & 16)
        for (int32_t y = 1; y < rows; y++)
            for (int64_t i = 0; i < stride; i++)
                pixels[size_t(y * stride + i)] ^= pixels[size_t((y - 1) * stride + i)];

    std::vector<uint8_t> code;
    const int64_t m = encode(p, pixels, stride, rows, bound, ws, &code);
    FUZZ_CHECK(m >= 0 && m <= bound);
    if (m > 0) FUZZ_CHECK(encode(p, pixels, stride, rows, m - 1, ws, nullptr) == TARVEX_E_ROOM);

    // Decode, given the rows.
    const uint8_t *c = srcbuf.placecopy(code.data(), code.size());
    const size_t dstbytes = size_t((rows - 1) * stride + rowbytes);
    uint8_t *d = dstbuf.place(dstbytes, uint8_t(make & 32 ? 0xFF : 0));
    uint8_t *work = workbuf.place(size_t(ws));
    tarvex_fax_result res;
    res.size = sizeof res;
    int32_t r = tarvex_fax_decode(&p, c, 0, m * 8, d, stride, rows, nullptr, work, ws, &res);
    FUZZ_CHECK(r == 0);
    FUZZ_CHECK(res.rows == rows && res.damaged_rows == 0 && res.first_damaged == -1);
    FUZZ_CHECK(res.bits <= m * 8);
    FUZZ_CHECK(samerows(d, pixels.data(), stride, p.columns, rows));

    // To EOFB/RTC.
    if (p.flags & TARVEX_FAX_EOB) {
        tarvex_fax_params q = p;
        q.rows = 0;
        // Room for one row more, so that the end code is what stops it.
        d = dstbuf.place(dstbytes + size_t(stride), uint8_t(make & 32 ? 0 : 0xFF));
        r = tarvex_fax_decode(&q, c, 0, m * 8, d, stride, rows + 1, nullptr, work, ws, &res);
        FUZZ_CHECK(r == 0);
        FUZZ_CHECK(res.rows == rows && res.end == TARVEX_END_EOB);
        // Only the padding after the end code is left: to a byte, or to
        // a word for word-aligned rows.
        const int64_t pad = (p.flags & TARVEX_FAX_WORDALIGN) ? 16 : 8;
        FUZZ_CHECK(res.bits > m * 8 - pad && res.bits <= m * 8);
        FUZZ_CHECK(samerows(d, pixels.data(), stride, p.columns, rows));
    }

    // The other polarity and the other bit order code the same.
    if (make & 64) {
        tarvex_fax_params q = p;
        q.flags ^= TARVEX_FAX_BLACKIS0;
        std::vector<uint8_t> inv = pixels, other;
        for (uint8_t &v : inv)
            v = uint8_t(~v);
        // Its own work memory: BLACKIS0 may need more.
        FUZZ_CHECK(tarvex_fax_encode_bound(&q, rows) == bound);
        FUZZ_CHECK(encode(q, inv, stride, rows, bound, tarvex_fax_worksize(&q), &other) == m);
        FUZZ_CHECK(other == code);
    } else {
        tarvex_fax_params q = p;
        q.flags ^= TARVEX_FAX_LSB2MSB;
        std::vector<uint8_t> other;
        FUZZ_CHECK(tarvex_fax_encode_bound(&q, rows) == bound);
        FUZZ_CHECK(encode(q, pixels, stride, rows, bound, tarvex_fax_worksize(&q), &other) == m);
        for (int64_t i = 0; i < m; i++)
            FUZZ_CHECK(other[size_t(i)] == reversed(code[size_t(i)]));
    }
    return 0;
}
