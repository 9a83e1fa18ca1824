// Bit-order reversal inside bytes, for raster data that keeps the first
// pixel of each byte in its least significant bit. One lookup per byte in a
// 256-byte table built at compile time.
#include "common/export.h"

#include <array>

namespace {

constexpr std::array<uint8_t, 256> reversed = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; i++) {
        unsigned r = 0;
        for (unsigned b = 0; b < 8; b++)
            if (i & (1u << b)) r |= 0x80u >> b;
        t[i] = uint8_t(r);
    }
    return t;
}();
static_assert(reversed[0x01] == 0x80 && reversed[0x33] == 0xCC && reversed[0xF0] == 0x0F);

} // namespace

TARVEX_EXPORT int32_t mirror(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                             int32_t dstoff, const int32_t *width) noexcept {
    const int32_t w = *width;
    // Offsets are bit positions from the buffers' starts: never negative.
    if (w < 0 || avail < w || !tarvex::bitspan(srcoff, w) || !tarvex::bitspan(dstoff, w))
        return TARVEX_LINE_BAD;
    if ((srcoff & 7) || (dstoff & 7) || !dst) return TARVEX_LINE_BAD;
    const int64_t n = (int64_t(w) + 7) / 8;
    const uint8_t *s = src + (srcoff >> 3);
    uint8_t *d = dst + (dstoff >> 3);
    // Byte by byte, so that source and destination may be the same span.
    for (int64_t i = 0; i < n; i++)
        d[i] = reversed[s[i]];
    return w;
}
