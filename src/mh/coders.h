// Internal entry points of the one-dimensional coders that are not exported.
#pragma once

#include <cstdint>

namespace tarvex {

// Longest line the one-dimensional coders take on the encoding side, and the
// most runs a line may have on either side (a line of w pixels has at most
// w + 1 runs).
inline constexpr int32_t mhmaxwidth = 4097;
inline constexpr int32_t mhmaxruns = 4098;

// henc followed by the EOL code: returns the bits written, the 12 of the
// EOL included, or -1.
int32_t henceol(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst, int32_t dstoff,
                int32_t capacity) noexcept;

} // namespace tarvex
