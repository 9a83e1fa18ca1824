// Pixels between numpy's one byte per pixel (nonzero = black) and the
// library's packed rows (8 pixels a byte, most significant bit first), for
// both native modules of the package.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace tarvexpy {

// byte -> its 8 pixels as 8 bytes of 0 or 1 (first pixel in the lowest
// address, so the word is stored little-endian).
constexpr std::array<uint64_t, 256> make_spread() {
    std::array<uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        uint64_t w = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (0x80 >> i)) w |= uint64_t(1) << (8 * i);
        t[b] = w;
    }
    return t;
}
constexpr std::array<uint64_t, 256> spread = make_spread();

inline void unpack_row(const uint8_t *src, uint8_t *dst, int64_t width) {
    const int64_t whole = width / 8;
    for (int64_t j = 0; j < whole; ++j)
        std::memcpy(dst + 8 * j, &spread[src[j]], 8);
    const int64_t rest = width % 8;
    if (rest) {
        uint64_t w = spread[src[whole]];
        std::memcpy(dst + 8 * whole, &w, static_cast<size_t>(rest));
    }
}

// 8 bytes (pixels) -> one byte, bit 7 for the first pixel, 1 for nonzero.
inline uint8_t pack8(uint64_t v) {
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    v &= 0x0101010101010101u;
    return static_cast<uint8_t>((v * 0x8040201008040201u) >> 56);
}

inline void pack_row(const uint8_t *src, uint8_t *dst, int64_t width) {
    const int64_t whole = width / 8;
    for (int64_t j = 0; j < whole; ++j) {
        uint64_t v;
        std::memcpy(&v, src + 8 * j, 8);
        dst[j] = pack8(v);
    }
    const int64_t rest = width % 8;
    if (rest) {
        uint64_t v = 0;
        std::memcpy(&v, src + 8 * whole, static_cast<size_t>(rest));
        dst[whole] = pack8(v);
    }
}

} // namespace tarvexpy
