// The WebAssembly module's own exports: the whole-image fax calls with 32-bit
// arguments (so JavaScript passes plain numbers, not BigInts), rows of the
// byte codecs in one call, and pixels spread to one byte each and packed
// back. The JavaScript side owns the module's memory above __heap_base and
// hands these functions regions of it; nothing here allocates or keeps
// state.
#include <tarvex.h>

#include <cstdint>
#include <cstring>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#define TVX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// byte -> its 8 pixels as 8 bytes of 0 or 1, first pixel at the lowest
// address (wasm is little-endian).
struct Spread {
    uint64_t e[256];
};
constexpr Spread make_spread() {
    Spread t{};
    for (int b = 0; b < 256; ++b) {
        uint64_t w = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (0x80 >> i)) w |= uint64_t(1) << (8 * i);
        t.e[b] = w;
    }
    return t;
}
constexpr Spread spread = make_spread();

// 8 pixel bytes -> one byte, bit 7 for the first pixel, 1 for nonzero.
inline uint8_t pack8(uint64_t v) {
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    v &= 0x0101010101010101u;
    return static_cast<uint8_t>((v * 0x8040201008040201u) >> 56);
}

int32_t clamp32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

using line_dec = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t,
                             const int32_t *) noexcept;
using line_enc = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t,
                             int32_t) noexcept;

} // namespace

// tarvex_fax_decode over len bytes from src; the int64 results of res stay
// as the library writes them.
TVX_EXPORT int32_t tvx_fax_decode(const tarvex_fax_params *p, const uint8_t *src, uint32_t len,
                                  uint8_t *dst, int32_t stride, int32_t maxrows,
                                  uint8_t *rowflags, void *work, int32_t worksize,
                                  tarvex_fax_result *res) {
    return tarvex_fax_decode(p, src, 0, int64_t(len) * 8, dst, stride, maxrows, rowflags, work,
                             worksize, res);
}

// Work bytes for these parameters, or a negative TARVEX_E_*: known before
// anything is placed in memory, so that a call reserves all it needs at once.
TVX_EXPORT int32_t tvx_fax_worksize(int32_t k, int32_t columns, int32_t rows, uint32_t flags) {
    tarvex_fax_params p;
    tarvex_fax_params_init(&p, k, columns);
    p.rows = rows;
    p.flags = flags;
    return clamp32(tarvex_fax_worksize(&p));
}

// The encoder's bound for these parameters, a negative TARVEX_E_*, or -1
// when it is beyond what 32-bit memory holds.
TVX_EXPORT int32_t tvx_fax_encode_bound(int32_t k, int32_t columns, int32_t rows, uint32_t flags) {
    tarvex_fax_params p;
    tarvex_fax_params_init(&p, k, columns);
    p.rows = rows;
    p.flags = flags;
    const int64_t b = tarvex_fax_encode_bound(&p, rows);
    return b > INT32_MAX - 65536 ? -1 : static_cast<int32_t>(b);
}

TVX_EXPORT int32_t tvx_fax_encode(const tarvex_fax_params *p, const uint8_t *src, int32_t stride,
                                  int32_t rows, uint8_t *dst, int32_t capacity, void *work,
                                  int32_t worksize) {
    return clamp32(tarvex_fax_encode(p, src, stride, rows, dst, capacity, work, worksize));
}

// Spreads rows of packed bits (stride bytes apart) to width bytes a row,
// 0 or 1 each.
TVX_EXPORT void tvx_unpack(const uint8_t *src, int32_t stride, int32_t rows, int32_t width,
                           uint8_t *dst) {
    const int32_t whole = width / 8, rest = width % 8;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t *s = src + int64_t(r) * stride;
        uint8_t *d = dst + int64_t(r) * width;
        for (int32_t j = 0; j < whole; ++j)
            std::memcpy(d + 8 * j, &spread.e[s[j]], 8);
        if (rest) std::memcpy(d + 8 * whole, &spread.e[s[whole]], size_t(rest));
    }
}

// Packs rows of width pixel bytes (nonzero: a 1 bit) into rows stride bytes
// apart, the bits past the width 0.
TVX_EXPORT void tvx_pack(const uint8_t *src, int32_t rows, int32_t width, uint8_t *dst,
                         int32_t stride) {
    const int32_t whole = width / 8, rest = width % 8;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t *s = src + int64_t(r) * width;
        uint8_t *d = dst + int64_t(r) * stride;
        int32_t j = 0;
#if defined(__wasm_simd128__)
        // 16 pixels at a time: nonzero lanes, each half reversed so that the
        // first pixel lands in bit 7, gathered by one bitmask.
        for (; j + 2 <= whole; j += 2) {
            const v128_t v = wasm_i8x16_ne(wasm_v128_load(s + 8 * j), wasm_i8x16_splat(0));
            const v128_t rev = wasm_i8x16_shuffle(v, v, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
            const uint32_t m = wasm_i8x16_bitmask(rev);
            d[j] = uint8_t(m);
            d[j + 1] = uint8_t(m >> 8);
        }
#endif
        for (; j < whole; ++j) {
            uint64_t v;
            std::memcpy(&v, s + 8 * j, 8);
            d[j] = pack8(v);
        }
        if (rest) {
            uint64_t v = 0;
            std::memcpy(&v, s + 8 * whole, size_t(rest));
            d[whole] = pack8(v);
        }
    }
}

// Decodes up to maxrows rows of width pixels of a byte codec (0 PackBits,
// 1 PCX runs) from len bytes, one line call a row, into rows stride bytes
// apart (dst 0: check only). Returns the rows decoded; *used gets the bytes
// they took. A row that fails or runs out of input ends it.
TVX_EXPORT int32_t tvx_bytes_decode(int32_t codec, const uint8_t *src, uint32_t len,
                                    int32_t width, int32_t maxrows, uint8_t *dst, int32_t stride,
                                    uint32_t *used) {
    const line_dec dec = codec == 0 ? pdec : bdec;
    uint32_t pos = 0;
    int32_t r = 0;
    for (; r < maxrows && pos < len; ++r) {
        const uint32_t left = len - pos;
        const int32_t avail = left > INT32_MAX / 8 ? INT32_MAX / 8 * 8 : int32_t(left * 8);
        const int32_t n =
            dec(src + pos, 0, avail, dst ? dst + int64_t(r) * stride : nullptr, 0, &width);
        if (n <= 0) break;
        pos += uint32_t(n) / 8;
    }
    *used = pos;
    return r;
}

// Codes rows of packed pixels with a byte codec into dst (capacity bytes);
// returns the bytes written or TARVEX_E_ROOM.
TVX_EXPORT int32_t tvx_bytes_encode(int32_t codec, const uint8_t *src, int32_t stride,
                                    int32_t rows, int32_t width, uint8_t *dst,
                                    uint32_t capacity) {
    const line_enc enc = codec == 0 ? penc : benc;
    uint32_t pos = 0;
    for (int32_t r = 0; r < rows; ++r) {
        const uint32_t left = capacity - pos;
        const int32_t cap = left > INT32_MAX / 8 ? INT32_MAX / 8 * 8 : int32_t(left * 8);
        const int32_t n = enc(src + int64_t(r) * stride, 0, width, dst + pos, 0, cap);
        if (n < 0) return TARVEX_E_ROOM;
        pos += uint32_t(n) / 8;
    }
    return int32_t(pos);
}
